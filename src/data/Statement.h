// Running one statement: named parameters, placeholders, the server's message.
#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class Connection;

// Named parameters of a statement; names compare without regard to case.
class ParamList
{
public:
    enum class Type { Auto, Integer, Text, DateTime, Float };

    // Declares a parameter with the type its values are converted to.
    void declare(const QString &name, Type type);
    // Sets a value; an undeclared name is added with type Auto. A date-time
    // parameter takes a QDate, a QDateTime or a text day.month.year ("5.3.2024").
    void set(const QString &name, const QVariant &value);
    QVariant value(const QString &name) const;
    bool contains(const QString &name) const;
    void clear() { m_items.clear(); }

private:
    struct Item
    {
        QString name;
        Type type = Type::Auto;
        QVariant value;
    };
    int indexOf(const QString &name) const;
    static QVariant convert(Type type, const QVariant &value);
    QVector<Item> m_items;
};

class QSqlError;

namespace statement {

// What the server said about a refused statement, without the driver's noise.
QString serverMessage(const QSqlError &error);
QString serverMessage(const QString &databaseText, const QString &driverText);
// What a user reads about it: for the refusals a user can cause (a text too
// long, a number out of range, a duplicate, a missing value, a row in use) a
// short Russian sentence that says what to do, with the server's text as a
// detail line; any other message as the server gave it.
QString userMessage(const QString &serverText);
// Whether the server refused a statement after waiting for another session's lock.
bool isLockWait(const QString &message);
// The message of such a refusal with who holds a write open now, asked on
// connection (which must not be inside a transaction); any other message as it is.
QString withLockHolders(Connection &connection, const QString &message);

// Replaces named placeholders (:name) outside quoted texts and outside "::"
// casts with positional markers; returns the names in order of appearance.
QString rewritePlaceholders(const QString &text, QStringList *names);

// Runs one statement's attempts as every statement runs: the connection made
// ready first; a refusal thrown as DbError with the user's message; a read
// outside a transaction tried once more on a new connection when the old one
// was lost, anything else lost thrown as ConnectionLost. attempt returns true
// when the statement went through, else false with the driver's message.
void runAttempts(Connection &connection, const QString &text, const std::function<bool(QString *failure)> &attempt);

// The values of the named parameters in the order the names appear (a name
// never set binds as a null text).
QVector<QVariant> positionalValues(const QStringList &names, const ParamList &params);

// How numeric columns come back: as doubles, or as their exact decimal texts
// (money that must not pass through binary floating point).
enum class Decimals { AsDouble, Exact };

// Runs a statement; with parameters it is prepared and bound positionally,
// without them it is sent as it stands. Throws DbError on refusal.
QSqlQuery run(Connection &connection, const QString &text, const ParamList *params = nullptr,
              bool forwardOnly = true, Decimals decimals = Decimals::AsDouble);

} // namespace statement
