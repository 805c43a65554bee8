// The one database connection: open, lost, reopened, and its transactions.
#include "Connection.h"

#include "DbError.h"
#include "Statement.h"

#include <QAtomicInt>
#include <QSqlError>

namespace {
QAtomicInt connectionCounter;
}

Connection::Connection()
    : m_name(QStringLiteral("ADO_DB_%1").arg(connectionCounter.fetchAndAddRelaxed(1) + 1))
{
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::setConnectionString(const QString &text)
{
    m_connectionString = text;
    QSqlDatabase db = database();
    db.setDatabaseName(text);
}

void Connection::open()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    if (!db.isValid())
        throw DbError(QStringLiteral("Драйвер ODBC не найден"));
    if (!db.open()) {
        throw DbError(statement::serverMessage(db.lastError()));
    }
}

void Connection::close()
{
    QSqlDatabase db = database();
    db.close();
}

bool Connection::isOpen() const { return database().isOpen(); }

QSqlDatabase Connection::database() const { return QSqlDatabase::database(m_name, false); }
