// Client-side row filters in the datasets' filter language.
#include "RowFilter.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace {

// Reads a filter text with one cursor that only moves forward, except where keyword puts it back.
// Each reader skips blanks first, so spacing around names, operators and values does not matter.
class Lexer
{
public:
    explicit Lexer(const QString &text) : m_text(text) {}

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_text.size();
    }
    // A name runs over letters, digits, '_' and '.', so "t.qty" is one word. At any other
    // character the result is empty and the cursor stays where it was.
    QString word()
    {
        skipBlanks();
        const int start = m_pos;
        while (m_pos < m_text.size()
               && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_')
                   || m_text.at(m_pos) == QLatin1Char('.')))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }
    // The match ignores case, so "AND" and "Like" are accepted. On a mismatch the cursor goes back
    // to where the word began, so the same text can be read again as something else.
    bool keyword(const QString &kw)
    {
        skipBlanks();
        const int save = m_pos;
        if (word().compare(kw, Qt::CaseInsensitive) == 0)
            return true;
        m_pos = save;
        return false;
    }
    QString op()
    {
        skipBlanks();
        // Two-character operators are tried first. In the other order, "<=" would be taken as "<"
        // and the "=" left where a value is expected.
        static const QStringList ops = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                        QStringLiteral(">="), QStringLiteral("="), QStringLiteral("<"),
                                        QStringLiteral(">")};
        for (const QString &o : ops)
            if (m_text.mid(m_pos, o.size()) == o) {
                m_pos += o.size();
                return o;
            }
        return keyword(QStringLiteral("like")) ? QStringLiteral("like") : QString();
    }
    bool value(QVariant *out)
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            return false;
        if (m_text.at(m_pos) == QLatin1Char('\'')) {
            QString text;
            ++m_pos;
            while (m_pos < m_text.size()) {
                const QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char('\'')) {
                    // A doubled quote inside a quoted value stands for one quote: 'Д''Артаньян'
                    // gives Д'Артаньян.
                    if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\'')) {
                        text += c;
                        ++m_pos;
                        continue;
                    }
                    *out = text;
                    return true;
                }
                text += c;
            }
            return false; // unterminated quote
        }
        // An unquoted value runs up to the next blank and must read as a number with a point. So
        // "1,5" fails, and the whole filter with it.
        const int start = m_pos;
        while (m_pos < m_text.size() && !m_text.at(m_pos).isSpace())
            ++m_pos;
        bool ok = false;
        const double number = m_text.mid(start, m_pos - start).toDouble(&ok);
        if (!ok)
            return false;
        *out = number;
        return true;
    }

private:
    QString m_text;
    int m_pos = 0;
};

// For "Ив%ов" the result is "^Ив.*ов$": the anchors make the pattern match the whole text, not
// just a part of it.
QString likeToRegex(const QString &pattern)
{
    // Literal runs are escaped whole: a character outside the basic plane is
    // two UTF-16 units, and escaping each alone breaks it in two.
    QString rx = QStringLiteral("^");
    QString literal;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('%') || c == QLatin1Char('*')) {
            rx += QRegularExpression::escape(literal) + QStringLiteral(".*");
            literal.clear();
        } else {
            literal += c;
        }
    }
    return rx + QRegularExpression::escape(literal) + QLatin1Char('$');
}

// A date turns into dd.MM.yyyy text, the form a typed value is written in; any other value uses
// its own text.
QString asText(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

} // namespace

// Reads terms of the form name, operator, value, joined by "and": "name like 'Ив%' and qty>=5"
// gives two terms. A missing part, or any other joining word, drops every term read so far and
// returns a filter without terms.
RowFilter RowFilter::parse(const QString &text, QString *error)
{
    RowFilter filter;
    Lexer lex(text);
    if (lex.atEnd())
        return filter;
    for (;;) {
        Term term;
        term.field = lex.word();
        const QString op = lex.op();
        if (term.field.isEmpty() || op.isEmpty() || !lex.value(&term.value)) {
            if (error)
                *error = QStringLiteral("Неверный фильтр: %1").arg(text);
            return RowFilter();
        }
        // The pattern is turned into regular-expression text once here, not for every row tested.
        if (op == QLatin1String("like")) {
            term.op = Op::Like;
            term.likeRegex = likeToRegex(term.value.toString());
        } else if (op == QLatin1String("=")) {
            term.op = Op::Equal;
        } else if (op == QLatin1String("<>") || op == QLatin1String("!=")) {
            term.op = Op::NotEqual;
        } else if (op == QLatin1String("<")) {
            term.op = Op::Less;
        } else if (op == QLatin1String("<=")) {
            term.op = Op::LessEqual;
        } else if (op == QLatin1String(">")) {
            term.op = Op::Greater;
        } else {
            term.op = Op::GreaterEqual;
        }
        filter.m_terms.append(term);
        if (lex.atEnd())
            return filter;
        if (!lex.keyword(QStringLiteral("and"))) {
            if (error)
                *error = QStringLiteral("Неверный фильтр: %1").arg(text);
            return RowFilter();
        }
    }
}

// The first term that fails rejects the row, and a filter without terms keeps every row.
bool RowFilter::matches(const FieldReader &field) const
{
    for (const Term &term : m_terms)
        if (!test(term, field(term.field)))
            return false;
    return true;
}

bool RowFilter::test(const Term &term, const QVariant &actual)
{
    // This holds for every operator, "<>" included, so a row whose field is null never passes a
    // term on that field.
    if (actual.isNull() || !actual.isValid())
        return false; // a null compares with nothing, as on the server
    if (term.op == Op::Like) {
        const QRegularExpression rx(term.likeRegex, QRegularExpression::CaseInsensitiveOption
                                                        | QRegularExpression::DotMatchesEverythingOption);
        return rx.match(asText(actual)).hasMatch();
    }
    int cmp = 0;
    // A number in the filter compares numerically: "qty>5" keeps 12, though "12" sorts before "5"
    // as text. When the field does not read as a number, only "<>" holds.
    if (term.value.metaType().id() == QMetaType::Double) {
        bool ok = false;
        const double a = actual.toDouble(&ok);
        if (!ok)
            return term.op == Op::NotEqual;
        const double b = term.value.toDouble();
        cmp = a < b ? -1 : (a > b ? 1 : 0);
    } else {
        // Texts compare without regard to case; dates compare through their dd.MM.yyyy text.
        cmp = QString::compare(asText(actual), term.value.toString(), Qt::CaseInsensitive);
    }
    switch (term.op) {
    case Op::Equal: return cmp == 0;
    case Op::NotEqual: return cmp != 0;
    case Op::Less: return cmp < 0;
    case Op::LessEqual: return cmp <= 0;
    case Op::Greater: return cmp > 0;
    case Op::GreaterEqual: return cmp >= 0;
    case Op::Like: break;
    }
    return false;
}
