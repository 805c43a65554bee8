// Errors of the database: refused statements and lost connections.
#pragma once

#include <QString>
#include <stdexcept>

// A statement the server refused, or a connection that failed. Handlers let it
// reach the default error dialog (dialogs::guarded) with the server's message.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The server cannot be reached, or the connection broke in the middle of an
// action. The next statement reconnects by itself.
class ConnectionLost : public DbError
{
public:
    // Whether what the action wrote is known to be gone: a transaction that
    // never reached its commit is rolled back by the server; when the answer
    // to the commit itself was lost, nobody can tell.
    enum class Outcome { NothingKept, Unknown };

    explicit ConnectionLost(const QString &detail, Outcome outcome = Outcome::NothingKept)
        : DbError(text(detail, outcome)), m_detail(detail), m_outcome(outcome) {}
    const QString &detail() const { return m_detail; }
    Outcome outcome() const { return m_outcome; }

    static QString headline(Outcome outcome = Outcome::NothingKept)
    {
        if (outcome == Outcome::Unknown)
            return QStringLiteral("Нет связи с сервером базы данных: связь прервалась во время записи. "
                                  "Обновите список и проверьте, сохранились ли изменения.");
        return QStringLiteral("Нет связи с сервером базы данных. Действие не выполнено, ничего не записано. "
                              "Проверьте сеть и повторите действие: программа подключится заново сама.");
    }

private:
    static QString text(const QString &detail, Outcome outcome)
    {
        return detail.isEmpty() ? headline(outcome)
                                : headline(outcome) + QStringLiteral("\n\nПодробности: ") + detail;
    }
    QString m_detail;
    Outcome m_outcome;
};
