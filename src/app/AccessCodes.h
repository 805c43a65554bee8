// The plant's own access codes: checked and set against salted hashes in the database.
#pragma once

#include "app/Roles.h"

#include <QString>
#include <QVector>
#include <stdexcept>

class TDataModule6;

namespace access_codes {

// The role the code (already trimmed) signs in as: a role with a code of its
// own answers only to that code, a role without one to its built-in code.
Role roleForCode(TDataModule6 &module, const QString &code);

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
// salted hash is stored; the change goes into the history. Throws Refused for
// an empty, short or too long code or one another role already signs in with.
void setCode(TDataModule6 &module, Role role, const QString &code, const QString &changedBy);

// The shortest code accepted, and the longest in UTF-8 bytes (all bcrypt reads).
constexpr int MinimumLength = 4;
constexpr int MaximumBytes = 72;

} // namespace access_codes
