// The plant's own access codes: checked and set against salted hashes in the database.
#include "AccessCodes.h"

#include "data/Command.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Transaction.h"

#include <QHash>

namespace access_codes {

namespace {

QString keyOf(Role role)
{
    for (const roles::RoleNames &r : roles::all())
        if (r.role == role)
            return r.key;
    return {};
}

// A database not yet brought up to this release has no codes of its own.
bool hasOwnCodes(TDataModule6 &module)
{
    return module.lookUp(QStringLiteral("select (to_regclass('accounts_dep.access_code') is not null)::int as present"),
                         QStringLiteral("present"))
               .toInt()
           == 1;
}

// For each role with a code of its own, whether the code matches it. The code
// is a bound parameter, so it is never part of a statement's text that the
// server shows or logs.
QHash<Role, bool> storedMatches(TDataModule6 &module, const QString &code)
{
    QHash<Role, bool> matches;
    if (!hasOwnCodes(module))
        return matches;
    Dataset rows(module.ADO_DB);
    rows.setSql(QStringLiteral("select role, (crypt(:code, code_hash) = code_hash)::int as hit from accounts_dep.access_code"));
    rows.declareParam(QStringLiteral("code"), ParamList::Type::Text);
    rows.setParam(QStringLiteral("code"), code);
    rows.open();
    for (rows.first(); !rows.eof(); rows.next())
        matches.insert(roles::roleForKey(rows.asString(QStringLiteral("role"))), rows.asInt(QStringLiteral("hit")) == 1);
    return matches;
}

} // namespace

Role roleForCode(TDataModule6 &module, const QString &code)
{
    if (code.isEmpty())
        return Role::None;
    const QHash<Role, bool> stored = storedMatches(module, code);
    // The built-in order: administrator first, as the built-in codes are tried.
    for (const roles::RoleNames &r : roles::all()) {
        const bool match = stored.contains(r.role) ? stored.value(r.role) : roles::roleForCode(code) == r.role;
        if (match)
            return r.role;
    }
    return Role::None;
}

QVector<Role> rolesWithOwnCode(TDataModule6 &module)
{
    QVector<Role> own;
    if (!hasOwnCodes(module))
        return own;
    // Only which roles have a row: no hash needs computing for that.
    Dataset rows(module.ADO_DB);
    rows.setSql(QStringLiteral("select role from accounts_dep.access_code"));
    rows.open();
    QVector<Role> stored;
    for (rows.first(); !rows.eof(); rows.next())
        stored.append(roles::roleForKey(rows.asString(QStringLiteral("role"))));
    for (const roles::RoleNames &r : roles::all())
        if (stored.contains(r.role))
            own.append(r.role);
    return own;
}

void setCode(TDataModule6 &module, Role role, const QString &typed, const QString &changedBy)
{
    const QString code = typed.trimmed();
    if (code.isEmpty())
        throw Refused(QStringLiteral("Код доступа не может быть пустым. Введите код из %1 или более знаков.").arg(MinimumLength));
    if (code.size() < MinimumLength)
        throw Refused(QStringLiteral("Код доступа слишком короткий. Введите код из %1 или более знаков.").arg(MinimumLength));
    // bcrypt reads 72 bytes: what follows would not count.
    if (code.toUtf8().size() > MaximumBytes)
        throw Refused(QStringLiteral("Код доступа слишком длинный. Введите не больше %1 латинских букв и цифр или %2 русских букв.")
                          .arg(MaximumBytes)
                          .arg(MaximumBytes / 2));
    const QString key = keyOf(role);
    if (key.isEmpty())
        throw Refused(QStringLiteral("Неизвестная роль. Выберите администратора, офис, мастера или склад."));
    if (!hasOwnCodes(module))
        throw Refused(QStringLiteral("В этой базе данных ещё нельзя задать свои коды доступа: её нужно обновить "
                                     "сценарием /usr/share/smena/db/upgrade.sql. Обратитесь к администратору базы данных."));
    db::transaction(*module.ADO_DB, [&] {
        // One change of codes at a time, so two roles never end up sharing one.
        Command(module.ADO_DB).execute(QStringLiteral("lock table accounts_dep.access_code in exclusive mode"));
        const Role holder = roleForCode(module, code);
        if (holder != Role::None && holder != role)
            throw Refused(QStringLiteral("Этот код уже открывает вход другой роли. Выберите другой код."));
        Command upsert(module.ADO_DB);
        upsert.setSql(QStringLiteral("insert into accounts_dep.access_code (role, code_hash, changed_at, changed_by) "
                                     "values (:role, crypt(:code, gen_salt('bf', 10)), now(), :by) "
                                     "on conflict (role) do update set code_hash = excluded.code_hash, "
                                     "changed_at = excluded.changed_at, changed_by = excluded.changed_by"));
        upsert.declareParam(QStringLiteral("role"), ParamList::Type::Text);
        upsert.declareParam(QStringLiteral("code"), ParamList::Type::Text);
        upsert.declareParam(QStringLiteral("by"), ParamList::Type::Text);
        upsert.setParam(QStringLiteral("role"), key);
        upsert.setParam(QStringLiteral("code"), code);
        upsert.setParam(QStringLiteral("by"), changedBy);
        upsert.execute();
    });
}

} // namespace access_codes
