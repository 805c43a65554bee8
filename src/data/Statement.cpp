// Running one statement: named parameters, placeholders, the server's message.
#include "Statement.h"

#include "Connection.h"
#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>

#include <functional>

// Declaring a name again (in any case) keeps its value, converted to the new type; a new name
// starts with no value.
void ParamList::declare(const QString &name, Type type)
{
    const int i = indexOf(name);
    if (i >= 0) {
        m_items[i].type = type;
        m_items[i].value = convert(type, m_items[i].value);
        return;
    }
    m_items.append({name, type, QVariant()});
}

// A name not declared yet is added as Auto and keeps the value as given. A declared name converts
// the value to its type.
void ParamList::set(const QString &name, const QVariant &value)
{
    int i = indexOf(name);
    if (i < 0) {
        m_items.append({name, Type::Auto, QVariant()});
        i = m_items.size() - 1;
    }
    m_items[i].value = convert(m_items[i].type, value);
}

QVariant ParamList::value(const QString &name) const
{
    const int i = indexOf(name);
    return i >= 0 ? m_items[i].value : QVariant();
}

bool ParamList::contains(const QString &name) const { return indexOf(name) >= 0; }

// The search is linear and ignores case, so ":ID" in a statement finds a parameter set as "id".
int ParamList::indexOf(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ParamList::convert(Type type, const QVariant &value)
{
    // Null and invalid values pass unchanged under every type, so a missing value stays missing.
    if (!value.isValid() || value.isNull())
        return value;
    switch (type) {
    case Type::Auto:
        return value;
    case Type::Integer:
        return QVariant(value.toLongLong());
    case Type::Float:
        return QVariant(value.toDouble());
    case Type::Text:
        return QVariant(value.toString());
    case Type::DateTime:
        // The DateTime type keeps only the date: a QDateTime loses its time.
        if (value.metaType().id() == QMetaType::QDate)
            return value;
        if (value.metaType().id() == QMetaType::QDateTime)
            return QVariant(value.toDateTime().date());
        {
            const QString text = value.toString().trimmed();
            // Text in d.M.yyyy form is tried first. Failing that, the first ten characters are
            // read as an ISO date, so a timestamp text keeps its date. Text that is neither
            // becomes a null QDate, which still binds as a date.
            QDate date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
            if (!date.isValid())
                date = QDate::fromString(text.left(10), Qt::ISODate);
            return date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate));
        }
    }
    return value;
}

