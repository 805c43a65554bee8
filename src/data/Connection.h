// The one database connection: open, lost, reopened, and its transactions.
#pragma once

#include <QSqlDatabase>
#include <QString>

// The one database connection of the program: an ODBC connection string handed
// unchanged to the driver, no login prompt.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setConnectionString(const QString &text);
    QString connectionString() const { return m_connectionString; }

    // Throws DbError with the driver's message when the server cannot be reached.
    void open();
    void close();
    bool isOpen() const;

    QSqlDatabase database() const;

private:
    QString m_name;
    QString m_connectionString;
};
