// Nothing lost or counted twice: workstations writing the same workers and days
// at once, the server stopped in the middle of a save, deletes that take
// records with them, and the repair of a database written without locks.
#include "TestSupport.h"

#include "Workload.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Transaction.h"
#include "journal/HoursUpkeep.h"
#include "journal/RecordStore.h"
#include "reference/ProductList.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

// Every sample record and checked cell uses this date. It is 30 November, so cell() reads column
// d30, and the change action's Day.addDays(1) lands on 1 December, which falls in another month's
// h_tabel row.
const QDate Day(2026, 11, 30);

// The stations' shared fixture on a database of its own.
struct LoadDatabase
{
    // db is declared before module, so it is built first: the module's initializer needs it. The
    // workload fixture is laid down only after the module is connected.
    explicit LoadDatabase(TestDatabase::Server server = TestDatabase::Server::Main)
        : db(TestDatabase::Content::Schema, server), module(connectedDataModule(db))
    {
        workload::createFixture(*module);
    }
    // Packs this database's name and socket with the station count, the operations per station and
    // the task, as the input for workload::runStations.
    workload::Run run(int stations, int operations, workload::Task task) const
    {
        workload::Run r;
        r.database = db.name();
        r.socket = db.socket();
        r.stations = stations;
        r.operations = operations;
        r.task = task;
        return r;
    }
    // Members are destroyed in reverse order, so module, and its connection, goes before this
    // database does.
    TestDatabase db;
    std::unique_ptr<TDataModule6> module;
};

// Everything the writers touch, as one fingerprint.
QString state(const TestDatabase &db)
{
    // Concatenates one md5 per table, each taken over all rows as text sorted by that text, so the
    // order rows lie on disk does not change the fingerprint. An empty table gives null from
    // string_agg and md5, and coalesce turns that into ''.
    QString all;
    for (const char *table : {"smena", "h_tabel", "person_temp"})
        all += queryValue(db, QStringLiteral("select coalesce(md5(string_agg(t::text, '|' order by t::text)), '') "
                                             "from accounts_dep.%1 t").arg(QLatin1String(table)))
                   .toString();
    return all;
}

// Builds a record from the lowest person id, the lowest oper id below 7777 and that oper's own
// item. It has price 3, quantity 10, shift 1 and the given hours, all on Day.
records::Record sampleRecord(TDataModule6 &module, int hours)
{
    records::Record r;
    r.workerId = int(module.lookUp(QStringLiteral("select min(id) as v from accounts_dep.person"), QStringLiteral("v")).toLongLong());
    r.operId = int(module.lookUp(QStringLiteral("select min(o.id) as v from accounts_dep.oper o where o.id<7777"), QStringLiteral("v")).toLongLong());
    r.itemId = int(module.lookUp(QStringLiteral("select i_id as v from accounts_dep.oper where id=%1").arg(r.operId), QStringLiteral("v")).toLongLong());
    r.price = QStringLiteral("3");
    r.quantity = 10;
    r.hours = hours;
    r.shift = 1;
    r.day = Day;
    return r;
}

} // namespace

// Each slot builds its own database, so no test depends on what another one left behind.
class TestIntegrity : public QObject
{
    Q_OBJECT

    QVariant cell(const TestDatabase &db, qint64 worker, const QDate &day, int shift = 1)
    {
        // h_tabel holds one row per worker, shift and month, with one column per day. The day
        // number picks the column: Day reads d30 from the row for month 11, year 2026.
        return queryValue(db, QStringLiteral("select d%1 from accounts_dep.h_tabel where w_id=%2 and smena=%3 and month=%4 and year=%5")
                                  .arg(day.day()).arg(worker).arg(shift).arg(day.month()).arg(day.year()));
    }

