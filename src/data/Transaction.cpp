// Running several statements as one transaction: all of them or none.
#include "Transaction.h"

#include "Connection.h"
#include "DbError.h"
#include "Statement.h"

#include <QAtomicInt>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace db {

bool isDeadlock(const DbError &error)
{
    return error.message().contains(QLatin1String("deadlock"), Qt::CaseInsensitive)
           || error.message().contains(QStringLiteral("взаимоблокировк"), Qt::CaseInsensitive);
}

void runTransaction(Connection &connection, const std::function<void()> &work)
{
    if (connection.inTransaction()) {
        work();
        return;
    }
    constexpr int LostRetries = 1;
    constexpr int DeadlockRetries = 3;
    int lost = 0;
    int deadlocks = 0;
    for (;;) {
        connection.beginTransaction();
        try {
            work();
        } catch (const ConnectionLost &) {
            connection.rollbackTransaction();
            if (++lost > LostRetries)
                throw;
            continue;
        } catch (const DbError &e) {
            connection.rollbackTransaction();
            if (statement::isLockWait(e.message()))
                throw DbError(statement::withLockHolders(connection, e.message()));
            if (!isDeadlock(e) || ++deadlocks > DeadlockRetries)
                throw;
            continue;
        } catch (...) {
            connection.rollbackTransaction();
            throw;
        }
        // A lost answer to the commit is not retried: the work may be kept.
        connection.commitTransaction();
        return;
    }
}

namespace {

// The row a key's save wrote, when an earlier try kept it.
std::optional<qint64> keptBefore(Connection &connection, const SaveKey &key)
{
    ParamList params;
    params.declare(QStringLiteral("key"), ParamList::Type::Text);
    params.set(QStringLiteral("key"), key.text());
    QSqlQuery query = statement::run(connection,
                                     QStringLiteral("select coalesce(row_id, 0) from accounts_dep.save_key "
                                                    "where key = cast(:key as uuid)"),
                                     &params);
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// Another try of the same save holds the key: this one must not be kept.
struct KeyTaken
{
};

void storeKey(Connection &connection, const SaveKey &key, qint64 rowId)
{
    ParamList params;
    params.declare(QStringLiteral("key"), ParamList::Type::Text);
    params.declare(QStringLiteral("row"), ParamList::Type::Text);
    params.set(QStringLiteral("key"), key.text());
    params.set(QStringLiteral("row"), QString::number(rowId));
    // A try still running elsewhere with the key (its connection not yet
    // dropped by the server) makes this insert wait for it, then yield.
    QSqlQuery query = statement::run(connection,
                                     QStringLiteral("insert into accounts_dep.save_key (key, row_id) "
                                                    "values (cast(:key as uuid), cast(:row as bigint)) "
                                                    "on conflict do nothing returning key"),
                                     &params);
    if (!query.next())
        throw KeyTaken{};
    query.finish();
    // Keys are only asked about minutes after their save: old ones go, once
    // per program run.
    static QAtomicInt pruned;
    if (pruned.testAndSetRelaxed(0, 1))
        statement::run(connection, QStringLiteral("select accounts_dep.forget_old_save_keys()"));
}

} // namespace

Kept runSave(Connection &connection, SaveKey &key, const std::function<qint64()> &work)
{
    if (connection.inTransaction())
        return {work(), false};
    constexpr int LostAnswers = 3;
    for (int lost = 0;;) {
        Kept kept;
        try {
            runTransaction(connection, [&] {
                kept = {};
                if (key.tried()) {
                    if (const std::optional<qint64> row = keptBefore(connection, key)) {
                        kept = {*row, true};
                        return;
                    }
                }
                key.markTried();
                kept.rowId = work();
                storeKey(connection, key, kept.rowId);
            });
            return kept;
        } catch (const KeyTaken &) {
            // Kept by the other try after all: the next round finds it.
        } catch (const ConnectionLost &e) {
            // Once an answer was lost, a later failure cannot say that
            // nothing was kept: the key will tell on the next try.
            if (lost > 0 && e.outcome() != ConnectionLost::Outcome::Unknown)
                throw ConnectionLost(e.detail(), ConnectionLost::Outcome::Unknown);
            if (e.outcome() != ConnectionLost::Outcome::Unknown || ++lost > LostAnswers)
                throw;
        }
    }
}

void rolledBack(Connection &connection, const std::function<void()> &work)
{
    Q_ASSERT(!connection.inTransaction());
    connection.beginTransaction();
    try {
        work();
    } catch (...) {
        connection.rollbackTransaction();
        throw;
    }
    connection.rollbackTransaction();
}

} // namespace db
