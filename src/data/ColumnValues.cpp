// One fetched column's values, kept in the narrowest form their type allows.
#include "ColumnValues.h"

#include <QDate>

// The null flags are always reserved; otherwise only the list of the column's current kind, the
// number list serving Int, LongLong, UInt and Date alike.
void ColumnValues::reserve(int rows)
{
    m_null.reserve(size_t(rows));
    switch (m_kind) {
    case Kind::Int:
    case Kind::LongLong:
    case Kind::UInt:
    case Kind::Date: m_numbers.reserve(rows); break;
    case Kind::Double: m_doubles.reserve(rows); break;
    case Kind::Text: m_texts.reserve(rows); break;
    case Kind::Variant: m_variants.reserve(rows); break;
    case Kind::Empty: break;
    }
}

// An invalid date is kept as a variant instead of a day number; types without a list of their own
// are kept as variants too.
ColumnValues::Kind ColumnValues::kindOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int: return Kind::Int;
    case QMetaType::LongLong: return Kind::LongLong;
    case QMetaType::UInt: return Kind::UInt;
    case QMetaType::Double: return Kind::Double;
    case QMetaType::QDate: return value.toDate().isValid() ? Kind::Date : Kind::Variant;
    case QMetaType::QString: return Kind::Text;
    default: return Kind::Variant;
    }
}

// Variant columns keep nulls inside their variants; every other kind checks the null flag first
// and gives a null of the column's type, ignoring the placeholder stored beside it.
QVariant ColumnValues::at(int row) const
{
    if (m_kind == Kind::Variant)
        return m_variants.at(row);
    if (m_null[size_t(row)])
        return QVariant(m_type);
    switch (m_kind) {
    case Kind::Int: return QVariant(int(m_numbers.at(row)));
    case Kind::LongLong: return QVariant(qlonglong(m_numbers.at(row)));
    case Kind::UInt: return QVariant(uint(m_numbers.at(row)));
    // Dates are stored as Julian day numbers and turned back here.
    case Kind::Date: return QVariant(QDate::fromJulianDay(m_numbers.at(row)));
    case Kind::Double: return QVariant(m_doubles.at(row));
    case Kind::Text: return QVariant(m_texts.at(row));
    case Kind::Empty:
    case Kind::Variant: break;
    }
    return QVariant(m_type);
}

bool ColumnValues::isNull(int row) const
{
    return m_kind == Kind::Variant ? m_variants.at(row).isNull() : bool(m_null[size_t(row)]);
}

// Puts the value into its kind's list only; the caller pushes the matching null flag.
void ColumnValues::appendValue(Kind kind, const QVariant &value)
{
    switch (kind) {
    case Kind::Int: m_numbers.append(value.toInt()); break;
    case Kind::LongLong: m_numbers.append(value.toLongLong()); break;
    case Kind::UInt: m_numbers.append(value.toUInt()); break;
    case Kind::Date: m_numbers.append(value.toDate().toJulianDay()); break;
    case Kind::Double: m_doubles.append(value.toDouble()); break;
    case Kind::Text: m_texts.append(value.toString()); break;
    case Kind::Empty:
    case Kind::Variant: break;
    }
}

void ColumnValues::append(const QVariant &value)
{
    if (m_kind == Kind::Variant) {
        m_null.push_back(value.isNull());
        m_variants.append(value);
        return;
    }
    // A null of the column's own type is stored as a flag; a null of another type turns the column
    // into variants so that type is kept.
    if (value.isNull()) {
        if (value.metaType() == m_type) {
            appendNull();
            return;
        }
        becomeVariants();
        append(value);
        return;
    }
    const Kind kind = kindOf(value);
    // While the column is Empty, earlier rows exist only as null flags. On the first value the new
    // kind's list is padded to the rows so far, e.g. three nulls then 7 gives three placeholders
    // and then 7, and the earlier reservation carries over.
    if (m_kind == Kind::Empty && kind != Kind::Variant) {
        // The rows so far were nulls: they get places in the new kind's list.
        m_kind = kind;
        m_numbers.resize(kind == Kind::Int || kind == Kind::LongLong || kind == Kind::UInt || kind == Kind::Date ? size() : 0);
        m_doubles.resize(kind == Kind::Double ? size() : 0);
        m_texts.resize(kind == Kind::Text ? size() : 0);
        reserve(int(m_null.capacity()));
    }
    // A value of another kind converts the whole column to variants and appends again; the
    // recursion ends because the Variant branch returns at the top.
    if (kind != m_kind) {
        becomeVariants();
        append(value);
        return;
    }
    m_null.push_back(false);
    appendValue(kind, value);
}

// A text column takes the text straight into its list without working out its kind; any other
// column goes through append().
void ColumnValues::appendText(const QString &text)
{
    if (m_kind != Kind::Text) {
        append(QVariant(text));
        return;
    }
    m_null.push_back(false);
    m_texts.append(text);
}

void ColumnValues::appendNull()
{
    // Every list but the null flags gets a placeholder, so each list stays as long as the row
    // count; an Empty column records only the flag.
    m_null.push_back(true);
    switch (m_kind) {
    case Kind::Int:
    case Kind::LongLong:
    case Kind::UInt:
    case Kind::Date: m_numbers.append(0); break;
    case Kind::Double: m_doubles.append(0); break;
    case Kind::Text: m_texts.append(QString()); break;
    case Kind::Variant: m_variants.append(QVariant(m_type)); break;
    case Kind::Empty: break;
    }
}

void ColumnValues::set(int row, const QVariant &value)
{
    if (m_kind == Kind::Variant) {
        m_null[size_t(row)] = value.isNull();
        m_variants[row] = value;
        return;
    }
    // Only a null of the column's own type is kept as a flag, leaving the old value in the list as
    // a placeholder; an untyped null or a value of another kind converts the column to variants
    // first.
    const bool typedNull = value.isNull() && value.metaType() == m_type;
    const Kind kind = value.isNull() ? m_kind : kindOf(value);
    if (!typedNull && (value.isNull() || kind != m_kind)) {
        becomeVariants();
        set(row, value);
        return;
    }
    m_null[size_t(row)] = typedNull;
    if (typedNull)
        return;
    switch (m_kind) {
    case Kind::Int: m_numbers[row] = value.toInt(); break;
    case Kind::LongLong: m_numbers[row] = value.toLongLong(); break;
    case Kind::UInt: m_numbers[row] = value.toUInt(); break;
    case Kind::Date: m_numbers[row] = value.toDate().toJulianDay(); break;
    case Kind::Double: m_doubles[row] = value.toDouble(); break;
    case Kind::Text: m_texts[row] = value.toString(); break;
    case Kind::Empty:
    case Kind::Variant: break;
    }
}

void ColumnValues::remove(int row)
{
    // Erases the row from every list that reaches it, as only the current kind's list holds rows.
    m_null.erase(m_null.begin() + row);
    if (row < m_numbers.size())
        m_numbers.remove(row);
    if (row < m_doubles.size())
        m_doubles.remove(row);
    if (row < m_texts.size())
        m_texts.remove(row);
    if (row < m_variants.size())
        m_variants.remove(row);
}

void ColumnValues::becomeVariants()
{
    // Each row is copied through at() while the old kind is still set, since at() reads the kind
    // to pick a list; the kind changes only after the copy, and the null flags are kept as they
    // were.
    QVector<QVariant> variants;
    variants.reserve(size());
    for (int r = 0; r < size(); ++r)
        variants.append(at(r));
    m_numbers.clear();
    m_doubles.clear();
    m_texts.clear();
    m_variants = std::move(variants);
    m_kind = Kind::Variant;
}