    // Cuts the fault server right after the first statement that begins with
    // prefix; with restart it comes back at once, before the next statement.
    static void cutAfter(Connection &connection, const QString &prefix, bool restart)
    {
        // The lambda captures by value, so the flag is shared through a pointer. This makes the
        // cut fire only once, even though the hook keeps seeing every later statement.
        auto fired = std::make_shared<bool>(false);
        connection.setAfterStatementHook([=](const QString &text) {
            // Leading blanks and case are ignored, so the prefix "insert into accounts_dep.SMENA"
            // also matches a lowercase statement.
            if (*fired || !text.trimmed().startsWith(prefix, Qt::CaseInsensitive))
                return;
            *fired = true;
            // The hook runs after the matching statement has executed but before the client sends
            // the next one. The action is therefore left half done on the server.
            stopFaultServer();
            if (restart)
                startFaultServer();
        });
    }

private slots:
    // Writers queue instead of deadlocking: a deadlock the server breaks is
    // retried by the client unseen, so the server's own count is read.
    void stationsAtOnceLoseAndDoubleNothing()
    {
        // Four stations each run 150 mixed operations against the same fixture.
        LoadDatabase load;
        // Constructed before the stations start and read only after runStations returns, so the
        // count covers the whole run.
        const ServerDeadlocks deadlocks(load.db);
        const workload::Counts counts = workload::runStations(load.run(4, 150, workload::Task::Mixed));
        QCOMPARE(deadlocks.count(), 0);
        // Read through the test's own module after every station has finished. line() gives the
        // explanation when sound() is false.
        const workload::Integrity integrity = workload::check(*load.module);
        QVERIFY2(integrity.sound(), qPrintable(integrity.line()));
        // They did meet: some saves found the key taken by another station.
        QVERIFY2(counts.duplicates > 0 && counts.added > 0 && counts.removed > 0 && counts.shares > 0,
                 qPrintable(counts.line()));
        // Guards against a run that stored nothing and so would pass the soundness check
        // trivially.
        QVERIFY(integrity.recordHours > 0);
    }

    // Eight stations each try one identical save. Exactly one must win and the other seven must
    // report a duplicate: 1 + 7 = 8 stations.
    void sameRecordAtOnceIsStoredOnce()
    {
        LoadDatabase load;
        const ServerDeadlocks deadlocks(load.db);
        const workload::Counts counts = workload::runStations(load.run(8, 1, workload::Task::SameRecord));
        QCOMPARE(deadlocks.count(), 0);
        QCOMPARE(counts.added, 1);
        QCOMPARE(counts.duplicates, 7);
        // One smena row and one h_tabel row prove that the losing stations left nothing behind,
        // not even an empty timesheet row.
        QCOMPARE(queryValue(load.db, QStringLiteral("select count(*) from accounts_dep.smena")).toInt(), 1);
        const qint64 worker = queryValue(load.db, QStringLiteral("select w_id from accounts_dep.smena")).toLongLong();
        QCOMPARE(cell(load.db, worker, Day).toInt(), 8);
        QCOMPARE(queryValue(load.db, QStringLiteral("select count(*) from accounts_dep.h_tabel")).toInt(), 1);
    }

