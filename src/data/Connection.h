// The one database connection: open, lost, reopened, and its transactions.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

namespace bulk_read {
class PreparedStatements;
}

// The one database connection of the program: an ODBC connection string handed
// unchanged to the driver, no login prompt.
//
// Every statement goes through statement::run, which asks the connection to be
// ready first: a connection found broken (the server restarted, the network
// went away) is opened anew, so the next action works once the server answers.
class Connection
{
public:
    // How long a statement waits for a lock another session holds before the
    // server refuses it (and the user is told who holds it).
    static constexpr int LockWaitMs = 10000;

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

    // Before a statement: reopens a connection known to be broken, and after a
    // pause checks that the server still answers (it may have restarted while
    // nobody worked), reconnecting when it does not. Throws ConnectionLost.
    void prepareForStatement();
    // After a refused statement: whether the connection itself is gone. A gone
    // connection is closed, to be opened anew by the next statement.
    bool isLostAfterFailure();
    // After a statement that went through.
    void statementDone(const QString &text);

    bool inTransaction() const { return m_inTransaction; }
    void beginTransaction();
    // Throws DbError, or ConnectionLost when the answer to the commit never came.
    void commitTransaction();
    // Never throws: a broken connection has nothing left to roll back.
    void rollbackTransaction() noexcept;

    // A loss is shown to the user once; background checks stay quiet until the
    // connection works again.
    bool lossReported() const { return m_lossReported; }
    void setLossReported(bool reported) { m_lossReported = reported; }

    // The prepared form of a statement with parameters, prepared on this
    // connection once and reused: a statement run again (a list reopened, a
    // loop) costs one round trip, not a prepare and a deallocate each time.
    // Null when the driver refuses to prepare it; the caller reports that.
    QSqlQuery *prepared(const QString &text);
    // The statements the bulk reader prepared on this opening, on the driver's
    // own connection handle (so they share its transaction); null when the
    // driver gives no handle.
    bulk_read::PreparedStatements *bulkStatements();

    // How long the connection may sit unused before its next statement checks
    // that the server still answers.
    void setIdleCheckMs(int ms) { m_idleCheckMs = ms; }
    // Called after every statement that went through (tests stop the server
    // between the steps of an action).
    void setAfterStatementHook(std::function<void(const QString &)> hook) { m_afterStatement = std::move(hook); }

    // The token the server gave this client's sign-in: whenever the
    // connection is opened anew, the new session takes the role again with
    // it, so that the history keeps recording writes under that role. The
    // station (this computer's name) is named on every opening.
    void setSessionToken(const QString &token);

    // With a second server a lost connection is tried again for this long
    // before an action gives up: the standby needs some seconds to take over
    // from a primary that died. 0 (one server): one try, the user repeats.
    void setReconnectWaitMs(int ms) { m_reconnectWaitMs = ms; }
    int reconnectWaitMs() const { return m_reconnectWaitMs; }
    // Told while the connection waits for a server to answer: how long it has
    // waited and for how long it will; then once with -1 when the wait ends,
    // the server found or not. The window shows it, the command line prints it.
    using WaitNotice = std::function<void(int waitedMs, int limitMs)>;
    void setWaitNotice(WaitNotice notice) { m_waitNotice = std::move(notice); }
    // Whether an action waits for a server now (the notice keeps the window
    // painted, so timers run meanwhile; they leave the connection alone).
    bool isWaiting() const { return m_waiting; }

private:
    bool ping();
    void reopen();
    void applySessionSettings();
    void resumeSession();
    void markLost();
    void forgetStatements();

    QString m_name;
    QString m_connectionString;
    // Forgotten whenever the connection closes: they belong to the old session.
    QHash<QString, QSqlQuery> m_prepared;
    std::unique_ptr<bulk_read::PreparedStatements> m_bulk;
    bool m_lost = false;
    bool m_inTransaction = false;
    bool m_lossReported = false;
    int m_idleCheckMs = 2000;
    QElapsedTimer m_lastUse;
    std::function<void(const QString &)> m_afterStatement;
    QString m_sessionToken;
    int m_reconnectWaitMs = 0;
    WaitNotice m_waitNotice;
    bool m_waiting = false;
};
