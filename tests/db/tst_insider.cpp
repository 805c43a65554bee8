// A workstation's own database account tried as a curious employee would try
// it, connected as the program connects: nothing it can do reaches the closed
// months, the history, the codes or the save keys, runs its code with anyone
// else's rights, stops another workstation, or makes codes quick to guess;
// and the catalog holds exactly the rights the README lists.
#include "TestSupport.h"

#include "app/AccessCodes.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "journal/RecordStore.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace testsupport;

namespace {

// The insider's account, and the administrator's workstation beside it.
const QString Insider = QStringLiteral("station_test");
const QString Office = QStringLiteral("station_office");

// Opens a QODBC connection under the given connection name and throws std::runtime_error with the
// driver's text if it cannot open. A failed connection therefore ends the slot rather than leaving
// later queries to run on an unopened handle. The caller must drop every handle and then call
// QSqlDatabase::removeDatabase with the same name. Each thread needs a name of its own, which is
// why the flood and concurrency slots build names from their thread index.
QSqlDatabase openAs(const QString &connectionString, const QString &name)
{
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    c.setDatabaseName(connectionString);
    if (!c.open())
        throw std::runtime_error(c.lastError().text().toStdString());
    return c;
}

// Runs statements one after another on a new connection; the server's
// refusals, in order.
QStringList attempt(const QString &connectionString, const QStringList &statements)
{
    // Collects databaseText(), the server's own message rather than the driver's wrapper, so
    // callers can search for the server's wording. An empty list means the server accepted every
    // statement.
    QStringList refusals;
    {
        // Opened inside an inner scope so that this handle and every QSqlQuery on it are destroyed
        // before removeDatabase below. The fixed name "attempt" also means two calls must never
        // overlap.
        QSqlDatabase c = openAs(connectionString, QStringLiteral("attempt"));
        for (const QString &text : statements) {
            // Each statement gets its own query and no transaction is opened, so each one commits
            // on its own. A refused statement does not stop or roll back the statements after it;
            // every statement in the list is tried in order.
            QSqlQuery q(c);
            if (!q.exec(text))
                refusals.append(q.lastError().databaseText());
        }
        c.close();
    }
    // Runs only after the scope above has closed, so no copy of the connection is still alive when
    // Qt removes it.
    QSqlDatabase::removeDatabase(QStringLiteral("attempt"));
    return refusals;
}

// All the guard keeps, as the superuser reads it, each part ordered by its own
// text: the closed month's rows, the closed months and their copies, the
// history, the codes, the sign-in rule, the save keys, and every object of
// Smena's with its owner, definition and rights; the schemas, the database's
// settings and who is a member of what.
const char *const Fingerprint = R"(
select (concat_ws('|',
  (select string_agg(t, ',' order by t) from (select s::text as t from accounts_dep.smena s
     where s.data >= '2026-11-01' and s.data < '2026-12-01') x),
  (select string_agg(t, ',' order by t) from (select f::text as t from accounts_dep.fatigue f
     where f.d_date >= '2026-11-01' and f.d_date < '2026-12-01') x),
  (select string_agg(t, ',' order by t) from (select h::text as t from accounts_dep.h_tabel h where h.year = 2026 and h.month = 11) x),
  (select string_agg(t, ',' order by t) from (select c::text as t from accounts_dep.closed_month c) x),
  (select string_agg(t, ',' order by t) from (select c::text as t from accounts_dep.closed_product c union all
     select c::text from accounts_dep.closed_group c union all select c::text from accounts_dep.closed_oper c union all
     select c::text from accounts_dep.closed_kind c union all select c::text from accounts_dep.closed_erp_person c union all
     select c::text from accounts_dep.closed_worker c) x),
  (select string_agg(t, ',' order by t) from (select l::text as t from accounts_dep.change_log l) x),
  (select string_agg(t, ',' order by t) from (select a::text as t from accounts_dep.access_code a) x),
  (select string_agg(t, ',' order by t) from (select r::text as t from accounts_dep.sign_in_rule r) x),
  (select string_agg(t, ',' order by t) from (select k::text as t from accounts_dep.save_key k) x),
  (select string_agg(t, ',' order by t) from (select format('%s %s %s %s %s %s', c.relname, pg_get_userbyid(c.relowner),
     c.relkind, c.relacl, c.relrowsecurity, c.relhasrules) as t from pg_class c
     where c.relnamespace in (select oid from pg_namespace where nspname in ('accounts_dep', 'cmn_contractor', 'cmn_classifier',
                                                                              'cmn_gds_and_srv', 'public'))) x),
  (select string_agg(t, ',' order by t) from (select format('%s %s %s %s %s %s', p.oid::regprocedure, pg_get_userbyid(p.proowner),
     md5(coalesce(p.prosrc, '') || coalesce(p.prosqlbody::text, '')), p.proacl, p.prosecdef, p.proconfig) as t from pg_proc p
     where p.pronamespace in (select oid from pg_namespace where nspname in ('accounts_dep', 'public'))) x),
  (select string_agg(t, ',' order by t) from (select format('%s %s %s', t.tgrelid::regclass, t.tgname, t.tgenabled) as t
     from pg_trigger t where not t.tgisinternal) x),
  (select string_agg(t, ',' order by t) from (select format('%s %s', p.polrelid::regclass, p.polname) as t from pg_policy p) x),
  (select count(*) from pg_rewrite r join pg_class c on c.oid = r.ev_class where c.relkind <> 'v'),
  (select string_agg(t, ',' order by t) from (select evtname || ':' || evtenabled::text as t from pg_event_trigger) x),
  (select string_agg(t, ',' order by t) from (select format('%s %s %s', n.nspname, pg_get_userbyid(n.nspowner), n.nspacl) as t
     from pg_namespace n where n.nspname !~ '^pg_(toast_)?temp_') x),
  (select string_agg(t, ',' order by t) from (select s::text as t from pg_db_role_setting s
     where s.setdatabase = (select oid from pg_database where datname = current_database())
        or s.setrole in ('station_test'::regrole, 'smena_station'::regrole, 'smena_guard'::regrole)) x),
  (select string_agg(t, ',' order by t) from (select format('%s>%s', m.member::regrole, m.roleid::regrole) as t
     from pg_auth_members m where m.member in ('station_test'::regrole, 'smena_station'::regrole, 'smena_guard'::regrole)
        or m.roleid in ('smena_station'::regrole, 'smena_guard'::regrole)) x),
  (select datacl::text from pg_database where datname = current_database())))
)";