    // Each key kind is inserted twice, and the second insert must throw. The shift key is worker,
    // shift, month and year; the fatigue key adds i_type, i_night and id_nom.
    void databaseRefusesASecondRowForAKey()
    {
        LoadDatabase load;
        const qint64 worker = queryValue(load.db, QStringLiteral("select min(id) from accounts_dep.person")).toLongLong();
        const qint64 group = queryValue(load.db, QStringLiteral("select min(id) from cmn_classifier.item where id<>7777")).toLongLong();
        // Shift rows carry smena 2 and no i_type.
        const QString shiftRow = QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, d1) values(2, %1, 3, 2026, 8)").arg(worker);
        // Fatigue rows carry no smena column here and are keyed by type, night flag and group
        // instead.
        const QString fatigueRow = QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, i_night, month, year, d1, id_nom) "
                                                  "values(7777, %1, 0, 3, 2026, 8, %2)").arg(worker).arg(group);
        // After the loop, the fatigue row is inserted once more with i_night 1. It must succeed,
        // because the night flag is part of the key.
        for (const QString &row : {shiftRow, fatigueRow}) {
            execSql(load.db, row);
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, execSql(load.db, row));
        }
        // Night work is a key of its own.
        execSql(load.db, QString(fatigueRow).replace(QStringLiteral(", 0, 3, 2026"), QStringLiteral(", 1, 3, 2026")));
    }

    // Household works and average piecework keep their rows the same way.
    void fatigueCellsFollowTheirLines()
    {
        LoadDatabase load;
        TDataModule6 &module = *load.module;
        const qint64 worker = queryValue(load.db, QStringLiteral("select min(id) from accounts_dep.person")).toLongLong();
        const qint64 group = queryValue(load.db, QStringLiteral("select min(id) from cmn_classifier.item where id<>7777")).toLongLong();
        // Carries the same worker, 7777, night flag 1, group and day as the inserted fatigue
        // lines, so recompute targets the h_tabel row those lines feed.
        const hours::FatigueCell night{worker, 7777, 1, group, Day};
        // In one transaction the rows of the cell are locked first, then a fatigue line is
        // written, then the cell is recomputed from all its lines. The lock comes before the
        // write, so writers of the same cell queue behind each other.
        const auto addLine = [&](int hours) {
            db::transaction(*module.ADO_DB, [&] {
                hours::lockRows(module, {night});
                module.SQL_exec->execute(QStringLiteral("INSERT INTO accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, "
                                                        "i_smena, cnt, price, i_holiday, i_night)VALUES(%1, 7777 ,%2, '30.11.2026', "
                                                        "11, 2026, 1, %3, 120, 0, 1)").arg(group).arg(worker).arg(hours));
                hours::recompute(module, {night});
            });
        };
        const auto nightCell = [&] {
            return queryValue(load.db, QStringLiteral("select d30 from accounts_dep.h_tabel where smena=0 and w_id=%1 and i_type=7777 "
                                                      "and i_night=1 and id_nom=%2 and month=11 and year=2026").arg(worker).arg(group));
        };
        // Two lines of 8 and 3 hours on the 30th sum to 11 in d30.
        addLine(8);
        addLine(3);
        QCOMPARE(nightCell().toInt(), 11);
        // Deleting every fatigue line and recomputing under the same lock must remove the row
        // entirely rather than leave it with zero.
        db::transaction(*module.ADO_DB, [&] {
            hours::lockRows(module, {night});
            module.SQL_exec->execute(QStringLiteral("delete from accounts_dep.fatigue"));
            hours::recompute(module, {night});
        });
        // With no row left, the query yields an invalid value, and h_tabel is empty.
        QVERIFY(!nightCell().isValid());
        QCOMPARE(queryValue(load.db, QStringLiteral("select count(*) from accounts_dep.h_tabel")).toInt(), 0);
    }

    // The server goes away between two statements of an action: afterwards
    // the database is exactly as before, the next action reconnects and works.
    void serverStoppedInTheMiddle_data()
    {
        // Each row pairs an action with the statement prefix after which the server is cut.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("add, after the record") << "add" << "insert into accounts_dep.SMENA";
        // For add, the h_tabel insert comes after the smena insert, so this cut falls later in the
        // same save.
        QTest::newRow("add, after locking the row") << "add" << "insert into accounts_dep.h_tabel";
        QTest::newRow("change to another day, after the record") << "change" << "update accounts_dep.SMENA";
        QTest::newRow("delete, after the record") << "delete" << "delete from accounts_dep.smena";
        QTest::newRow("brigade, after the first share") << "brigade" << "insert into accounts_dep.SMENA";
    }

    // Runs on the fault server, which the hook can stop and start.
    void serverStoppedInTheMiddle()
    {
        QFETCH(QString, action);
        QFETCH(QString, prefix);
        LoadDatabase load(TestDatabase::Server::Fault);
        TDataModule6 &module = *load.module;
        Dataset insert(module.ADO_DB);
        Command command(module.ADO_DB);
        records::Record r = sampleRecord(module, 8);
        // A record of 5 hours to change, delete or share.
        const int id = records::add(module, r, insert).id;
        // A brigade list row tied to the stored record and its worker, which the brigade action
        // refers to by id.
        const int listRow = int(module.lookUp(QStringLiteral("insert into accounts_dep.person_temp(id_smena, id_person, f_count, f_time) "
                                                             "values(%1, %2, 2.5, 3) returning id as v").arg(id).arg(r.workerId),
                                              QStringLiteral("v")).toLongLong());
        // The same lambda runs twice: once under the cut and once after the hook is cleared.
        const auto act = [&] {
            records::Record next = r;
            if (action == QLatin1String("add")) {
                // The colour makes the new record differ from r, so the second run is not refused
                // as a duplicate of the stored one.
                next.colour = 5;
                records::add(module, next, insert);
            } else if (action == QLatin1String("change")) {
                next.day = Day.addDays(1);
                records::change(module, id, next, command);
            } else if (action == QLatin1String("delete")) {
                records::remove(module, QStringLiteral("delete from accounts_dep.smena where id=%1").arg(id));
            } else {
                records::addBrigadeShares(module, {{r.workerId, QStringLiteral("7.5"), QStringLiteral("3"), listRow}}, r.itemId, r.day,
                                          r.shift, 0, command);
            }
        };
        // Taken before the hook is installed and before the action runs.
        const QString before = state(load.db);

        // Without restart, the server stays down until startFaultServer below, so the action
        // cannot reconnect on its own.
        cutAfter(*module.ADO_DB, prefix, false);
        try {
            act();
            QFAIL("the action went through without its server");
        } catch (const ConnectionLost &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Нет связи с сервером базы данных")), qPrintable(e.message()));
            QVERIFY(!e.detail().isEmpty());
        }
        startFaultServer();
        // An equal fingerprint proves the statements already executed were rolled back, not kept.
        QCOMPARE(state(load.db), before);

        // The next action finds a new connection by itself.
        module.ADO_DB->setAfterStatementHook({});
        // The same action now runs to completion on a fresh connection and changes the
        // fingerprint.
        act();
        QVERIFY(state(load.db) != before);
        const workload::Integrity integrity = workload::check(module);
        QVERIFY2(integrity.sound(), qPrintable(integrity.line()));
    }

    // With restart, the server is back before the next statement, so the whole save is repeated
    // once on a new connection.
    void serverRestartedInTheMiddleIsRetriedOnce()
    {
        LoadDatabase load(TestDatabase::Server::Fault);
        TDataModule6 &module = *load.module;
        Dataset insert(module.ADO_DB);
        const records::Record r = sampleRecord(module, 6);
        // Nothing of the first attempt was kept, so the save runs again on a
        // new connection and the user never hears of it.
        cutAfter(*module.ADO_DB, QStringLiteral("insert into accounts_dep.SMENA"), true);
        // Saved, one smena row and 6 hours in the cell show the retry neither lost the record nor
        // stored it twice.
        QCOMPARE(records::add(module, r, insert).outcome, records::Outcome::Saved);
        QCOMPARE(queryValue(load.db, QStringLiteral("select count(*) from accounts_dep.smena")).toInt(), 1);
        QCOMPARE(cell(load.db, r.workerId, Day).toInt(), 6);
    }

    void serverRestartedWhileIdle()
    {
        LoadDatabase load(TestDatabase::Server::Fault);
        TDataModule6 &module = *load.module;
        // Set before the server bounces below.
        module.ADO_DB->setIdleCheckMs(0);
        // The server restarts while no statement is running, so the module's open connection is
        // stale.
        stopFaultServer();
        startFaultServer();
        // A single statement outside a transaction and a read both just work.
        module.SQL_exec->execute(QStringLiteral("update accounts_dep.person set s_staffpos_hl='Мастер' where fio like 'Нагрузка%'"));
        // The count of 4 depends on the fixture's workers, all of whose names start with the
        // prefix the update matches.
        QCOMPARE(module.lookUp(QStringLiteral("select count(*) as v from accounts_dep.person where s_staffpos_hl='Мастер'"),
                               QStringLiteral("v")).toInt(), 4);
    }

    void productDeleteTakesItsHours()
    {
        TestDatabase db;
        SignedIn program(db, QStringLiteral("0482"));
        // Picks the product with the most records, leaving out those with o_id 7779.
        const qint64 product = queryValue(db, QStringLiteral("select i_id from accounts_dep.smena where o_id<>7779 "
                                                             "group by i_id order by count(*) desc limit 1")).toLongLong();
        // The timesheet total is read before the deletion so the exact drop can be checked.
        const qint64 hoursBefore = workload::check(*DataModule6).timesheetHours;
        const qint64 productHours = queryValue(db, QStringLiteral("select sum(time) from accounts_dep.smena where i_id=%1").arg(product)).toLongLong();
        QVERIFY(productHours > 0);
        // Prices: yes; records and product: yes.
        program.dialogs.answers = {dialogs::Answer::Yes, dialogs::Answer::Yes};
        DataModule6->Izdel->open();
        QVERIFY(DataModule6->Izdel->locate(QStringLiteral("id"), product));
        Form3->deleteProduct();
        QCOMPARE(queryValue(db, QStringLiteral("select count(*) from cmn_gds_and_srv.gds_and_srv where id=%1").arg(product)).toInt(), 0);
        const workload::Integrity integrity = workload::check(*DataModule6);
        QVERIFY2(integrity.sound(), qPrintable(integrity.line()));
        // The total must fall by exactly the product's recorded time. For example, 500 hours
        // before and 40 on the product must leave 460.
        QCOMPARE(integrity.timesheetHours, hoursBefore - productHours);
    }

    void refusedProductDeleteKeepsItsRecords()
    {
        TestDatabase db;
        SignedIn program(db, QStringLiteral("0482"));
        // Same product choice as the test above.
        const qint64 product = queryValue(db, QStringLiteral("select i_id from accounts_dep.smena where o_id<>7779 "
                                                             "group by i_id order by count(*) desc limit 1")).toLongLong();
        const QString before = state(db);
        // Prices: no, so the product cannot go; records and product: yes.
        program.dialogs.answers = {dialogs::Answer::No, dialogs::Answer::Yes};
        DataModule6->Izdel->open();
        QVERIFY(DataModule6->Izdel->locate(QStringLiteral("id"), product));
        // The refusal dialog must be the last text shown.
        dialogs::guarded([] { Form3->deleteProduct(); });
        QVERIFY(program.dialogs.texts().last().contains(QStringLiteral("используется в расценках")));
        // An unchanged fingerprint shows that the "yes" to the second question removed nothing.
        QCOMPARE(state(db), before);
    }

    void workerGoesWithTheirTimesheetRows()
    {
        TestDatabase db;
        // Worker 9001 exists only for this test, with a single timesheet row on the 3rd.
        execSql(db, QStringLiteral("insert into accounts_dep.person (id, fio) values (9001, 'Уволенный')"));
        execSql(db, QStringLiteral("insert into accounts_dep.h_tabel (smena, w_id, month, year, d3) values (1, 9001, 3, 2026, 8)"));
        // The delete succeeds even though a timesheet row refers to the worker, and that row must
        // be gone afterwards.
        execSql(db, QStringLiteral("delete from accounts_dep.person where id=9001"));
        QCOMPARE(queryValue(db, QStringLiteral("select count(*) from accounts_dep.h_tabel where w_id=9001")).toInt(), 0);
    }

    // A database written by clients without locks: keys held twice are made
    // anew from their records, rows of missing workers go, and the keys are
    // enforced from then on.
    void upgradeScriptRepairsAnOldDatabase()
    {
        // A plant's database before the guard: the stations' account upgrades it.
        TestDatabase db(TestDatabase::Content::Unguarded);
        // Dropping both unique indexes and the worker foreign key lets duplicate and orphan rows
        // be written, as lockless clients could.
        execSql(db, QStringLiteral("drop index accounts_dep.h_tabel_shift_key; drop index accounts_dep.h_tabel_fatigue_key; "
                                   "alter table accounts_dep.h_tabel drop constraint h_tabel_worker_fk"));
        // The key of an existing shift row, joined with commas and split below into worker, shift,
        // month and year.
        const QString key = queryValue(db, QStringLiteral("select w_id || ',' || smena || ',' || month || ',' || year "
                                                          "from accounts_dep.h_tabel where smena>0 limit 1")).toString();
        const QStringList k = key.split(QLatin1Char(','));
        // A second row for that key, with 99 in d1 and d2, which the repair must not keep as its
        // own row.
        execSql(db, QStringLiteral("insert into accounts_dep.h_tabel (w_id, smena, month, year, d1, d2) values (%1, %2, %3, %4, 99, 99)")
                        .arg(k[0], k[1], k[2], k[3]));
        // The same is done for a fatigue row, whose key has six parts.
        const QString fatigue = queryValue(db, QStringLiteral("select w_id || ',' || i_type || ',' || i_night || ',' || month || ',' "
                                                              "|| year || ',' || id_nom from accounts_dep.h_tabel where smena=0 limit 1")).toString();
        const QStringList f = fatigue.split(QLatin1Char(','));
        execSql(db, QStringLiteral("insert into accounts_dep.h_tabel (w_id, i_type, i_night, month, year, id_nom, d5) "
                                   "values (%1, %2, %3, %4, %5, %6, 77)").arg(f[0], f[1], f[2], f[3], f[4], f[5]));
        // Worker 987654 has no person row. Only the dropped foreign key lets this orphan in.
        execSql(db, QStringLiteral("insert into accounts_dep.h_tabel (w_id, smena, month, year, d1) values (987654, 1, 1, 2026, 8)"));

        // Runs the upgrade script over the test socket. -X skips any psqlrc, and ON_ERROR_STOP
        // makes psql stop and exit nonzero at the first failing statement.
        const HostResult psql = runHost(QStringLiteral("psql"),
                                        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                         QStringLiteral("-h"), db.socket(), QStringLiteral("-p"), QStringLiteral("5432"),
                                         QStringLiteral("-U"), QStringLiteral("sys"), QStringLiteral("-d"), db.name(),
                                         QStringLiteral("-f"), QStringLiteral(SMENA_SOURCE_DIR "/db/upgrade.sql")},
                                        {}, {QStringLiteral("PGPASSWORD=wobtlax")});
        // On failure the message shows psql's own output and errors.
        QVERIFY2(psql.code == 0, (psql.out + psql.err).constData());

        // The module is connected only after the upgrade, so it sees the repaired schema.
        auto module = connectedDataModule(db);
        const workload::Integrity integrity = workload::check(*module);
        QVERIFY2(integrity.sound(), qPrintable(integrity.line()));
        // The fatigue key holds one row again, made from its lines.
        QCOMPARE(queryValue(db, QStringLiteral("select count(*) from accounts_dep.h_tabel where smena=0 and w_id=%1 and i_type=%2 "
                                               "and i_night=%3 and month=%4 and year=%5 and id_nom=%6")
                                    .arg(f[0], f[1], f[2], f[3], f[4], f[5])).toInt(), 1);
        // The orphan row of the missing worker was removed.
        QCOMPARE(queryValue(db, QStringLiteral("select count(*) from accounts_dep.h_tabel where w_id=987654")).toInt(), 0);
        // A duplicate of the shift key is refused again, which shows the unique index is back.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 execSql(db, QStringLiteral("insert into accounts_dep.h_tabel (w_id, smena, month, year) values (%1, %2, %3, %4)")
                                                 .arg(k[0], k[1], k[2], k[3])));
    }
};

// The station check comes first, so a station process never builds the application or runs the
// tests.
int main(int argc, char *argv[])
{
    // The stations of the concurrency tests are processes of this program.
    if (workload::isStationCall(argc, argv))
        return workload::stationMain(argc, argv);
    QApplication app(argc, argv);
    TestIntegrity test;
    // Sets the source directory that QTest uses to find test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_integrity.moc"
