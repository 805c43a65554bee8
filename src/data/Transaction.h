// Running several statements as one transaction: all of them or none.
#pragma once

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

// Runs work inside a transaction that is then rolled back, whatever work did:
// for reading what statements would leave behind without keeping it.
void rolledBack(Connection &connection, const std::function<void()> &work);

// The server gave up a transaction to break a deadlock.
bool isDeadlock(const DbError &error);

} // namespace db
