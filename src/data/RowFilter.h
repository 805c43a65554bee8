// Client-side row filters in the datasets' filter language.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// A client-side filter over fetched rows, in the filter language of the
// datasets: comparisons "field=value", "field<>value", "field like 'abc%'"
// joined by "and". Text values are quoted ('' inside for a quote); like
// patterns use % (or *) for any text, other characters stand for themselves,
// and compare without regard to case, Cyrillic included.
class RowFilter
{
public:
    using FieldReader = std::function<QVariant(const QString &field)>;

    // An empty text gives a filter that keeps every row. A text that does not
    // parse sets *error and keeps every row as well.
    static RowFilter parse(const QString &text, QString *error = nullptr);

    bool isEmpty() const { return m_terms.isEmpty(); }
    bool matches(const FieldReader &field) const;

private:
    enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Like };
    struct Term
    {
        QString field;
        Op op = Op::Equal;
        QVariant value; // double for numbers, QString for texts
        QString likeRegex;
    };
    static bool test(const Term &term, const QVariant &actual);
    QVector<Term> m_terms;
};
