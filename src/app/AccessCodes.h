// Access codes: checked and set by the server, which keeps only salted hashes.
#pragma once

#include "app/Roles.h"

#include <QString>

#include <functional>
#include <QVector>
#include <stdexcept>

class TDataModule6;

namespace access_codes {

// The server's answer to a code: the role (None: refused), and how long it
// will wait before it answers the next code (after several wrong ones in a
// row, from any station).
struct SignIn
{
    Role role = Role::None;
    // Milliseconds before the server checks this account's next code.
    int waitMs = 0;
    // False when the server did not look at the code: the account must wait
    // waitMs first (wrong codes before), then send it again.
    bool checked = true;
};

// Sends the code to the server, which answers with the role it opens: a role
// with a code of its own answers only to that code, a role without one to
// its built-in code. A right code makes the module's connection (and any it
// reconnects to) the role's session, under which the history records writes
// and which may close months and set codes when it is the administrator's.
SignIn signIn(TDataModule6 &module, const QString &code);
// The same, waiting as long as the server asks before it checks the code
// (for the command line, where nobody types meanwhile); waiting is called
// once with the wait when there is one.
SignIn signInWaiting(TDataModule6 &module, const QString &code, const std::function<void(int)> &waiting = {});

// Milliseconds until the server answers the next code (0: at once).
int waitMs(TDataModule6 &module);

// Roles that have a code of their own.
QVector<Role> rolesWithOwnCode(TDataModule6 &module);

// A code refused for the role, with what to do, in Russian.
class Refused : public std::runtime_error
{
public:
    explicit Refused(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Gives the role the code (trimmed, as the login trims what is typed): only a
// salted hash is stored; the change goes into the history. Only a session
// signed in as the administrator may; the server checks it. Throws Refused
// for an empty, short or too long code or one another role already signs in with.
void setCode(TDataModule6 &module, Role role, const QString &code);

// The shortest code accepted, and the longest in UTF-8 bytes (all bcrypt reads).
constexpr int MinimumLength = 4;
constexpr int MaximumBytes = 72;

} // namespace access_codes
