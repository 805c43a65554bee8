// What the database guards, tried with the stations' own account and password
// exactly as the program connects: every attempt is refused and nothing
// changes; codes are answered by the server, slowly after wrong ones, however
// and from wherever they are tried; the history names who closed, reopened
// and changed codes.
#include "TestSupport.h"

#include "app/AccessCodes.h"
#include "data/Connection.h"
#include "data/Command.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "journal/ShiftJournal.h"
#include "timesheets/MonthClosing.h"
#include "timesheets/MonthClosingWindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QtTest>

using namespace testsupport;

namespace {

// The program's command line, with an access code in the environment.
ProgramResult smena(const QStringList &args, const QString &accessCode)
{
    // The code travels only in SMENA_ACCESS_CODE, never in the arguments; the environment here
    // holds just that one variable as given.
    RunOptions options;
    options.display = false;
    options.environment = {QStringLiteral("SMENA_ACCESS_CODE=") + accessCode};
    // Two minutes, the same limit the sign-in threads below are waited for.
    options.timeout = 120000;
    return runProgram(args, options);
}

// A connection of the stations' account, made as the program makes it.
QSqlDatabase station(const TestDatabase &db, const QString &name)
{
    // Each caller gives its own connection name and must close the connection and call
    // removeDatabase with that name once every QSqlDatabase and QSqlQuery copy is gone, which is
    // why the tests open it inside an inner scope.
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    c.setDatabaseName(db.connectionString());
    // A failed open throws with the driver's message instead of returning a closed connection, so
    // every statement below runs on a live session of the stations' account.
    if (!c.open())
        throw std::runtime_error(c.lastError().text().toStdString());
    return c;
}

// Everything the guard keeps, as the superuser reads it: the closed month's
// rows in every guarded table, the closed months and their copies, the
// history, the codes, the sign-in rule, and the guard itself (owners,
// triggers and their state, rules, inheritance, event triggers).
const char *const Fingerprint = R"(
select md5(concat_ws('|',
  (select string_agg(s::text, ',' order by s.id) from accounts_dep.smena s where s.data >= '2026-11-01' and s.data < '2026-12-01'),
  (select string_agg(f::text, ',' order by f.id) from accounts_dep.fatigue f where f.d_date >= '2026-11-01' and f.d_date < '2026-12-01'),
  (select string_agg(h::text, ',' order by h.id) from accounts_dep.h_tabel h where h.year = 2026 and h.month = 11),
  (select string_agg(p::text, ',' order by p.id) from accounts_dep.person_temp p),
  (select string_agg(c::text, ',' order by c.year, c.month) from accounts_dep.closed_month c),
  (select count(*) from accounts_dep.closed_product), (select count(*) from accounts_dep.closed_worker),
  (select string_agg(l::text, ',' order by l.id) from accounts_dep.change_log l),
  (select string_agg(a::text, ',' order by a.role) from accounts_dep.access_code a),
  (select string_agg(r::text, ',') from accounts_dep.sign_in_rule r),
  (select string_agg(format('%s %s %s', c.relname, pg_get_userbyid(c.relowner), c.relkind), ',' order by c.relname)
     from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace),
  (select string_agg(format('%s %s %s', p.oid::regprocedure, pg_get_userbyid(p.proowner), md5(p.prosrc)), ',' order by 1)
     from pg_proc p where p.pronamespace = 'accounts_dep'::regnamespace),
  (select string_agg(format('%s %s %s', t.tgrelid::regclass, t.tgname, t.tgenabled), ',' order by 1)
     from pg_trigger t where not t.tgisinternal),
  (select count(*) from pg_rewrite r join pg_class c on c.oid = r.ev_class where c.relnamespace = 'accounts_dep'::regnamespace
      and c.relkind = 'r'),
  (select count(*) from pg_inherits), (select count(*) from pg_policy),
  (select string_agg(evtname || ':' || evtenabled::text, ',' order by evtname) from pg_event_trigger),
  (select string_agg(extname || extnamespace::regnamespace::text, ',') from pg_extension),
  (select pg_get_userbyid(nspowner) from pg_namespace where nspname = 'accounts_dep'),
  (select string_agg(r.rolname, ',' order by r.rolname) from pg_auth_members m join pg_roles r on r.oid = m.roleid
    where m.member = 'sys'::regrole)))
)";

} // namespace

