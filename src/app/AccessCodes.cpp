// Access codes: checked and set by the server, which keeps only salted hashes.
#include "AccessCodes.h"

#include "data/Transaction.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Statement.h"

#include <QPair>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QThread>

namespace access_codes {

namespace {

// A call with effects on the server, read once (never twice, as a dataset
// may read to check itself): its one row, by column name.
QSqlRecord callOnce(TDataModule6 &module, const QString &text, const QVector<QPair<QString, QString>> &values)
{
    ParamList params;
    for (const auto &[name, value] : values) {
        params.declare(name, ParamList::Type::Text);
        params.set(name, value);
    }
    QSqlQuery query = statement::run(*module.ADO_DB, text, &params);
    if (!query.next())
        throw DbError(QStringLiteral("Сервер не ответил на запрос: %1").arg(text));
    QSqlRecord row = query.record();
    query.finish();
    return row;
}

QString keyOf(Role role)
{
    for (const roles::RoleNames &r : roles::all())
        if (r.role == role)
            return r.key;
    return {};
}

} // namespace

SignIn signIn(TDataModule6 &module, const QString &code)
{
    // Two statements, each committed on its own: the server checks the code
    // and keeps its answer, then hands the answer out only once the check is
    // committed, so every code answered has been counted. The code is a bound
    // parameter, never part of a statement's text that the server shows or logs.
    const QSqlRecord asked = callOnce(module,
                                      QStringLiteral("select coalesce(request::text, '') as request, wait_ms "
                                                     "from accounts_dep.sign_in_ask(:code, :station)"),
                                      {{QStringLiteral("code"), code}, {QStringLiteral("station"), QSysInfo::machineHostName()}});
    SignIn result;
    const QString request = asked.value(QStringLiteral("request")).toString();
    result.waitMs = asked.value(QStringLiteral("wait_ms")).toInt();
    if (request.isEmpty()) {
        // Not checked: the account must wait (or its other sign-in is being
        // answered just now).
        result.checked = false;
        return result;
    }
    const QSqlRecord answer = callOnce(module,
                                       QStringLiteral("select coalesce(role, '') as role, coalesce(token::text, '') as token, "
                                                      "wait_ms from accounts_dep.sign_in_answer(cast(:request as uuid))"),
                                       {{QStringLiteral("request"), request}});
    result.role = roles::roleForKey(answer.value(QStringLiteral("role")).toString());
    result.waitMs = answer.value(QStringLiteral("wait_ms")).toInt();
    // A connection made anew (after the server or the network was lost)
    // takes the role again with this token.
    module.ADO_DB->setSessionToken(result.role == Role::None ? QString() : answer.value(QStringLiteral("token")).toString());
    return result;
}

SignIn signInWaiting(TDataModule6 &module, const QString &code, const std::function<void(int)> &waiting)
{
    for (bool told = false;;) {
        const SignIn answer = signIn(module, code);
        if (answer.checked)
            return answer;
        if (!told && waiting)
            waiting(answer.waitMs);
        told = true;
        QThread::msleep(static_cast<unsigned long>(qBound(50, answer.waitMs, 60000)));
    }
}

int waitMs(TDataModule6 &module)
{
    // Read once: the answer changes from one moment to the next.
    return callOnce(module, QStringLiteral("select accounts_dep.sign_in_wait_ms() as wait_ms"), {})
        .value(QStringLiteral("wait_ms"))
        .toInt();
}

QVector<Role> rolesWithOwnCode(TDataModule6 &module)
{
    Dataset rows(module.ADO_DB);
    rows.setSql(QStringLiteral("select r as role from accounts_dep.roles_with_own_code() r"));
    rows.open();
    QVector<Role> stored;
    for (rows.first(); !rows.eof(); rows.next())
        stored.append(roles::roleForKey(rows.asString(QStringLiteral("role"))));
    QVector<Role> own;
    for (const roles::RoleNames &r : roles::all())
        if (stored.contains(r.role))
            own.append(r.role);
    return own;
}

void setCode(TDataModule6 &module, Role role, const QString &typed)
{
    const QString code = typed.trimmed();
    // The server checks all of this again; said here first, in the same
    // words, without a round trip.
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
    // A change whose answer was lost is found kept on the next try (on the
    // standby that took over) instead of being made twice. A refusal throws
    // inside the transaction, so it keeps nothing, not even the key.
    db::SaveKey saveKey;
    db::runSave(*module.ADO_DB, saveKey, [&]() -> qint64 {
        const QString refusal =
            callOnce(module, QStringLiteral("select coalesce(accounts_dep.set_access_code(:role, :code), '') as refusal"),
                     {{QStringLiteral("role"), key}, {QStringLiteral("code"), code}})
                .value(QStringLiteral("refusal"))
                .toString();
        if (!refusal.isEmpty())
            throw Refused(refusal);
        return 0;
    });
}

} // namespace access_codes