namespace statement {

QString serverMessage(const QSqlError &error)
{
    return serverMessage(error.databaseText(), error.driverText());
}

// The server's text wins; the driver's text is used only when the server gave none.
QString serverMessage(const QString &databaseText, const QString &driverText)
{
    // The driver appends its own line after the server's text; the user needs
    // only what the server said.
    QString message = databaseText.trimmed();
    if (message.isEmpty())
        message = driverText.trimmed();
    const QString driverNoise = QStringLiteral("Error while executing the query");
    // The order matters: first the driver's trailing line goes, then the semicolon before it, then
    // a leading "ERROR:" or its Russian form, with trimming between the steps.
    if (message.endsWith(driverNoise))
        message.chop(driverNoise.size());
    message = message.trimmed();
    if (message.endsWith(QLatin1Char(';')))
        message.chop(1);
    // The severity the driver puts first is not for the user.
    static const QRegularExpression severity(QStringLiteral("^(ERROR|ОШИБКА|FATAL|ВАЖНО):\\s*"));
    message.remove(severity);
    return message.trimmed();
}

namespace {

// The server's refusal after lock_timeout, in English or Russian.
const char *const LockWaitPattern = "lock timeout|тайм-аут.* блокировк";

} // namespace

QString userMessage(const QString &serverText)
{
    struct Case
    {
        const char *pattern;
        const char *message;
    };
    // The cases are checked in order and the first match wins, so the varchar case with its length
    // comes before the plain "value too long".
    static const Case cases[] = {
        {"value too long for type character varying\\((\\d+)\\)",
         "Текст длиннее, чем помещается в поле (не больше %1 знаков). Сократите его и повторите."},
        {"value too long", "Текст длиннее, чем помещается в поле. Сократите его и повторите."},
        {"out of range|numeric field overflow", "Число слишком большое для этого поля. Проверьте его и повторите."},
        {"duplicate key value", "Такая запись уже есть. Измените данные или найдите её в списке."},
        {"violates not-null constraint", "Не все нужные поля заполнены. Заполните их и повторите."},
        {"violates foreign key constraint",
         "Запись связана с другими данными (используется в них или ссылается на удалённое), поэтому действие не выполнено."},
        {"invalid input syntax", "Значение введено в неверном виде. Проверьте числа и даты и повторите."},
        {LockWaitPattern,
         "Эти данные сейчас меняет другой сеанс, и он не закончил за 10 с. Ничего не записано: повторите через минуту."},
    };
    for (const Case &c : cases) {
        const QRegularExpression rx(QString::fromUtf8(c.pattern), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = rx.match(serverText);
        if (!m.hasMatch())
            continue;
        QString headline = QString::fromUtf8(c.message);
        // The captured length fills %1: "character varying(50)" gives "не больше 50 знаков". The
        // server's text follows the headline as the details. Text that matches no case is returned
        // unchanged.
        if (headline.contains(QLatin1String("%1")))
            headline = headline.arg(m.captured(1));
        return headline + QStringLiteral("\n\nПодробности: ") + serverText;
    }
    return serverText;
}

bool isLockWait(const QString &message)
{
    // This is the same pattern userMessage uses. A rewritten lock-wait message is still
    // recognised, because the server's text stays in its details.
    static const QRegularExpression rx(QString::fromUtf8(LockWaitPattern), QRegularExpression::CaseInsensitiveOption);
    return rx.match(message).hasMatch();
}

QString withLockHolders(Connection &connection, const QString &message)
{
    if (!isLockWait(message))
        return message;
    // Asked after the wait, on the same connection (outside a transaction,
    // which the refusal would have ended): whoever still holds a write open.
    QSqlQuery query(connection.database());
    // The query runs directly on the connection rather than through run, so it is neither retried
    // nor rewritten. When it fails or names nobody, the message is returned as it was.
    if (!query.exec(QStringLiteral("select accounts_dep.lock_holders()")) || !query.next()
        || query.value(0).toString().isEmpty())
        return message;
    return message + QStringLiteral("\nДанные держит: ") + query.value(0).toString()
           + QStringLiteral(". Попросите закончить работу на том месте.");
}

// "where id=:id and d>:d1::date" becomes "where id=? and d>?::date" with the names id and d1, in
// order of appearance. A name used twice is listed twice.
QString rewritePlaceholders(const QString &text, QStringList *names)
{
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Copy the quoted text as it stands; a doubled quote stays inside.
            const int start = i;
            ++i;
            while (i < n) {
                // An unclosed quote runs to the end of the text and is copied whole.
                if (text.at(i) == c) {
                    if (i + 1 < n && text.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            out += text.mid(start, i - start + 1);
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n) {
            const QChar next = text.at(i + 1);
            const QChar prev = i > 0 ? text.at(i - 1) : QChar();
            if (next == QLatin1Char(':')) { // a cast: copy both colons
                out += QStringLiteral("::");
                ++i;
                continue;
            }
            const bool startsName = next.isLetter() || next == QLatin1Char('_');
            // A colon after a letter, digit or '_' is not a placeholder, so "a:b" stays as it is.
            // Neither is a colon followed by a digit.
            const bool afterWord = prev.isLetterOrNumber() || prev == QLatin1Char('_');
            if (startsName && !afterWord) {
                int j = i + 1;
                while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == QLatin1Char('_')))
                    ++j;
                if (names)
                    names->append(text.mid(i + 1, j - i - 1));
                out += QLatin1Char('?');
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

namespace {

// A statement that only reads: running it again changes nothing.
bool onlyReads(const QString &text)
{
    // Only the first word counts: a statement that opens with "with" counts as a write even when
    // it only reads.
    const QString head = text.trimmed().left(6).toLower();
    return head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("show"));
}

} // namespace

void runAttempts(Connection &connection, const QString &text, const std::function<bool(QString *)> &attempt)
{
    // There are at most two attempts. Only the first attempt of a read outside a transaction may
    // be repeated; every other failure throws.
    for (int tries = 1;; ++tries) {
        connection.prepareForStatement();
        QString failure;
        if (attempt(&failure)) {
            connection.statementDone(text);
            return;
        }
        const QString message = serverMessage(failure, QString());
        // A refusal while the connection is still alive becomes a DbError with the readable
        // message; a lost connection is handled below.
        if (!connection.isLostAfterFailure()) {
            // Only outside a transaction is the connection asked who holds the lock; inside one,
            // the plain message is thrown.
            if (!connection.inTransaction())
                throw DbError(withLockHolders(connection, userMessage(message)));
            throw DbError(userMessage(message));
        }
        // A read outside a transaction changed nothing: it runs again on a new
        // connection, so a server restarted meanwhile goes unnoticed.
        if (tries == 1 && !connection.inTransaction() && onlyReads(text))
            continue;
        // A write on its own commits on the server as it runs: when its answer
        // is lost nobody knows whether it was kept. In a transaction nothing is.
        throw ConnectionLost(message, connection.inTransaction() || onlyReads(text)
                                          ? ConnectionLost::Outcome::NothingKept
                                          : ConnectionLost::Outcome::Unknown);
    }
}

// One value per placeholder, by position. A name with no value binds a null text, so the number of
// bound values matches the number of '?'.
QVector<QVariant> positionalValues(const QStringList &names, const ParamList &params)
{
    QVector<QVariant> values;
    values.reserve(names.size());
    for (const QString &name : names) {
        QVariant v = params.value(name);
        if (!v.isValid())
            v = QVariant(QMetaType(QMetaType::QString));
        values.append(v);
    }
    return values;
}

QSqlQuery run(Connection &connection, const QString &text, const ParamList *params, bool forwardOnly,
              Decimals decimals)
{
    QStringList names;
    // Without a parameter list the text is not rewritten, so its colons reach the server
    // untouched.
    const QString rewritten = params ? rewritePlaceholders(text, &names) : text;
    const QVector<QVariant> values = params ? positionalValues(names, *params) : QVector<QVariant>();
    // Exact asks the driver for the full precision of numeric columns; otherwise they come back as
    // double.
    const QSql::NumericalPrecisionPolicy precision =
        decimals == Decimals::Exact ? QSql::HighPrecision : QSql::LowPrecisionDouble;
    QSqlQuery query;
    // runAttempts gets the original text, not the rewritten one, for its read check and for
    // statementDone.
    runAttempts(connection, text, [&](QString *failure) {
        // The query is built anew in each attempt from connection.database(), so a retry after
        // reconnecting uses the new connection.
        query = QSqlQuery(connection.database());
        bool ok = false;
        if (names.isEmpty()) {
            // No placeholders: sent as it stands, so texts such as 'HH24:MI:SS' are safe.
            query.setForwardOnly(forwardOnly);
            query.setNumericalPrecisionPolicy(precision);
            ok = query.exec(text);
        } else {
            // Prepared once per connection and reused; a statement the driver
            // will not prepare is prepared once more here to report why.
            QSqlQuery *reused = forwardOnly ? connection.prepared(rewritten) : nullptr;
            if (reused) {
                query = *reused;
                ok = true;
            } else {
                query.setForwardOnly(forwardOnly);
                ok = query.prepare(rewritten);
            }
            if (ok) {
                query.setNumericalPrecisionPolicy(precision);
                // Values bind by position, in the order rewritePlaceholders listed the names.
                for (int i = 0; i < values.size(); ++i)
                    query.bindValue(i, values.at(i));
                ok = query.exec();
            }
        }
        if (!ok)
            *failure = query.lastError().databaseText().trimmed().isEmpty() ? query.lastError().driverText()
                                                                               : query.lastError().databaseText();
        return ok;
    });
    return query;
}

} // namespace statement
