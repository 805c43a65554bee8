// One fetched column's values, kept in the narrowest form their type allows.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

// The values of one column of a dataset. Integers, dates and doubles are kept
// as plain numbers and texts as strings, instead of a variant per cell; a
// value read back is the variant that was stored: a null of the column's type
// as a null of that type, and a column given a value of another kind (an edit)
// keeps variants from then on.
class ColumnValues
{
public:
    ColumnValues() = default;
    explicit ColumnValues(QMetaType type) : m_type(type) {}

    QMetaType type() const { return m_type; }
    int size() const { return int(m_null.size()); }
    void reserve(int rows);

    QVariant at(int row) const;
    bool isNull(int row) const;
    void append(const QVariant &value);
    // Appends a text; the column must hold texts (or be empty).
    void appendText(const QString &text);
    void appendNull();
    void set(int row, const QVariant &value);
    void remove(int row);

private:
    enum class Kind { Empty, Int, LongLong, UInt, Double, Date, Text, Variant };
    static Kind kindOf(const QVariant &value);
    void becomeVariants();
    void appendValue(Kind kind, const QVariant &value);

    QMetaType m_type;
    Kind m_kind = Kind::Empty;
    std::vector<bool> m_null;
    QVector<qint64> m_numbers; // Int, LongLong, UInt, Date (Julian day)
    QVector<double> m_doubles;
    QVector<QString> m_texts;
    QVector<QVariant> m_variants;
};