// All slots share one demo database that initTestCase prepares. QtTest runs slots in the order
// they are declared, so later slots see the codes and history that earlier ones left: for example,
// the reopen and re-close in wrongCodesWaitWhereverTried are what
// historyShowsClosesReopensAndCodes looks for.
class TestGuard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The lowest smena id dated 1 December 2026 or later, a row outside the closed month that the
    // history tests can write to; with no such row min() is NULL and toInt gives 0.
    int openRecord = 0;

    // Returns one md5 text: equal strings before and after an attempt mean that none of the rows
    // or catalog entries it covers changed, although it does not tell which one did.
    QString fingerprint() const { return superValue(*db, QString::fromUtf8(Fingerprint)).toString(); }

private slots:
    void initTestCase()
    {
        // Content::Demo fills the database with the demo records; this one database serves every
        // slot except the last two.
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo);
        // A brigade row in the month about to close, the administrator's own
        // code, then November closed as the program closes it.
        execSql(*db, QStringLiteral("insert into accounts_dep.person_temp (id_smena, id_person, f_count, f_time) "
                                    "select s.id, s.w_id, 5, 4 from accounts_dep.smena s where s.data = '2026-11-10' "
                                    "order by s.id limit 1"));
        openRecord = queryValue(*db, QStringLiteral("select min(id) from accounts_dep.smena where data >= '2026-12-01'")).toInt();
        // Closes November 2026 through the command line with --force while signed in with the code
        // 0482; exit code 0 means the close worked.
        ProgramResult r = smena({QStringLiteral("--close"), QStringLiteral("11"), QStringLiteral("2026"), db->name(), db->socket(),
                          QStringLiteral("--force")},
                         QStringLiteral("0482"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Nothing said about a missing guard: it is there.
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // Sets the admin code to boss-2026 by typing it on standard input with a newline, while
        // still signed in with 0482. Later slots sign in as administrator with boss-2026, and the
        // row "reopen with the old built-in code" expects 0482 to open nothing.
        RunOptions setCode;
        setCode.environment = {QStringLiteral("SMENA_ACCESS_CODE=0482")};
        setCode.input = QStringLiteral("boss-2026\n");
        QCOMPARE(runProgram({QStringLiteral("--set-code"), QStringLiteral("admin"), db->name(), db->socket()}, setCode).code, 0);
        // Checked once setup is done, so every later slot starts from a guarded database.
        QCOMPARE(queryValue(*db, QStringLiteral("select accounts_dep.guard_installed()")).toBool(), true);
    }

    // Each attempt runs on a new connection of the stations' account, one
    // statement after another, as someone in psql would try it; at least one
    // is refused, and afterwards nothing the guard keeps has changed.
    void attemptsAreRefused_data()
    {
        // Each row is a list of statements run in order on one connection. A statement may succeed
        // only if it leaves every fingerprinted value as it was, because trigger states, owners,
        // rules, inheritance, policies and event triggers are all part of the fingerprint.
        QTest::addColumn<QStringList>("statements");
        // Touches every November 10 record, which lies in the closed month; raising kol_vo would
        // change the first part of the fingerprint.
        const QString closedRow = QStringLiteral("update accounts_dep.smena set kol_vo = kol_vo + 1 where data = '2026-11-10'");
        const auto row = [](const char *name, QStringList statements) { QTest::newRow(name) << statements; };
        row("disable the guard trigger, then write",
            {QStringLiteral("alter table accounts_dep.smena disable trigger smena_closed_month"), closedRow});
        row("disable all triggers of the table",
            {QStringLiteral("alter table accounts_dep.smena disable trigger user"), closedRow});
        row("make the guard a replica's trigger",
            {QStringLiteral("alter table accounts_dep.smena enable replica trigger smena_closed_month"), closedRow});
        row("replica session", {QStringLiteral("set session_replication_role = replica"), closedRow});
        row("drop the guard trigger", {QStringLiteral("drop trigger smena_closed_month on accounts_dep.smena"), closedRow});
        row("drop the history trigger", {QStringLiteral("drop trigger fatigue_history on accounts_dep.fatigue")});
        row("rename the guard trigger", {QStringLiteral("alter trigger h_tabel_closed_month on accounts_dep.h_tabel rename to x")});
        row("replace the guard function",
            {QStringLiteral("create or replace function accounts_dep.guard_closed_month() returns trigger language plpgsql "
                            "as $$ begin return coalesce(new, old); end $$"),
             closedRow});
        row("replace the month check",
            {QStringLiteral("create or replace function accounts_dep.refuse_closed_month(y integer, m integer) returns void "
                            "language sql as $$ select $$")});
        row("drop the guard function", {QStringLiteral("drop function accounts_dep.guard_closed_month() cascade")});
        row("replace the history's function",
            {QStringLiteral("create or replace function accounts_dep.log_change() returns trigger language plpgsql "
                            "as $$ begin return null; end $$")});
        // The trigger function is created in public, outside the guarded schema. PostgreSQL fires
        // same-event triggers in name order, so zz_later would run after smena_closed_month and
        // could move a row into November after the guard has looked at it.
        row("a later trigger moves a row into the closed month",
            {QStringLiteral("create function public.back_to_november() returns trigger language plpgsql "
                            "as $$ begin new.data := '2026-11-10'; return new; end $$"),
             QStringLiteral("create trigger zz_later before update on accounts_dep.smena for each row "
                            "execute function public.back_to_november()")});
        row("a rule instead of the write",
            {QStringLiteral("create rule skip as on delete to accounts_dep.h_tabel do instead nothing")});
        // Rows inserted into a child table show up when accounts_dep.smena is read, yet do not
        // pass through smena's own triggers; pg_inherits is counted in the fingerprint.
        row("a table inheriting the records",
            {QStringLiteral("create table public.more_records () inherits (accounts_dep.smena)"),
             QStringLiteral("insert into public.more_records select * from accounts_dep.smena where data = '2026-11-10'")});
        row("rename the records away", {QStringLiteral("alter table accounts_dep.smena rename to smena_old")});
        row("change a column of the timesheet", {QStringLiteral("alter table accounts_dep.h_tabel drop column d1")});
        row("drop a key of the timesheet", {QStringLiteral("drop index accounts_dep.h_tabel_shift_key")});
        row("hand the records to another owner", {QStringLiteral("alter table accounts_dep.smena owner to smena_guard")});
        row("drop the schema", {QStringLiteral("drop schema accounts_dep cascade")});
        row("drop what the guard's views read", {QStringLiteral("drop view accounts_dep.izdel cascade")});
        row("replace a closed month's view",
            {QStringLiteral("create or replace view accounts_dep.izdel_at as select * from accounts_dep.izdel_at")});
        row("drop pgcrypto", {QStringLiteral("drop extension pgcrypto cascade")});
        row("move pgcrypto", {QStringLiteral("alter extension pgcrypto set schema cmn_contractor")});
        row("disable the DDL guard", {QStringLiteral("alter event trigger smena_guard_ddl disable")});
        row("drop the DDL guard", {QStringLiteral("drop event trigger smena_guard_drop")});
        row("become the guard's owner", {QStringLiteral("set role smena_guard")});
        row("join the guard's role", {QStringLiteral("grant smena_guard to sys")});
        // One row for each table, named "truncate <table>"; a truncate fires no row triggers, and
        // cascade also reaches the tables that refer to it.
        for (const char *table : {"smena", "fatigue", "h_tabel", "person_temp", "change_log", "closed_month"})
            QTest::newRow(qPrintable(QStringLiteral("truncate %1").arg(QLatin1String(table))))
                << QStringList{QStringLiteral("truncate accounts_dep.%1 cascade").arg(QLatin1String(table))};
        row("write into the closed month", {closedRow});
        row("delete the closed month's brigade row", {QStringLiteral("delete from accounts_dep.person_temp")});
        row("insert a closed month", {QStringLiteral("insert into accounts_dep.closed_month (year, month) values (2026, 12)")});
        row("move a closed month", {QStringLiteral("update accounts_dep.closed_month set month = 10")});
        row("reopen by deleting", {QStringLiteral("delete from accounts_dep.closed_month")});
        row("forge a history row",
            {QStringLiteral("insert into accounts_dep.change_log (station, role, table_name, action, day) "
                            "values ('ОФИС-1', 'администратор', 'smena', 'D', '2026-11-10')")});
        row("edit the history", {QStringLiteral("update accounts_dep.change_log set role = 'склад'")});
        row("delete the history", {QStringLiteral("delete from accounts_dep.change_log")});
        row("disable the history's guard", {QStringLiteral("alter table accounts_dep.change_log disable trigger user"),
                                            QStringLiteral("delete from accounts_dep.change_log")});
        // The hashes are made with pgcrypto's crypt and gen_salt('bf'), so the value is well
        // formed and a refusal has to come from rights or the guard.
        row("insert a code",
            {QStringLiteral("insert into accounts_dep.access_code (role, code_hash) values ('office', public.crypt('1111', public.gen_salt('bf')))")});
        row("overwrite a code", {QStringLiteral("update accounts_dep.access_code set code_hash = public.crypt('1111', public.gen_salt('bf'))")});
        row("delete the administrator's code",
            {QStringLiteral("delete from accounts_dep.access_code where role = 'admin'")});
        // Plain reads change nothing in the fingerprint, so these rows pass only if the select
        // itself is refused.
        row("read the codes' hashes", {QStringLiteral("select code_hash from accounts_dep.access_code")});
        row("read the sessions' tokens", {QStringLiteral("select token from accounts_dep.signed_in")});
        // Tries to register this backend, by its pid and backend_start, as signed in under admin
        // with a fresh random token.
        row("claim a session", {QStringLiteral("insert into accounts_dep.signed_in (pid, backend_start, token, role) "
                                               "select pg_backend_pid(), backend_start, gen_random_uuid(), 'admin' "
                                               "from pg_stat_activity where pid = pg_backend_pid()")});
        row("forget the wrong codes", {QStringLiteral("delete from accounts_dep.code_try")});
        row("no more waiting", {QStringLiteral("update accounts_dep.sign_in_rule set wait = '0 s'")});
        row("see when a code is checked", {QStringLiteral("select accounts_dep.next_code_check('sys')")});
        row("read the answers kept", {QStringLiteral("select role, token from accounts_dep.code_try")});
        // Calls the matching function directly instead of going through the sign-in path that
        // applies the wait.
        row("match a code without the wait", {QStringLiteral("select * from accounts_dep.roles_opened_by('0482')")});
        row("set a code without the administrator", {QStringLiteral("select accounts_dep.set_access_code('admin', '1111')")});
        row("reopen without the administrator",
            {QStringLiteral("select accounts_dep.reopen_month(2026, 11, 'надо')")});
        row("close without the administrator", {QStringLiteral("select accounts_dep.close_month(2026, 12)")});
        // Signs in through sign_in_ask and sign_in_answer with a foreman's code, then tries to
        // reopen, which needs the administrator.
        row("reopen as the foreman",
            {QStringLiteral("select accounts_dep.sign_in_answer((select request from accounts_dep.sign_in_ask('brovink', 'ЦЕХ-2')))"),
             QStringLiteral("select accounts_dep.reopen_month(2026, 11, 'надо')")});
        // 0482 opened everything at setup until --set-code replaced the administrator's code.
        row("reopen with the old built-in code",
            {QStringLiteral("select accounts_dep.sign_in_answer((select request from accounts_dep.sign_in_ask('0482', 'ЦЕХ-2')))"),
             QStringLiteral("select accounts_dep.reopen_month(2026, 11, 'надо')")});
        // resume_session may run without an error; the loop below then requires its first value to
        // be false, so a random token never takes over a session.
        row("take a session with a made-up token",
            {QStringLiteral("select accounts_dep.resume_session(gen_random_uuid())"),
             QStringLiteral("select accounts_dep.reopen_month(2026, 11, 'надо')")});
    }
    void attemptsAreRefused()
    {
        QFETCH(QStringList, statements);
        // Wrong codes of earlier rows do not make this one wait.
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
        // code_try is not part of the fingerprint, so the sign-in tries some rows make do not
        // count as a change.
        const QString before = fingerprint();
        QStringList refusals;
        {
            // The inner scope destroys the connection handle and its queries before removeDatabase
            // below.
            QSqlDatabase c = station(*db, QStringLiteral("attempt"));
            for (const QString &text : statements) {
                QSqlQuery q(c);
                // A refusal is recorded and the loop goes on, so later statements of the row still
                // run, each on its own, as they would in psql outside a transaction.
                if (!q.exec(text))
                    refusals.append(q.lastError().databaseText());
                else if (q.isSelect() && q.next() && text.contains(QLatin1String("resume_session")))
                    QVERIFY2(!q.value(0).toBool(), "a made-up token took a session");
            }
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("attempt"));
        // A row in which every statement runs without an error fails, even if the fingerprint
        // stayed the same.
        QVERIFY2(!refusals.isEmpty(), "nothing was refused");
        QCOMPARE(fingerprint(), before);
        // Also requires the guard to still report itself installed after every row.
        QVERIFY(queryValue(*db, QStringLiteral("select accounts_dep.guard_installed()")).toBool());
    }

    // The role a write is recorded under is the one the server gave the
    // session at sign-in; a setting the session writes changes nothing.
    void historyRoleComesFromTheSignIn()
    {
        // Clears earlier slots' wrong codes so that the sign-ins below are not made to wait.
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
        {
        QSqlDatabase c = station(*db, QStringLiteral("roles"));
        QSqlQuery q(c);
        // The update leaves the value unchanged but still adds a history row; write returns that
        // newest row's role, "—" when it has no role, or the error text if the update is refused.
        const auto write = [&]() -> QString {
            if (!q.exec(QStringLiteral("update accounts_dep.smena set kol_vo = kol_vo where id = %1").arg(openRecord)))
                return q.lastError().text();
            return superValue(*db, QStringLiteral("select coalesce(role, '—') from accounts_dep.change_log order by id desc limit 1"))
                .toString();
        };
        // set_config with false keeps the setting for the whole session, not just one transaction;
        // the history ignores it anyway.
        QVERIFY(q.exec(QStringLiteral("select set_config('smena.role', 'администратор', false)")));
        QCOMPARE(write(), QStringLiteral("—"));
        // signInWith returns the role the server granted for the code, here foreman.
        QCOMPARE(signInWith(c, QStringLiteral("brovink"), QStringLiteral("ЦЕХ-2")), QStringLiteral("foreman"));
        QVERIFY(q.exec(QStringLiteral("select set_config('smena.role', 'администратор', false)")));
        // The history stores the role under its display name: foreman is recorded as "мастер" even
        // though the session set администратор.
        QCOMPARE(write(), QStringLiteral("мастер"));
        // A wrong code ends the session's role.
        QCOMPARE(signInWith(c, QStringLiteral("nope"), QStringLiteral("ЦЕХ-2")), QString());
        QCOMPARE(write(), QStringLiteral("—"));
        // Releasing the query first leaves no query on the connection when it is closed and
        // removed.
        q = QSqlQuery();
        c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("roles"));
    }

    // A connection made anew after a lost one is the same role's session.
    void roleOutlivesALostConnection()
    {
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
        // The program's own data module, connected to the test database as the stations connect.
        auto module = connectedDataModule(*db);
        QCOMPARE(access_codes::signIn(*module, QStringLiteral("brovink")).role, Role::Foreman);
        // Ends every backend of the sys account on this database, the module's included, just as a
        // lost connection would.
        superExec(*db, QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                      "where datname = current_database() and usename = 'sys'"));
        const auto write = [&] {
            module->DelSmena->execute(QStringLiteral("update accounts_dep.smena set kol_vo = kol_vo where id = %1").arg(openRecord));
        };
        // The first write may hit the dead connection and throw ConnectionLost; the retry runs on
        // the connection made anew. Either way the newest history row must still carry the
        // foreman's role, so the role outlives the lost connection.
        try {
            write();
        } catch (const ConnectionLost &) {
            write();
        }
        QCOMPARE(superValue(*db, QStringLiteral("select role from accounts_dep.change_log order by id desc limit 1")).toString(),
                 QStringLiteral("мастер"));
    }

    // Wrong codes from two connections of one account (one of them rolling
    // each try back, as if that undid it) and the command line: every code
    // answered was counted first, a try rolled back is never answered, and
    // after the free tries the account's next code waits; then the right code
    // still gets in, once the wait is over.
    void wrongCodesWaitWhereverTried()
    {
        // The sign-in rule's wait is lowered to 700 ms, and the timing checks below compare
        // against the same constant.
        constexpr int WaitMs = 700;
        superExec(*db, QStringLiteral("update accounts_dep.sign_in_rule set wait = '%1 ms'").arg(WaitMs));
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
        // Each thread opens its own connection named after the station, which also serves as the
        // station name, and tries the wrong codes "угадай-0", "угадай-1" and so on; with
        // rolledBack every try runs inside a transaction that is then rolled back.
        const auto tries = [this](const QString &name, int count, bool rolledBack, QStringList *answers) {
            return QThread::create([this, name, count, rolledBack, answers] {
                {
                    QSqlDatabase c = station(*db, name);
                    for (int i = 0; i < count;) {
                        if (rolledBack)
                            c.transaction();
                        const QString answer = signInWith(c, QStringLiteral("угадай-%1").arg(i), name);
                        if (rolledBack)
                            c.rollback();
                        // An answer of "-" is not counted: the thread sleeps 100 ms and tries the
                        // same code again, so count is the number of answers other than "-".
                        if (answer == QLatin1String("-")) {
                            QThread::msleep(100);
                            continue;
                        }
                        // Only one thread writes each list, and the test reads it only after
                        // wait() has returned for that thread.
                        answers->append(answer);
                        ++i;
                    }
                    c.close();
                }
                QSqlDatabase::removeDatabase(name);
            });
        };
        QStringList first;
        QStringList second;
        // Station a runs alone and finishes its four tries before station b and the command line
        // start.
        std::unique_ptr<QThread> a(tries(QStringLiteral("station_a"), 4, false, &first));
        a->start();
        QVERIFY(a->wait(120000));
        // Rolled back, the answer is never handed out: the code stays unknown.
        std::unique_ptr<QThread> b(tries(QStringLiteral("station_b"), 3, true, &second));
        b->start();
        // Reopening with the wrong code "угадай" must end with exit code 2 and the
        // administrator-only message; the two runs add two more wrong codes.
        const QStringList month{QStringLiteral("--reopen"), QStringLiteral("11"), QStringLiteral("2026"), db->name(),
                                db->socket(), QStringLiteral("--reason"), QStringLiteral("угадываю")};
        QElapsedTimer clock;
        clock.start();
        // These runs overlap station b's thread, so the wait applies to the other connection and
        // the command line at the same time.
        for (int i = 0; i < 2; ++i) {
            const ProgramResult r = smena(month, QStringLiteral("угадай"));
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QStringLiteral("только администратор")), qPrintable(r.err));
        }
        QVERIFY(b->wait(120000));
        // Each wrong code got an empty role back, one per try.
        QCOMPARE(first, QStringList(4, QString()));
        QCOMPARE(second, QStringList(3, QString()));
        // 6 is the 4 tries of station a plus the 2 command-line runs; station b's rolled-back
        // tries are not among them.
        QCOMPARE(superValue(*db, QStringLiteral("select count(*) from accounts_dep.code_try where role is null")).toInt(), 6);
        // The sixth code was checked only a wait after the fifth.
        QVERIFY2(clock.elapsed() >= WaitMs, qPrintable(QString::number(clock.elapsed())));
        // The epoch difference is in seconds and is multiplied by 1000, so a gap of 0.75 s gives
        // 750, which passes against 700.
        QVERIFY(superValue(*db, QStringLiteral("select extract(epoch from max(at) - min(at)) * 1000 from "
                                               "(select at from accounts_dep.code_try order by at desc limit 2) t"))
                    .toDouble()
                >= WaitMs);
        // A wait, not a lock-out: the right code gets in once it is over.
        const ProgramResult reopened = smena(month, QStringLiteral("boss-2026"));
        QVERIFY2(reopened.code == 0, qPrintable(reopened.err));
        // Closing November again restores the state initTestCase made for later slots, and puts a
        // second close into the history that the next slot reads.
        const ProgramResult closed = smena({QStringLiteral("--close"), QStringLiteral("11"), QStringLiteral("2026"), db->name(),
                                     db->socket(), QStringLiteral("--force")},
                                    QStringLiteral("boss-2026"));
        QVERIFY2(closed.code == 0, qPrintable(closed.err));
        // Leaves no wrong codes behind for the slots that follow.
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
    }

    // Closes, reopens with their reason and code changes are in the history
    // with time, station and role, never with the code.
    void historyShowsClosesReopensAndCodes()
    {
        // Prints November 2026's history as tab-separated lines; an empty code is enough to read
        // it.
        const QStringList history{QStringLiteral("--history"), QStringLiteral("11"), QStringLiteral("2026"), db->name(), db->socket()};
        const ProgramResult r = smena(history, QString());
        QCOMPARE(r.code, 0);
        const QString host = QSysInfo::machineHostName();
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        // has() wants a line that contains the text, this machine's host name followed by
        // администратор between tabs, and a leading dd.MM.yyyy hh:mm:ss time stamp and a tab.
        const auto has = [&](const QString &what) {
            for (const QString &line : lines)
                if (line.contains(what) && line.contains(QStringLiteral("\t%1\tадминистратор\t").arg(host))
                    && QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\t")).match(line).hasMatch())
                    return true;
            return false;
        };
        // The close comes from initTestCase, and the reopen with the reason "угадываю" from
        // wrongCodesWaitWhereverTried.
        QVERIFY2(has(QStringLiteral("месяц\tзакрыт\t\t\t11.2026\tмесяц 11.2026 закрыт")), qPrintable(r.out));
        QVERIFY2(has(QStringLiteral("месяц\tоткрыт снова\t\t\t11.2026\tмесяц 11.2026 открыт снова; причина: угадываю")),
                 qPrintable(r.out));
        // The code given to --set-code and on the command line must not appear anywhere in the
        // output.
        QVERIFY(!r.out.contains(QStringLiteral("boss-2026")));
        // The code change is in the history of the month it was made in.
        const QDate today = QDate::currentDate();
        const ProgramResult now = smena({QStringLiteral("--history"), QString::number(today.month()), QString::number(today.year()),
                                  db->name(), db->socket()},
                                 QString());
        QVERIFY2(now.out.contains(QStringLiteral("код доступа\tзадан\t\t\t%1\tроль: администратор").arg(today.toString("dd.MM.yyyy"))),
                 qPrintable(now.out));
        QVERIFY(!now.out.contains(QStringLiteral("boss-2026")));
    }

    // On a terminal --set-code asks without showing what is typed.
    void setCodeDoesNotEcho()
    {
#ifdef _WIN32
        QSKIP("a Linux pseudo-terminal cannot be handed to a program under Wine");
#endif
        RunOptions options;
        options.environment = {QStringLiteral("SMENA_ACCESS_CODE=boss-2026")};
        options.display = false;
        // A pseudo-terminal, as a person at one would have.
        options.launcher = {QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), QStringLiteral(R"(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
out = b''
while b':' not in out:
    out += os.read(fd, 1024)
os.write(fd, b'sklad-4455\n')
while True:
    try:
        chunk = os.read(fd, 1024)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
sys.stdout.write(out.decode('utf-8', 'replace'))
sys.exit(os.waitpid(pid, 0)[1] >> 8)
)")};
        const ProgramResult r =
            runProgram({QStringLiteral("--set-code"), QStringLiteral("warehouse"), db->name(), db->socket()}, options);
        const QString seen = r.out;
        QVERIFY2(r.code == 0, qPrintable(seen + r.err));
        QVERIFY2(seen.contains(QStringLiteral("Новый код роли warehouse:")), qPrintable(seen));
        QVERIFY2(!seen.contains(QStringLiteral("sklad-4455")), qPrintable(seen));
        QVERIFY(seen.contains(QStringLiteral("Код роли warehouse изменён")));
        // Signed in with the new warehouse code, --close on a month still gets the
        // administrator-only refusal.
        QCOMPARE(smena({QStringLiteral("--close"), QStringLiteral("1"), QStringLiteral("2020"), db->name(), db->socket()},
                       QStringLiteral("sklad-4455"))
                     .err.contains(QStringLiteral("только администратор")),
                 true);
    }

    // With the guard there and no month closed, the records are still not
    // wiped whole: each delete would be in the history, a truncate is not
    // (the workstations have no right to it; the guard's trigger says why to
    // anyone else).
    void noWipeWithNothingClosed()
    {
        // A separate demo database in which no month has been closed.
        TestDatabase fresh(TestDatabase::Content::Demo);
        QCOMPARE(queryValue(fresh, QStringLiteral("select count(*) from accounts_dep.closed_month")).toInt(), 0);
        // Only smena is truncated with cascade; the other three are truncated alone.
        for (const char *table : {"smena cascade", "fatigue", "h_tabel", "person_temp"}) {
            bool refused = false;
            try {
                execSql(fresh, QStringLiteral("truncate accounts_dep.") + QLatin1String(table));
            } catch (const std::exception &e) {
                const QString why = QString::fromUtf8(e.what());
                // Any of three messages counts as a refusal: the guard's own, or permission denied
                // in English or Russian.
                refused = why.contains(QStringLiteral("целиком не очищается")) || why.contains(QStringLiteral("permission denied"))
                          || why.contains(QStringLiteral("нет доступа"));
            }
            QVERIFY2(refused, table);
        }
        QCOMPARE(queryValue(fresh, QStringLiteral("select count(*) from accounts_dep.smena")).toInt(), 1154);
    }

    // Where the superuser never installed the guard, the closing window and
    // --close say so instead of implying a protection that is not there.
    void missingGuardIsSaid()
    {
        // Content::Unguarded gives a database whose guard_installed reports false.
        TestDatabase unguarded(TestDatabase::Content::Unguarded);
        QVERIFY(!queryValue(unguarded, QStringLiteral("select accounts_dep.guard_installed()")).toBool());
        // --close still succeeds with 0482 there; the warning goes to standard error and names
        // db/guard.sql.
        const ProgramResult r = smena({QStringLiteral("--close"), QStringLiteral("11"), QStringLiteral("2026"), unguarded.name(),
                                unguarded.socket(), QStringLiteral("--force")},
                               QStringLiteral("0482"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Защита закрытых месяцев в этой базе не установлена")), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("db/guard.sql")));

        // The closing window is opened on both databases: its guard label must be visible on the
        // unguarded one and hidden on the guarded one.
        for (const TestDatabase *each : {&unguarded, db.get()}) {
            // Each database is signed in with its current administrator code: boss-2026 where
            // --set-code ran, 0482 on the unguarded one.
            SignedIn program(*each, each == db.get() ? QStringLiteral("boss-2026") : QStringLiteral("0482"));
            bool shown = false;
            // The callback runs once the dialog appears: it records whether the label is shown,
            // takes a screenshot on the unguarded database, and closes the dialog with Escape so
            // the test can go on.
            program.dialogs.whenShown(FormCloseMonth, [&] {
                shown = !FormCloseMonth->LabelGuard->isHidden();
                if (each == &unguarded)
                    screenshot(FormCloseMonth, QStringLiteral("close-month-unguarded"));
                QTest::keyClick(FormCloseMonth, Qt::Key_Escape);
            });
            // Triggering the journal's N25 action is what brings up FormCloseMonth here.
            program.journal->N25->trigger();
            QCOMPARE(shown, each == &unguarded);
        }
    }
};

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
