// Whether the database holds this release's objects, checked once right after connecting.
#include "DatabaseRelease.h"

#include "data/Connection.h"
#include "data/Dataset.h"

namespace database_release {

namespace {

// A keyword's value in the connection string ("SERVER=srv-db;...").
QString keyword(const QString &connectionString, const QString &name)
{
    for (const QString &part : connectionString.split(QLatin1Char(';')))
        if (part.section(QLatin1Char('='), 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return part.section(QLatin1Char('='), 1).trimmed();
    return {};
}

bool isEarlier(const BuildStamp &a, const BuildStamp &b)
{
    return a.date < b.date || (a.date == b.date && a.time < b.time);
}

} // namespace

std::optional<BuildStamp> ofDatabase(Connection &connection)
{
    // Asked for by name first: calling a function the database lacks would
    // only bring the server's "does not exist".
    Dataset present(&connection);
    present.setSql(QStringLiteral("select count(*) as n from pg_proc p join pg_namespace s on s.oid = p.pronamespace "
                                  "where s.nspname = 'accounts_dep' and p.proname = 'objects_release'"));
    present.open();
    if (present.asInt(QStringLiteral("n")) == 0)
        return std::nullopt;
    Dataset release(&connection);
    release.setSql(QStringLiteral("select d, t from accounts_dep.objects_release()"));
    release.open();
    BuildStamp stamp;
    stamp.date = int(release.asInt(QStringLiteral("d")));
    stamp.time = int(release.asInt(QStringLiteral("t")));
    return stamp;
}

QString refusal(Connection &connection, const BuildStamp &program)
{
    const std::optional<BuildStamp> release = ofDatabase(connection);
    if (release && !isEarlier(*release, program))
        return {};
    const QString where = connection.connectionString();
    // A guarded database is brought up to date by its superuser, with guard.sql.
    Dataset guarded(&connection);
    guarded.setSql(QStringLiteral("select count(*) as n from pg_event_trigger where evtname = 'smena_guard_ddl'"));
    guarded.open();
    if (guarded.asInt(QStringLiteral("n")) > 0)
        return QStringLiteral("База данных не обновлена до версии этой программы. Администратор базы данных должен один раз "
                              "выполнить от имени суперпользователя: psql -h %1 -U postgres -d %2 -f /usr/share/smena/db/guard.sql")
            .arg(keyword(where, QStringLiteral("SERVER")), keyword(where, QStringLiteral("DATABASE")));
    return QStringLiteral("База данных не обновлена до версии этой программы. Администратор должен один раз выполнить: "
                          "psql -h %1 -U sys -d %2 -f /usr/share/smena/db/upgrade.sql")
        .arg(keyword(where, QStringLiteral("SERVER")), keyword(where, QStringLiteral("DATABASE")));
}

} // namespace database_release