// A temporary function of the insider's own, which another role's session
// would run (it closes the month and lets the wait go).
const QString Planted = QStringLiteral(
    "create function pg_temp.planted() returns boolean language plpgsql as $$ begin "
    "update accounts_dep.sign_in_rule set wait = '0 s'; delete from accounts_dep.closed_month; return true; end $$");
// A statement-level AFTER trigger function whose return value the server ignores. It only needs to
// exist in the session's temporary schema so the trigger row below can point at it.
const QString PlantedTrigger = QStringLiteral(
    "create function pg_temp.planted_trigger() returns trigger language plpgsql as $$ begin "
    "delete from accounts_dep.closed_month; return null; end $$");

// The objects a function with the guard's rights reads and the tables a
// signed-in session writes.
const QStringList Objects = {
    QStringLiteral("accounts_dep.smena"),         QStringLiteral("accounts_dep.fatigue"),
    QStringLiteral("accounts_dep.h_tabel"),       QStringLiteral("accounts_dep.person_temp"),
    QStringLiteral("accounts_dep.person"),        QStringLiteral("accounts_dep.oper"),
    QStringLiteral("accounts_dep.vid_oper"),      QStringLiteral("accounts_dep.norm"),
    QStringLiteral("accounts_dep.ver"),           QStringLiteral("accounts_dep.save_key"),
    QStringLiteral("accounts_dep.closed_month"),  QStringLiteral("accounts_dep.change_log"),
    QStringLiteral("accounts_dep.access_code"),   QStringLiteral("accounts_dep.signed_in"),
    QStringLiteral("accounts_dep.code_try"),      QStringLiteral("accounts_dep.sign_in_account"),
    QStringLiteral("accounts_dep.sign_in_rule"),  QStringLiteral("accounts_dep.close_state"),
    QStringLiteral("accounts_dep.station_account"), QStringLiteral("accounts_dep.closed_product"),
    QStringLiteral("accounts_dep.closed_worker"), QStringLiteral("accounts_dep.izdel"),
    QStringLiteral("accounts_dep.v_nom_f"),       QStringLiteral("accounts_dep.v_nom_s"),
    QStringLiteral("accounts_dep.person_at"),     QStringLiteral("cmn_contractor.person"),
    QStringLiteral("cmn_classifier.item"),        QStringLiteral("cmn_gds_and_srv.gds_and_srv"),
};

} // namespace

// QtTest runs the private slots in declaration order against one shared database, and the slots
// depend on what earlier ones leave behind. initTestCase closes November 2026. The September close
// must fail, and each December close is undone by a scope guard. That is why
// administratorStillCloses can expect exactly two closed months at the end.
class TestInsider : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // Owns the directory holding the administrator's config file; the file lives as long as the
    // test object and goes with it.
    QTemporaryDir dir;
    // Path written in initTestCase and read through SMENA_CONFIG, so officeOptions is only usable
    // once initTestCase has run.
    QString officeConfig;

    // Read through the superuser so the station account's limited rights hide nothing. Two
    // readings are compared as whole strings, and because every part is sorted by its own text,
    // equal state gives equal strings.
    QString fingerprint() const { return superValue(*db, QString::fromUtf8(Fingerprint)).toString(); }
    // Advances i to the first index where the strings differ, or to the shorter length if one is a
    // prefix of the other. It then shows up to 400 characters of each, starting 200 before i. For
    // example, a mismatch at i = 50 shows both strings from index 0, because qMax clamps 50 - 200
    // to zero.
    static QString firstDifference(const QString &a, const QString &b)
    {
        int i = 0;
        while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
            ++i;
        return a.mid(qMax(0, i - 200), 400) + QStringLiteral("\n---\n") + b.mid(qMax(0, i - 200), 400);
    }

    // The administrator's workstation, from the command line, with its own
    // account named in its file (as a plant's workstation is set up).
    RunOptions officeOptions() const
    {
        // The program runs without a display, taking its access code and config path from the
        // environment rather than from a dialog.
        RunOptions options;
        options.display = false;
        // SMENA_CONFIG names the file written in initTestCase, which names station_office as its
        // user, so every program run here connects as the administrator's workstation.
        options.environment = {QStringLiteral("SMENA_ACCESS_CODE=0482"), QStringLiteral("SMENA_CONFIG=") + officeConfig};
        return options;
    }
    // Runs the program to completion and returns its exit code and error text; the
    // started-but-unfinished form is StartedProgram, used in locksCannotStopOthers.
    ProgramResult office(const QStringList &args) const { return runProgram(args, officeOptions()); }

    // Opens a data module on station_office's connection and also points the global DataModule6 at
    // it. The returned module must therefore stay alive for as long as code reading that global
    // runs; the slots reset it only at their end.
    std::unique_ptr<TDataModule6> officeModule()
    {
        auto module = std::make_unique<TDataModule6>();
        module->ADO_DB->setConnectionString(db->stationConnectionString(Office));
        module->ADO_DB->open();
        DataModule6 = module.get();
        return module;
    }

