// Running several statements as one transaction: all of them or none.
#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <type_traits>

class Connection;
class DbError;

namespace db {

// Runs work inside one transaction on the connection and commits it; any
// error rolls everything back and is passed on. Inside a transaction already
// running, work simply joins it.
//
// Work may run twice, so it must only read and write through the connection:
// a connection lost before the commit (the server restarted) means the server
// kept nothing, and the work is run once more on a new connection; a deadlock
// chosen by the server is retried as well.
void runTransaction(Connection &connection, const std::function<void()> &work);

template<typename Work>
auto transaction(Connection &connection, Work &&work)
{
    using Result = std::invoke_result_t<Work &>;
    if constexpr (std::is_void_v<Result>) {
        runTransaction(connection, work);
    } else {
        Result result{};
        runTransaction(connection, [&] { result = work(); });
        return result;
    }
}

// A save's own key, made here and stored in the save's transaction: when the
// answer to a commit is lost (the server died, the standby took over), the
// key tells afterwards whether the save was kept, so the save is neither lost
// nor kept twice, whether the program tries it again after reconnecting or
// the user presses "Запись" again with the same key.
class SaveKey
{
public:
    SaveKey() : m_value(QUuid::createUuid()) {}
    QString text() const { return m_value.toString(QUuid::WithoutBraces); }
    // Whether a try with this key has begun: only then can it have been kept.
    bool tried() const { return m_tried; }
    void markTried() { m_tried = true; }

private:
    QUuid m_value;
    bool m_tried = false;
};

// What a save kept: the id of the row it wrote (0 when it writes none), and
// whether an earlier try had kept it already (its answer lost on the way).
struct Kept
{
    qint64 rowId = 0;
    bool earlier = false;
};

// Runs work, which returns the id of what it wrote, as one transaction that
// also stores key. A key kept by an earlier try is found instead, and work is
// not run again. A lost answer to the commit is found out on a new
// connection (waiting for the standby where there is one); only when no
// server answers does ConnectionLost reach the caller, who keeps the key for
// the next try. Inside a running transaction work joins it, under its key.
Kept runSave(Connection &connection, SaveKey &key, const std::function<qint64()> &work);

// Runs work inside a transaction that is then rolled back, whatever work did:
// for reading what statements would leave behind without keeping it.
void rolledBack(Connection &connection, const std::function<void()> &work);

// The server gave up a transaction to break a deadlock.
bool isDeadlock(const DbError &error);

} // namespace db
