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