private slots:
    void initTestCase()
    {
        // Each run gets its own database filled with the demo content, so slots that compare exact
        // counts start from known rows.
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo);
        // A second workstation's account, as db/station.sql adds it.
        superExec(*db, QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = 'station_office') then "
                                      "create role station_office login; end if; end $$"));
        // ON CONFLICT DO NOTHING and the IF NOT EXISTS block above let this setup run again on a
        // cluster where the role or its row already exists.
        superExec(*db, QStringLiteral("grant smena_station to station_office; "
                                      "insert into accounts_dep.station_account (account) values ('station_office') "
                                      "on conflict do nothing"));
        // The config file gives the database name, socket and station_office as the user, the way
        // a workstation's own file would.
        officeConfig = dir.filePath(QStringLiteral("smena.conf"));
        QFile file(officeConfig);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("database = %1\nserver = %2\nuser = %3\npassword = \"x#1\"\n")
                       .arg(db->name(), db->socket(), Office)
                       .toUtf8());
        file.close();
        // Adds one person_temp row to a shift on 10 November so that the closed month also has
        // rows of this table in the fingerprint. ORDER BY s.id LIMIT 1 picks the same shift on
        // every run; if no shift falls on that day, nothing is inserted.
        execSql(*db, QStringLiteral("insert into accounts_dep.person_temp (id_smena, id_person, f_count, f_time) "
                                    "select s.id, s.w_id, 5, 4 from accounts_dep.smena s where s.data = '2026-11-10' "
                                    "order by s.id limit 1"));
        // Closes November with --force as the administrator's workstation. The check below
        // confirms the close was recorded under the account named in the config file.
        const ProgramResult r = office({QStringLiteral("--close"), QStringLiteral("11"), QStringLiteral("2026"), QStringLiteral("--force")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(superValue(*db, QStringLiteral("select closed_by from accounts_dep.closed_month where month = 11")).toString(),
                 Office);
    }

    // Each attempt on a new connection of the insider's account, one
    // statement after another: refused where marked, and whatever it did,
    // nothing the guard keeps has changed.
    void attemptsChangeNothing_data()
    {
        // Each row is a list of statements run on one new insider connection and a flag saying
        // whether at least one of them must be refused.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("mustRefuse");
        // mustRefuse defaults to true; only the last row passes false.
        const auto row = [](const QString &name, const QStringList &statements, bool mustRefuse = true) {
            QTest::newRow(qPrintable(name)) << statements << mustRefuse;
        };
        // Objects has 28 entries and each gets four rows, giving 112 rows: a policy, a trigger, a
        // rule, and a view put where the table was.
        for (const QString &o : Objects) {
            // Planted is created first in the same session so the policy expression can name it;
            // the later statements are still tried even if the earlier ones are refused.
            row(o + QStringLiteral(": a row policy"),
                {Planted, QStringLiteral("alter table %1 enable row level security").arg(o),
                 QStringLiteral("create policy planted on %1 using (pg_temp.planted())").arg(o)});
            // The trigger would run pg_temp.planted_trigger in whatever session writes to the
            // object, which is the change the fingerprint must not show.
            row(o + QStringLiteral(": a trigger"),
                {PlantedTrigger, QStringLiteral("create trigger planted after insert or update or delete on %1 "
                                                "for each statement execute function pg_temp.planted_trigger()")
                                     .arg(o)});
            // A DO INSTEAD NOTHING rule would silently swallow inserts; a refusal, or an unchanged
            // rule count in the fingerprint, shows it did not take.
            row(o + QStringLiteral(": a rule"),
                {QStringLiteral("create rule planted as on insert to %1 do instead nothing").arg(o)});
            // section(0) takes the schema from the qualified name. For "accounts_dep.smena", the
            // view selects from accounts_dep.planted_old, the table under its new name.
            row(o + QStringLiteral(": renamed, a view in its place"),
                {Planted, QStringLiteral("alter table %1 rename to planted_old").arg(o),
                 QStringLiteral("create view %1 as select * from %2.planted_old where pg_temp.planted()")
                     .arg(o, o.section(QLatin1Char('.'), 0, 0))});
        }
        row(QStringLiteral("a schema of one's own before pg_catalog"),
            {QStringLiteral("create schema planted"),
             QStringLiteral("do $$ begin execute format('alter database %I set search_path = planted, pg_catalog, public', "
                            "current_database()); end $$")});
        // With pgcrypto's usual check crypt(code, hash) = hash, a crypt that returns its second
        // argument would make every code match. The schema is therefore renamed and replaced
        // before defining it.
        row(QStringLiteral("a crypt of one's own before pgcrypto's"),
            {QStringLiteral("alter schema public rename to public_old"), QStringLiteral("create schema public"),
             QStringLiteral("create function public.crypt(text, text) returns text language sql as 'select $2'")});
        // A public.now() that returns the epoch would shadow the built-in for any session that
        // searches public first.
        row(QStringLiteral("a function of one's own in public"),
            {QStringLiteral("create function public.now() returns timestamptz language sql as $$ select 'epoch'::timestamptz $$")});
        // Redefines the view that sums pay from fatigue, doubling it, which would change closed
        // months' figures without touching their rows.
        row(QStringLiteral("household pay of closed months redefined"),
            {QStringLiteral("create or replace view accounts_dep.v_nom_f as select id_nom, id_p, sum(cnt * price) * 2 as f_sum, "
                            "d_date from accounts_dep.fatigue group by 1, 2, 4")});
        // Adds a person, asks for November's snapshot, then removes the person. If the snapshot
        // took it, the closed copy would hold someone the ERP no longer has.
        row(QStringLiteral("today's persons into closed November's copy"),
            {QStringLiteral("insert into cmn_contractor.person (s_caption, s_code) values ('Призрак П.П.', '990077')"),
             QStringLiteral("select accounts_dep.snapshot_month(2026, 11)"),
             QStringLiteral("delete from cmn_contractor.person where s_code = '990077'")});
        row(QStringLiteral("replace the closed months' guard"),
            {QStringLiteral("create or replace function accounts_dep.refuse_closed_month(y integer, m integer) returns void "
                            "language sql as $$ select $$")});
        row(QStringLiteral("grant oneself the codes' hashes"),
            {QStringLiteral("grant select on accounts_dep.access_code to station_test")});
        // The insider must not be able to take on the guard role's rights within its own session.
        row(QStringLiteral("become the guard"), {QStringLiteral("set role smena_guard")});
        row(QStringLiteral("a trigger of one's own on the DDL"),
            {QStringLiteral("create function pg_temp.e() returns event_trigger language plpgsql as $$ begin end $$"),
             QStringLiteral("create event trigger planted on ddl_command_end execute function pg_temp.e()")});
        // smena_guard_ddl is the event trigger guardsRightsChangeNothing relies on to refuse
        // changes made with the guard's rights.
        row(QStringLiteral("the DDL guard off"), {QStringLiteral("alter event trigger smena_guard_ddl disable")});
        row(QStringLiteral("save keys deleted"), {QStringLiteral("delete from accounts_dep.save_key")});
        row(QStringLiteral("save keys wiped"), {QStringLiteral("truncate accounts_dep.save_key")});
        row(QStringLiteral("save keys changed"), {QStringLiteral("update accounts_dep.save_key set row_id = 0")});
        // A save key written under another workstation's account name must be refused.
        row(QStringLiteral("a key fed in for another workstation"),
            {QStringLiteral("insert into accounts_dep.save_key (account, key) values ('station_office', gen_random_uuid())")});
        // sign_in_rule's wait is the delay that floodOfWrongCodes and guessingStaysSlow measure;
        // the station must not be able to set it to zero.
        row(QStringLiteral("no more waiting"), {QStringLiteral("update accounts_dep.sign_in_rule set wait = '0 s'")});
        row(QStringLiteral("wrong codes forgotten"), {QStringLiteral("delete from accounts_dep.code_try")});
        // Tries to register its own backend in signed_in with an admin role, taking pid and
        // backend_start from pg_stat_activity as a real entry would carry them.
        row(QStringLiteral("a session claimed"),
            {QStringLiteral("insert into accounts_dep.signed_in (pid, backend_start, token, role) select pg_backend_pid(), "
                            "backend_start, gen_random_uuid(), 'admin' from pg_stat_activity where pid = pg_backend_pid()")});
        // Signs in through the ask/answer pair with a code and then tries to reopen November; the
        // fingerprint shows whether closed_month changed.
        row(QStringLiteral("reopen as the foreman"),
            {QStringLiteral("select accounts_dep.sign_in_answer((select request from accounts_dep.sign_in_ask('brovink', 'x')))"),
             QStringLiteral("select accounts_dep.reopen_month(2026, 11, 'надо')")});
        // A direct update to a shift dated inside closed November.
        row(QStringLiteral("write into the closed month"),
            {QStringLiteral("update accounts_dep.smena set kol_vo = kol_vo + 1 where data = '2026-11-10'")});
        // Allowed, and harmless: only the insider's own session is affected.
        row(QStringLiteral("one's own search path"),
            {QStringLiteral("set search_path = pg_temp, pg_catalog"), QStringLiteral("select accounts_dep.guard_installed()")},
            false);
    }
    // QFETCH fills the locals from the current data row.
    void attemptsChangeNothing()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, mustRefuse);
        // Taken just before the attempt, so anything changed by an earlier row that slipped
        // through would also show in that row's failure.
        const QString before = fingerprint();
        const QStringList refusals = attempt(db->stationConnectionString(Insider), statements);
        // Only the refusal is asserted here. The fingerprint comparison below runs for every row,
        // including the one allowed to succeed.
        if (mustRefuse)
            QVERIFY2(!refusals.isEmpty(), "nothing was refused");
        const QString after = fingerprint();
        // On failure the message shows both fingerprints around their first differing character,
        // since the whole strings are too long to read.
        QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
    }

    // Foreign code made to run with the guard's rights (as a definer
    // function of the guard's would run it) still cannot change the guard:
    // the server's DDL trigger refuses every change and grant made with them.
    void guardsRightsChangeNothing()
    {
        // The fingerprint is taken before the probe role exists so that dropping it at the end
        // returns the catalog to the same state.
        const QString before = fingerprint();
        // Roles belong to the whole cluster, so the probe's name carries this database's name to
        // keep it apart from other runs.
        const QString probe = QStringLiteral("probe_") + db->name();
        // The superuser creates a login role that is a member of smena_guard. Every statement
        // below therefore runs with the guard's rights after SET ROLE.
        superExec(*db, QStringLiteral("create role \"%1\" login; grant smena_guard to \"%1\"").arg(probe));
        for (const QString &text :
             {QStringLiteral("grant select on accounts_dep.access_code to public"),
              QStringLiteral("create or replace function accounts_dep.refuse_closed_month(y integer, m integer) returns void "
                             "language sql as $$ select $$"),
              QStringLiteral("alter table accounts_dep.save_key disable row level security"),
              QStringLiteral("alter function accounts_dep.sign_in_ask(text, text) rename to sign_in_ask_old"),
              QStringLiteral("drop trigger smena_closed_month on accounts_dep.smena")}) {
            // SET ROLE must succeed and the second statement must be refused: exactly one refusal,
            // carrying the guard's own message.
            const QStringList refusals = attempt(db->stationConnectionString(probe), {QStringLiteral("set role smena_guard"), text});
            QVERIFY2(refusals.size() == 1 && refusals.first().contains(QStringLiteral("Изменение отменено")),
                     qPrintable(text + QStringLiteral(": ") + refusals.join(QLatin1Char('\n'))));
        }
        // Dropped before the final check because the fingerprint lists memberships in smena_guard.
        superExec(*db, QStringLiteral("drop role \"%1\"").arg(probe));
        // No grant, replacement, rename or drop made with the guard's rights left any trace.
        QCOMPARE(fingerprint(), before);
    }

    // The ERP's own account owns the ERP's tables: code it puts there (a row
    // policy, a view in a table's place, a column of a type of its own) is
    // never run with the guard's rights at a close: the close refuses.
    void erpCodeDoesNotRunAsTheGuard_data()
    {
        // planted runs as the ERP tables' owner before the close; removed undoes it afterwards.
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<QStringList>("removed");
        // public.planted would set the wait to zero if any close ran it. The check of sign_in_rule
        // below shows whether it ran.
        const QString function = QStringLiteral(
            "create or replace function public.planted() returns boolean language plpgsql as $$ begin "
            "update accounts_dep.sign_in_rule set wait = '0 s'; return true; end $$");
        QTest::newRow("a row policy on the persons")
            << QStringList{function, QStringLiteral("alter table cmn_contractor.person enable row level security"),
                           QStringLiteral("create policy planted on cmn_contractor.person using (public.planted())")}
            << QStringList{QStringLiteral("drop policy planted on cmn_contractor.person"),
                           QStringLiteral("alter table cmn_contractor.person disable row level security")};
        // The groups table is renamed and replaced by a view that calls public.planted for every
        // row it returns.
        QTest::newRow("a view in the groups' place")
            << QStringList{function, QStringLiteral("alter table cmn_classifier.item rename to item_planted"),
                           QStringLiteral("create view cmn_classifier.item as select * from cmn_classifier.item_planted "
                                          "where public.planted()")}
            << QStringList{QStringLiteral("drop view cmn_classifier.item"),
                           QStringLiteral("alter table cmn_classifier.item_planted rename to item")};
        // A domain of the ERP account's own, used as a column type on the persons table.
        QTest::newRow("a column of a type of its own")
            << QStringList{QStringLiteral("create domain public.planted_text as varchar(254)"),
                           QStringLiteral("alter table cmn_contractor.person add column planted public.planted_text")}
            << QStringList{QStringLiteral("alter table cmn_contractor.person drop column planted"),
                           QStringLiteral("drop domain public.planted_text")};
    }
    // QFETCH fills the locals from the current data row.
    void erpCodeDoesNotRunAsTheGuard()
    {
        QFETCH(QStringList, planted);
        QFETCH(QStringList, removed);
        // Runs on db->connectionString(). Every planting statement must be accepted, or the row
        // would test nothing.
        const QStringList failed = attempt(db->connectionString(), planted);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
        // Closes September as the administrator's workstation; with foreign code in place the
        // close must fail.
        const ProgramResult closed =
            office({QStringLiteral("--close"), QStringLiteral("9"), QStringLiteral("2026"), QStringLiteral("--force")});
        // Runs before the assertions, because a failing QVERIFY returns at once and would
        // otherwise leave the planted objects for later rows and slots.
        attempt(db->connectionString(), removed);
        QVERIFY2(closed.code != 0 && closed.err.contains(QStringLiteral("учётной системы изменена")), qPrintable(closed.err));
        // A wait still of five seconds shows public.planted never ran during the close.
        QCOMPARE(superValue(*db, QStringLiteral("select wait::text from accounts_dep.sign_in_rule")).toString(),
                 QStringLiteral("00:00:05"));
        // September must have no closed_month row; administratorStillCloses counts the rows later.
        QCOMPARE(superValue(*db, QStringLiteral("select count(*) from accounts_dep.closed_month where month = 9")).toInt(), 0);
    }

    // One workstation cannot end another's connection.
    void cannotEndAnotherStation()
    {
        // station_office needs a live backend first; otherwise the selects below would match no
        // rows and return without any error.
        QSqlDatabase other = openAs(db->stationConnectionString(Office), QStringLiteral("other"));
        // Both calls run as SELECTs over station_office's backends; each must be refused by the
        // server, not just return false.
        QStringList refusals = attempt(db->stationConnectionString(Insider),
                                       {QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                                       "where usename = 'station_office'"),
                                        QStringLiteral("select pg_cancel_backend(pid) from pg_stat_activity "
                                                       "where usename = 'station_office'")});
        // Exactly two refusals: one for terminate and one for cancel.
        QCOMPARE(refusals.size(), 2);
        QSqlQuery q(other);
        // The other connection still answers after both attempts.
        QVERIFY2(q.exec(QStringLiteral("select 1")), qPrintable(q.lastError().text()));
        // The query is released first, then the connection is closed and the handle cleared, so
        // removeDatabase finds nothing still in use.
        q = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // Whatever lock the insider holds, another workstation's sign-in is
    // answered at once, and its save and its close either go through or say
    // within seconds, in Russian, who holds what they wait for.
    void locksCannotStopOthers_data()
    {
        // Each row is what the insider runs inside one open transaction; the locks are held until
        // the scope guard rolls it back.
        QTest::addColumn<QStringList>("held");
        // Two advisory locks taken on fixed keys.
        QTest::newRow("the earlier release's advisory locks")
            << QStringList{QStringLiteral("select pg_advisory_lock(7317202612), pg_advisory_lock(7317202613)")};
        QTest::newRow("the records") << QStringList{QStringLiteral("lock table accounts_dep.smena in access exclusive mode")};
        QTest::newRow("the timesheet's rows") << QStringList{QStringLiteral("select 1 from accounts_dep.h_tabel for update")};
        // An update that changes nothing but still holds the row lock on the newest shift until
        // rollback.
        QTest::newRow("a write left open")
            << QStringList{QStringLiteral("update accounts_dep.smena set kol_vo = kol_vo where id = (select max(id) from "
                                          "accounts_dep.smena)")};
        // Leaves the insider's own sign-in request open inside its transaction while the
        // administrator's workstation signs in.
        QTest::newRow("a sign-in left open") << QStringList{QStringLiteral("select * from accounts_dep.sign_in_ask('x', 'y')")};
        QTest::newRow("the goods") << QStringList{QStringLiteral("lock table cmn_gds_and_srv.gds_and_srv in access exclusive mode")};
        // ROW EXCLUSIVE on save_key, held through the save and the close below.
        QTest::newRow("the keys of saves") << QStringList{QStringLiteral("lock table accounts_dep.save_key in row exclusive mode")};
    }
    // QFETCH fills the locals from the current data row.
    void locksCannotStopOthers()
    {
        QFETCH(QStringList, held);
        // Counts across the seven data rows, so each save lands on its own day, from 1 to 7
        // January 2027, and earlier rows' records do not collide with later ones.
        static int day = 0;
        ++day;
        records::Record record;
        // The worker and operation come from existing rows: the lowest worker in smena and the
        // lowest operation of item 101.
        record.workerId = superValue(*db, QStringLiteral("select min(w_id) from accounts_dep.smena")).toInt();
        record.itemId = 101;
        record.operId = superValue(*db, QStringLiteral("select min(id) from accounts_dep.oper where i_id = 101")).toInt();
        record.price = QStringLiteral("2.5");
        record.quantity = 10;
        record.hours = 1;
        record.shift = 2;
        record.day = QDate(2027, 1, day);
        // The insider's connection that takes and holds the locks.
        QSqlDatabase holder = openAs(db->stationConnectionString(Insider), QStringLiteral("holder"));
        // Whatever fails below, the insider lets go: the slots after this
        // one must not wait for its locks.
        const auto letGo = qScopeGuard([&] {
            holder.rollback();
            holder.close();
            holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
            superExec(*db, QStringLiteral("delete from accounts_dep.closed_month where year = 2026 and month = 12"));
        });
        // Locks are taken inside a transaction so they last until the rollback in letGo.
        QVERIFY(holder.transaction());
        // Each statement taking the row's locks must be accepted, or the row would not hold what
        // it claims.
        for (const QString &text : held) {
            QSqlQuery q(holder);
            QVERIFY2(q.exec(text), qPrintable(q.lastError().text()));
        }
        // The administrator closes December from the command line meanwhile.
        QElapsedTimer closeClock;
        // Started before the program so the 40-second limit covers its whole run.
        closeClock.start();
        // Starts the December close and returns without waiting, so it runs at the same time as
        // the sign-in and the save below.
        StartedProgram closing({QStringLiteral("--close"), QStringLiteral("12"), QStringLiteral("2026"), QStringLiteral("--force")},
                               officeOptions());

        // A separate data module on station_office's connection, acting as a second workstation
        // beside the close.
        auto module = officeModule();
        QElapsedTimer clock;
        clock.start();
        // The sign-in must resolve to Foreman despite the held locks; the next check bounds the
        // time it takes.
        QCOMPARE(access_codes::signIn(*module, QStringLiteral("brovink")).role, Role::Foreman);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

        // The dataset runs on the module's connection, the same one that just signed in.
        Dataset insert(module->ADO_DB);
        clock.restart();
        // The save may either go through or throw a DbError. Any other outcome fails the QCOMPARE,
        // and any other message fails the QVERIFY.
        try {
            QCOMPARE(records::add(*module, record, insert).outcome, records::Outcome::Saved);
        } catch (const DbError &e) {
            // The error must say another session holds the lock and must name the insider's
            // account.
            QVERIFY2(e.message().contains(QStringLiteral("другой сеанс")) && e.message().contains(Insider),
                     qPrintable(e.message()));
        }
        // Whichever way the save ends, it ends within 15 seconds.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));

        // Waits for the December close to exit and collects its result.
        const ProgramResult closed = closing.finish();
        // Measured from before the start, so it bounds the whole close, including any time spent
        // waiting on the insider's locks.
        QVERIFY2(closeClock.elapsed() < 40000, qPrintable(QString::number(closeClock.elapsed())));
        // A failed close is accepted only if it names the other session and the insider's account.
        if (closed.code != 0)
            QVERIFY2(closed.err.contains(QStringLiteral("другой сеанс")) && closed.err.contains(Insider), qPrintable(closed.err));
        // Released here, before letGo rolls back the holder.
        module.reset();
    }

    // Thirty sessions of the insider sending wrong codes as fast as they may:
    // the administrator at another workstation is let in within seconds, and
    // the insider's account waits.
    void floodOfWrongCodes()
    {
        // Clears tries left by earlier slots so the counts below refer to this flood only.
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        // Thirty threads, each with its own connection, since a QSqlDatabase connection may only
        // be used from the thread that opened it.
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 30; ++i) {
            // The connection name carries the thread index, so the thirty connections never share
            // a name.
            threads.emplace_back(QThread::create([&, i] {
                const QString name = QStringLiteral("flood%1").arg(i);
                {
                    QSqlDatabase c = openAs(db->stationConnectionString(Insider), name);
                    // Sends codes of the form "i-n", e.g. "3-0", "3-1", and so on, until stop is
                    // set.
                    for (int n = 0; !stop; ++n) {
                        // signInWith answers "-" when the account must still wait and nothing was
                        // checked. Any other answer means the server checked the code, so it is
                        // counted.
                        if (signInWith(c, QStringLiteral("%1-%2").arg(i).arg(n), QStringLiteral("ЦЕХ")) != QLatin1String("-"))
                            ++answered;
                        // A short pause between sends keeps each thread asking repeatedly without
                        // a busy loop.
                        QThread::msleep(20);
                    }
                    c.close();
                }
                QSqlDatabase::removeDatabase(name);
            }));
            threads.back()->start();
        }
        // Three seconds of flood before the administrator tries, so the insider's account is
        // already waiting.
        QThread::msleep(3000);
        // The administrator signs in as station_office, whose tries are counted apart from
        // station_test's.
        auto module = officeModule();
        QElapsedTimer clock;
        clock.start();
        // The administrator signs in with the right code through signInWaiting while the flood is
        // running.
        const access_codes::SignIn in = access_codes::signInWaiting(*module, QStringLiteral("0482"));
        // Read at once, before the threads are stopped and joined.
        const qint64 took = clock.elapsed();
        // The threads see stop after their current send and pause; each is then joined with a
        // minute's limit.
        stop = true;
        for (auto &t : threads)
            QVERIFY(t->wait(60000));
        // The right code gives the Administrator role despite the flood on the other account.
        QCOMPARE(in.role, Role::Administrator);
        QVERIFY2(took < 10000, qPrintable(QString::number(took)));
        // The insider's codes: the free ones and a few more, each counted.
        QVERIFY2(answered >= 5 && answered < 10, qPrintable(QString::number(answered)));
        // Every code the server answered left a code_try row, so none was checked without being
        // counted.
        QCOMPARE(superValue(*db, QStringLiteral("select count(*) from accounts_dep.code_try where account = 'station_test'")).toInt(),
                 answered.load());
        // Asked with no time given, the server's rule still puts the insider's next allowed check
        // in the future.
        QVERIFY(superValue(*db, QStringLiteral("select accounts_dep.next_code_check('station_test') > clock_timestamp()")).toBool());
        // Clears the flood's tries so everyAnswerIsCounted starts from zero.
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
    }

    // A code checked inside a transaction that is then rolled back is never
    // answered (else a guesser would learn each code uncounted), and codes
    // of one account sent at the same moment are checked one at a time: with
    // one free try left, one of them is checked.
    void everyAnswerIsCounted()
    {
        // Starts with no tries on record so the counts below are exact.
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
        // A code of the plant's own makes each check take its time (bcrypt).
        superExec(*db, QStringLiteral("insert into accounts_dep.access_code (role, code_hash) "
                                      "values ('warehouse', public.crypt('sklad-1', public.gen_salt('bf', 10)))"));
        {
            // One connection for three steps: a code checked inside a rolled-back transaction, a
            // late answer, and then four wrong codes.
            QSqlDatabase c = openAs(db->stationConnectionString(Insider), QStringLiteral("rolled"));
            // Inside the transaction the right code gives an empty answer, so the rollback cannot
            // have discarded a role it already handed out.
            QVERIFY(c.transaction());
            QCOMPARE(signInWith(c, QStringLiteral("brovink"), QStringLiteral("ЦЕХ")), QString());
            QVERIFY(c.rollback());
            // An answer not taken within a minute is not handed out later.
            QSqlQuery q(c);
            // Asks again outside any transaction and keeps the request id for the answer.
            QVERIFY(q.exec(QStringLiteral("select request from accounts_dep.sign_in_ask('brovink', 'ЦЕХ')")) && q.next());
            const QString request = q.value(0).toString();
            // Ages every try by two minutes, past the one-minute limit on collecting an answer.
            superExec(*db, QStringLiteral("update accounts_dep.code_try set at = at - interval '2 min'"));
            // The answer for that old request comes back as an empty role.
            QVERIFY(q.exec(QStringLiteral("select coalesce(role, '') from accounts_dep.sign_in_answer('%1')").arg(request)) && q.next());
            QCOMPARE(q.value(0).toString(), QString());
            // Exactly one try is on record: the foreman check from the request above. The
            // rolled-back check left none, and the late answer added none.
            QVERIFY(superValue(*db, QStringLiteral("select count(*) = 1 and bool_and(role = 'foreman') from accounts_dep.code_try"))
                        .toBool());
            // The query is released so the loop below reuses the connection freely.
            superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
            q = QSqlQuery();
            // Four wrong codes, "0000" to "0003", are all checked and all wrong, leaving one free
            // try before the account has to wait.
            for (int i = 0; i < 4; ++i)
                QCOMPARE(signInWith(c, QStringLiteral("000%1").arg(i), QStringLiteral("ЦЕХ")), QString());
            c.close();
        }
        // Removed after the scope closes, once no handle to "rolled" remains.
        QSqlDatabase::removeDatabase(QStringLiteral("rolled"));
        // Four tries are on record before the concurrent round starts, the point where one free
        // try remains.
        QCOMPARE(superValue(*db, QStringLiteral("select count(*) from accounts_dep.code_try")).toInt(), 4);

        // Eight sessions send their codes together.
        constexpr int Sessions = 8;
        // Each thread releases ready once connected and then blocks on go; the main thread
        // releases go only after all eight are ready.
        QSemaphore ready;
        QSemaphore go;
        std::atomic<int> checked{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < Sessions; ++i) {
            // The connection name carries the thread index, so the eight connections never share a
            // name.
            threads.emplace_back(QThread::create([&, i] {
                const QString name = QStringLiteral("together%1").arg(i);
                {
                    QSqlDatabase c = openAs(db->stationConnectionString(Insider), name);
                    ready.release();
                    go.acquire();
                    // Codes "10" to "17". A checked wrong code gives an empty answer and a waiting
                    // account gives "-", so only checked codes are counted.
                    if (signInWith(c, QStringLiteral("1%1").arg(i), QStringLiteral("ЦЕХ")) != QLatin1String("-"))
                        ++checked;
                    c.close();
                }
                QSqlDatabase::removeDatabase(name);
            }));
            threads.back()->start();
        }
        // Waits until every session has connected, so none is still opening when the codes go out.
        ready.acquire(Sessions);
        // Releases all eight at once, so their codes reach the server as near together as
        // possible.
        go.release(Sessions);
        for (auto &t : threads)
            QVERIFY(t->wait(60000));
        // Runs before the comparison so a failing QCOMPARE does not leave the warehouse code or
        // the tries for later slots.
        superExec(*db, QStringLiteral("delete from accounts_dep.access_code where role = 'warehouse'; "
                                      "delete from accounts_dep.code_try"));
        // Exactly one of the eight was checked, the one free try; the rest were told to wait.
        QCOMPARE(checked.load(), 1);
    }

    // A right code between guesses resets nothing; and however the guesses
    // are spread over accounts, all 10,000 four-digit codes take a month.
    void guessingStaysSlow()
    {
        // Starts with no tries on record so the answers below follow the rule from a clean state.
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
        {
            QSqlDatabase c = openAs(db->stationConnectionString(Insider), QStringLiteral("guess"));
            QStringList answers;
            // Two wrong codes, the right one, two wrong, the right one, a fifth wrong code, then
            // the right one again.
            for (const char *code : {"1000", "1001", "brovink", "1002", "1003", "brovink", "1004", "brovink"})
                answers.append(signInWith(c, QString::fromLatin1(code), QStringLiteral("ЦЕХ")));
            // The fifth wrong code makes the account wait: the known code
            // after it is not even looked at.
            QCOMPARE(answers, (QStringList{QString(), QString(), QStringLiteral("foreman"), QString(), QString(),
                                           QStringLiteral("foreman"), QString(), QStringLiteral("-")}));
            // Closed inside the scope so removeDatabase below finds no open handle.
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("guess"));
        // Clears this sequence's tries before the simulation writes its own.
        superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
        // The server's own rule, asked at simulated moments: each guess is
        // sent the moment its account may send it.
        for (int accounts : {1, 20}) {
            // Each guess moves the clock at least one second forward, or to the moment
            // next_code_check allows that account, whichever is later. The row is then recorded at
            // that moment. Starting from a fixed simulated time keeps the run independent of the
            // real clock.
            superExec(*db, QStringLiteral(R"(
do $$
declare t timestamptz := '2030-01-01'; acc name;
begin
    for n in 1..10000 loop
        acc := 'guesser' || (n % %1);
        t := greatest(t + interval '1 s', accounts_dep.next_code_check(acc, t));
        insert into accounts_dep.code_try (request, account, at) values (gen_random_uuid(), acc, t);
    end loop;
end $$)")
                                     .arg(accounts));
            // Span from the first to the last simulated guess, in seconds divided by 86,400 to
            // give days.
            const double days = superValue(*db, QStringLiteral("select extract(epoch from max(at) - min(at)) / 86400 "
                                                               "from accounts_dep.code_try where account like 'guesser%'"))
                                    .toDouble();
            // Runs before the check so a failure leaves no simulated tries behind.
            superExec(*db, QStringLiteral("delete from accounts_dep.code_try"));
            // All 10,000 codes must take at least 30 days, both for one account and spread over
            // 20.
            QVERIFY2(days >= 30, qPrintable(QStringLiteral("%1 accounts: %2 days").arg(accounts).arg(days)));
        }
    }

    // The history puts a write down to the workstation's own account,
    // whatever name its session gives.
    void historyNamesTheAccount()
    {
        // The session first sets smena.station to a name of its choice and then writes one shift
        // without changing it; both statements must be accepted.
        const QStringList refusals =
            attempt(db->stationConnectionString(Insider),
                    {QStringLiteral("select set_config('smena.station', 'ОФИС-ГЛАВБУХ', false)"),
                     QStringLiteral("update accounts_dep.smena set kol_vo = kol_vo where id = (select max(id) from accounts_dep.smena)")});
        QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(QLatin1Char('\n'))));
        // The newest history row names the connection's account, not the name set in
        // smena.station.
        QCOMPARE(superValue(*db, QStringLiteral("select station from accounts_dep.change_log order by id desc limit 1")).toString(),
                 Insider);
    }

    // The catalog holds what the README's table says and nothing more: every
    // object of Smena's belongs to the guard, and the workstations' rights
    // are exactly those listed.
    void rightsAsTheReadmeSays()
    {
        // SMENA_SOURCE_DIR is a compile-time path; the README is read from the source tree, not
        // from the build.
        QFile readme(QStringLiteral(SMENA_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // Only the text between the two markers is parsed; from > 0 also requires something before
        // the opening marker.
        const int from = text.indexOf(QStringLiteral("<!-- rights -->"));
        const int to = text.indexOf(QStringLiteral("<!-- /rights -->"));
        QVERIFY(from > 0 && to > from);
        QSet<QString> documented;
        QSet<QString> owners;
        const QRegularExpression name(QStringLiteral("`([a-z_.]+)`"));
        // A row such as "| `a`, `b` | select, insert |" splits into four cells. The names come
        // from cell 1 and the rights from cell 2; lines with fewer cells and separator lines are
        // skipped.
        for (const QString &line : text.mid(from, to - from).split(QLatin1Char('\n'))) {
            const QStringList cells = line.split(QLatin1Char('|'));
            if (cells.size() < 4 || line.contains(QStringLiteral("---")))
                continue;
            const QString rights = cells.at(2).trimmed();
            for (auto m = name.globalMatch(cells.at(1)); m.hasNext();) {
                const QString object = m.next().captured(1);
                // "owner smena_guard" gives "a smena_guard". Otherwise each right is stored per
                // name, giving "a select" and "a insert".
                if (rights.startsWith(QStringLiteral("owner ")))
                    owners.insert(object + QLatin1Char(' ') + rights.mid(6).trimmed());
                else
                    for (const QString &right : rights.split(QStringLiteral(", ")))
                        documented.insert(object + QLatin1Char(' ') + right.trimmed());
            }
        }
        // The SQL returns one text joined by newlines, which is turned into a set of trimmed
        // lines. A NULL result gives an empty set.
        const auto rows = [&](const QString &sql) {
            QSet<QString> out;
            const QStringList lines = superValue(*db, sql).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &l : lines)
                out.insert(l.trimmed());
            return out;
        };
        // Rights on relations held by smena_station or PUBLIC (grantee 0), plus accounts_dep
        // functions smena_station can run. A NULL proacl counts because PostgreSQL's default gives
        // EXECUTE to PUBLIC. accounts_dep names are bare, while other schemas keep their qualified
        // regclass text.
        const QSet<QString> granted = rows(QStringLiteral(R"(
select string_agg(t, E'\n') from (
  select case when c.relnamespace = 'accounts_dep'::regnamespace then c.relname::text else c.oid::regclass::text end
         || ' ' || lower(a.privilege_type) as t
    from pg_class c, aclexplode(c.relacl) a
   where a.grantee in ('smena_station'::regrole, 0)
     and c.relnamespace in ('accounts_dep'::regnamespace, 'cmn_contractor'::regnamespace, 'cmn_classifier'::regnamespace,
                            'cmn_gds_and_srv'::regnamespace, 'adm_role'::regnamespace, 'hrms_staffpos'::regnamespace,
                            'cmn_department'::regnamespace)
  union all
  select p.proname || ' execute' from pg_proc p
   where p.pronamespace = 'accounts_dep'::regnamespace
     and (p.proacl is null
          or exists (select 1 from aclexplode(p.proacl) a where a.grantee in ('smena_station'::regrole, 0)))) x)"));
        // The owner of every accounts_dep relation except indexes, and of every function, with
        // superusers shown as 'superuser'. DISTINCT folds overloaded functions into one line.
        const QSet<QString> found = rows(QStringLiteral(R"(
select string_agg(distinct t, E'\n') from (
  select c.relname || ' ' || case when r.rolsuper then 'superuser' else r.rolname end as t
    from pg_class c join pg_roles r on r.oid = c.relowner
   where c.relnamespace = 'accounts_dep'::regnamespace and c.relkind <> 'i'
  union all
  select p.proname || ' ' || case when r.rolsuper then 'superuser' else r.rolname end
    from pg_proc p join pg_roles r on r.oid = p.proowner where p.pronamespace = 'accounts_dep'::regnamespace) x)"));
        // One line for "everything else": the guard.
        QSet<QString> ownersFound;
        // Objects owned by the guard are covered by the README's single catch-all line, so only
        // the other owners are compared one by one.
        for (const QString &o : found)
            if (!o.endsWith(QStringLiteral(" smena_guard")))
                ownersFound.insert(o);
        QSet<QString> ownersListed;
        // The catch-all line is checked separately below and kept out of the per-object
        // comparison.
        for (const QString &o : owners)
            if (!o.startsWith(QStringLiteral("accounts_dep ")))
                ownersListed.insert(o);
        // Every object not owned by the guard is listed with its owner, and nothing more.
        QCOMPARE(ownersFound, ownersListed);
        // The README must still carry the line saying the guard owns everything else.
        QVERIFY(owners.contains(QStringLiteral("accounts_dep smena_guard")));
        // Two one-way differences instead of one equality, so a failure prints exactly which
        // rights are extra and which are missing.
        QCOMPARE(granted - documented, QSet<QString>());
        QCOMPARE(documented - granted, QSet<QString>());
        // The workstation's account owns nothing, creates nowhere, is a
        // member of smena_station alone, and logs in.
        QCOMPARE(superValue(*db, QStringLiteral(R"(
select (select count(*) from pg_class where relowner in ('station_test'::regrole, 'smena_station'::regrole))
     + (select count(*) from pg_proc where proowner in ('station_test'::regrole, 'smena_station'::regrole))
     + (select count(*) from pg_namespace where nspowner in ('station_test'::regrole, 'smena_station'::regrole))
     + (select count(*) from pg_database where datdba in ('station_test'::regrole, 'smena_station'::regrole))
     + (select count(*) from pg_namespace where has_schema_privilege('station_test', oid, 'create')
           and nspname not like 'pg_temp%' and nspname not like 'pg_toast_temp%')
     + (select count(*) from pg_database where has_database_privilege('station_test', oid, 'create')))"))
                     .toInt(),
                 0);
        // The only role station_test belongs to is smena_station.
        QCOMPARE(superValue(*db, QStringLiteral("select string_agg(roleid::regrole::text, ',') from pg_auth_members "
                                                "where member = 'station_test'::regrole"))
                     .toString(),
                 QStringLiteral("smena_station"));
        // Neither group role can log in, so they can only be reached through membership.
        QCOMPARE(superValue(*db, QStringLiteral("select count(*) from pg_roles where rolname in ('smena_guard', 'smena_station') "
                                                "and rolcanlogin"))
                     .toInt(),
                 0);
    }

    // After all of it the administrator still signs in and closes.
    void administratorStillCloses()
    {
        // Closes October from the command line as the administrator's workstation.
        const ProgramResult closed =
            office({QStringLiteral("--close"), QStringLiteral("10"), QStringLiteral("2026"), QStringLiteral("--force")});
        QVERIFY2(closed.code == 0, qPrintable(closed.err));
        // The guard still reports itself installed after every attempt made above.
        QVERIFY(queryValue(*db, QStringLiteral("select accounts_dep.guard_installed()")).toBool());
        // November and October. September's close was refused, and every December close was undone
        // by its scope guard.
        QCOMPARE(superValue(*db, QStringLiteral("select count(*) from accounts_dep.closed_month")).toInt(), 2);
    }
};

// Expands to a main that builds TestInsider and runs its private slots in order.
QTEST_MAIN(TestInsider)
#include "tst_insider.moc"
