// The one database connection: open, lost, reopened, and its transactions.
#include "Connection.h"

#include "BulkRead.h"
#include "DbError.h"
#include "Statement.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>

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
    forgetStatements();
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
    if (!db.open())
        throw DbError(statement::serverMessage(db.lastError()));
    m_lost = false;
    m_inTransaction = false;
    try {
        applySessionSettings();
    } catch (...) {
        db.close();
        throw;
    }
    m_lossReported = false;
    m_lastUse.start();
}

void Connection::applySessionSettings()
{
    // Statements carry texts in quotes and dates as DD.MM.YYYY. Both must mean
    // the same on every server: with standard_conforming_strings off a
    // backslash in a typed name would escape the closing quote.
    QSqlQuery query(database());
    // Statements with parameters are planned for their values: the generic
    // plan a server switches to after five runs took the shift lists twice as
    // long. A server older than 12 has no such setting and keeps its own way.
    if (!query.exec(QStringLiteral("set standard_conforming_strings = on"))
        || !query.exec(QStringLiteral("set datestyle = 'ISO, DMY'"))
        // Names in statements mean the system's own first, whatever the
        // database's default search path puts before them.
        || !query.exec(QStringLiteral("set search_path = pg_catalog, public"))
        // A lock another session holds is waited for seconds, not for good:
        // the user is then told who holds it.
        || !query.exec(QStringLiteral("set lock_timeout = '%1ms'").arg(LockWaitMs))
        || !query.exec(QStringLiteral("select set_config('plan_cache_mode', 'force_custom_plan', false) "
                                      "from pg_settings where name = 'plan_cache_mode'")))
        throw DbError(statement::serverMessage(query.lastError()));
    // The history of changes names the station of each write.
    query.prepare(QStringLiteral("select set_config('smena.station', ?, false)"));
    query.addBindValue(QSysInfo::machineHostName());
    if (!query.exec())
        throw DbError(statement::serverMessage(query.lastError()));
    resumeSession();
}

void Connection::resumeSession()
{
    if (m_sessionToken.isEmpty())
        return;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("select accounts_dep.resume_session(cast(? as uuid))"));
    query.addBindValue(m_sessionToken);
    if (!query.exec())
        throw DbError(statement::serverMessage(query.lastError()));
}

void Connection::setSessionToken(const QString &token)
{
    // The session that signed in holds its role already.
    m_sessionToken = token;
}

void Connection::close()
{
    forgetStatements();
    QSqlDatabase db = database();
    db.close();
    m_inTransaction = false;
}

bool Connection::isOpen() const { return database().isOpen(); }

QSqlDatabase Connection::database() const { return QSqlDatabase::database(m_name, false); }

bool Connection::ping()
{
    QSqlQuery query(database());
    return query.exec(QStringLiteral("select 1"));
}

void Connection::forgetStatements()
{
    // Before the handle they belong to is disconnected, which frees them.
    m_prepared.clear();
    m_bulk.reset();
}

void Connection::markLost()
{
    forgetStatements();
    m_lost = true;
    QSqlDatabase db = database();
    db.close();
}

void Connection::reopen()
{
    // A statement from a timer that fired while the notice kept the window
    // painted: it does not start a wait of its own inside this one.
    if (m_waiting)
        throw ConnectionLost(QString());
    close();
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    m_waiting = true;
    const auto endWait = qScopeGuard([&] {
        m_waiting = false;
        if (told && m_waitNotice)
            m_waitNotice(-1, m_reconnectWaitMs);
    });
    for (;;) {
        try {
            open();
            return;
        } catch (const DbError &e) {
            m_lost = true;
            if (waited.elapsed() >= m_reconnectWaitMs)
                throw ConnectionLost(e.message());
        }
        if (m_waitNotice) {
            m_waitNotice(int(waited.elapsed()), m_reconnectWaitMs);
            told = true;
        }
        // Neither server takes writes yet: the monitor has not promoted the
        // standby. Each try itself may take up to the connect timeout.
        QThread::msleep(250);
    }
}

void Connection::prepareForStatement()
{
    if (m_inTransaction) {
        // A connection lost inside a transaction is not reopened under it: the
        // transaction is gone and must start over.
        if (m_lost)
            throw ConnectionLost(QString());
        return;
    }
    if (m_lost || !isOpen()) {
        reopen();
        return;
    }
    if (m_lastUse.isValid() && m_lastUse.elapsed() >= m_idleCheckMs && !ping())
        reopen();
}

bool Connection::isLostAfterFailure()
{
    if (!isOpen() || !ping()) {
        markLost();
        return true;
    }
    return false;
}

void Connection::statementDone(const QString &text)
{
    m_lastUse.start();
    m_lossReported = false;
    if (m_afterStatement)
        m_afterStatement(text);
}

void Connection::beginTransaction()
{
    prepareForStatement();
    QSqlDatabase db = database();
    if (!db.transaction()) {
        const QString message = statement::serverMessage(db.lastError());
        if (isLostAfterFailure())
            throw ConnectionLost(message);
        throw DbError(message);
    }
    m_inTransaction = true;
}

void Connection::commitTransaction()
{
    QSqlDatabase db = database();
    const bool ok = !m_lost && db.commit();
    m_inTransaction = false;
    if (ok) {
        m_lastUse.start();
        return;
    }
    const QString message = statement::serverMessage(db.lastError());
    if (m_lost || isLostAfterFailure())
        throw ConnectionLost(message, ConnectionLost::Outcome::Unknown);
    // A refused commit leaves the driver outside autocommit: rolling back
    // brings it back, or the connection starts afresh.
    if (!db.rollback())
        markLost();
    throw DbError(message);
}

void Connection::rollbackTransaction() noexcept
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (m_lost)
        return;
    QSqlDatabase db = database();
    if (!db.rollback())
        markLost();
}

QSqlQuery *Connection::prepared(const QString &text)
{
    auto it = m_prepared.find(text);
    if (it == m_prepared.end()) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (!query.prepare(text))
            return nullptr;
        it = m_prepared.insert(text, query);
    }
    return &it.value();
}

bulk_read::PreparedStatements *Connection::bulkStatements()
{
    if (!m_bulk) {
        const QSqlDatabase db = database();
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        // Qt's ODBC driver hands out its SQLHDBC, which is a plain pointer.
        if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void *>())
            return nullptr;
        void *connectionHandle = *static_cast<void *const *>(handle.constData());
        if (!connectionHandle)
            return nullptr;
        m_bulk = std::make_unique<bulk_read::PreparedStatements>(connectionHandle);
    }
    return m_bulk.get();
}
