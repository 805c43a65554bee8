// Running several statements as one transaction: all of them or none.
#include "Transaction.h"

#include "Connection.h"
#include "DbError.h"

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
