// Month-end from the command line: the program itself, run without a display.
#include "TestSupport.h"

#include "app/Platform.h"

#include "app/BuildStamp.h"
#include "journal/ShiftJournal.h"
#include "reports/ExcelWriter.h"

#include <QAction>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

// Runs the built program as a child process, once for each command-line mode, and judges it only
// by its exit code, standard output, standard error, the files it leaves and the database state
// afterwards. Here exit 0 means done, 1 means a month that differs from its records, and 2 means
// any refused call or failure.
class TestHeadless : public QObject
{
    Q_OBJECT

    static RunOptions options()
    {
        // Every run starts from these same options. Tests that need more copy them and add to
        // them, as the file-size and debug cases do.
        RunOptions o;
        // Nothing to show on: the modes must not need a display.
        o.display = false;
        // Without it Qt warns in English at every start that draws, as on a
        // machine nobody logged in to; a user must not read that.
        o.environment = {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("SMENA_DEBUG")};
        return o;
    }
    // Most tests use this shorthand. The disk-full export case builds its own RunOptions instead,
    // so that it runs through a shell launcher.
    static ProgramResult smena(const QStringList &args) { return runProgram(args, options()); }

private slots:
    // Check must only read, and rebuild must repair exactly what check reports. One wrong cell
    // gives exit 1 from check and one change from rebuild, and check exits 0 afterwards.
    void checkAndRebuildAMonth()
    {
        TestDatabase db;
        // The current month is used, so the default database must hold shift rows for it. The
        // update below and its count of 1 rely on that.
        const QString m = QString::number(QDate::currentDate().month());
        const QString y = QString::number(QDate::currentDate().year());
        // The database name and its socket directory go last on every call, after the mode and its
        // arguments. The refusal rows show that a mode placed after them is rejected.
        const QStringList where = {db.name(), db.socket()};

        ProgramResult r = smena(QStringList{QStringLiteral("--check"), m, y} + where);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("совпадает с записями")), qPrintable(r.out + r.err));

        // Sets day 1 of the lowest-id row with smena above zero to 99. Check must then print that
        // day with the stored 99 and the value it derives, and exit 1.
        execSql(db, QStringLiteral("update accounts_dep.h_tabel set d1 = 99 where id = (select min(id) from accounts_dep.h_tabel "
                                   "where smena>0 and month=%1 and year=%2)").arg(m, y));
        r = smena(QStringList{QStringLiteral("--check"), m, y} + where);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(QStringLiteral("день 1: 99 → ")), qPrintable(r.out));
        // Checking changed nothing.
        QCOMPARE(queryValue(db, QStringLiteral("select count(*) from accounts_dep.h_tabel where d1=99")).toInt(), 1);

        // Rebuild rewrites the month from the records and reports how many cells it changed. With
        // one cell set wrong, it reports 1.
        r = smena(QStringList{QStringLiteral("--rebuild"), m, y} + where);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("изменений: 1")), qPrintable(r.out));
        QCOMPARE(smena(QStringList{QStringLiteral("--check"), m, y} + where).code, 0);
    }

    // A database the upgrade of this release never ran on: each mode says
    // which script the administrator runs, exits 2 and neither writes nor
    // stamps anything.
    void databaseNotUpgraded_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("release"); // what an older upgrade recorded; never upgraded when empty
        const QString m = QStringLiteral("11");
        const QString y = QStringLiteral("2026");
        // FILE is replaced below with a path in the row's temporary folder, so the export row can
        // check that no file appears.
        QTest::newRow("--rebuild") << QStringList{QStringLiteral("--rebuild"), m, y} << QString();
        QTest::newRow("--close") << QStringList{QStringLiteral("--close"), m, y} << QString();
        QTest::newRow("--history") << QStringList{QStringLiteral("--history"), m, y} << QString();
        QTest::newRow("--export") << QStringList{QStringLiteral("--export"), QStringLiteral("payroll"), m, y, QStringLiteral("FILE")}
                                  << QString();
        // Here the database has the objects and a version row, but both report the release given
        // in the second column. The program must then treat the upgrade as one made by an older
        // release.
        QTest::newRow("--rebuild after an older release's upgrade") << QStringList{QStringLiteral("--rebuild"), m, y}
                                                                    << QStringLiteral("20261213, 0");
    }
    void databaseNotUpgraded()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, release);
        // An empty release selects the older plant's content as loaded. Otherwise the demo content
        // is used and made to look upgraded by an earlier release.
        TestDatabase db(release.isEmpty() ? TestDatabase::Content::OlderPlant : TestDatabase::Content::Demo);
        if (!release.isEmpty()) {
            // This needs the superuser. The function is replaced so that it returns the given
            // pair, and a matching row goes into the version table, so the two sources agree.
            superExec(db, QStringLiteral("create or replace function accounts_dep.objects_release(out d integer, out t integer) "
                                         "language sql stable as $$ select %1 $$").arg(release));
            execSql(db, QStringLiteral("insert into accounts_dep.ver (d, t) values (%1)").arg(release));
        }
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("зп.xlsx"));
        args.replaceInStrings(QStringLiteral("FILE"), file);
        // Builds a fingerprint of everything a mode could write: each version row with its xmin,
        // and an md5 over every h_tabel row with its xmin in id order. Since xmin changes on any
        // update, even a rewrite that leaves the values equal changes the fingerprint.
        const QString state = QStringLiteral(
            "select (select string_agg(xmin || ':' || d || '/' || t, ',') from accounts_dep.ver) || ' '"
            " || (select md5(string_agg(xmin || ':' || h::text, ',' order by h.id)) from accounts_dep.h_tabel h)");
        const QString before = queryValue(db, state).toString();
        QVERIFY(!before.isEmpty());
        qputenv("SMENA_ACCESS_CODE", "0482"); // the built-in administrator's code, for --close
        const ProgramResult r = smena(args + QStringList{db.name(), db.socket()});
        // The variable is removed right after the run, so later runs in this process do not carry
        // it.
        qunsetenv("SMENA_ACCESS_CODE");
        QCOMPARE(r.code, 2);
        // A guarded database is upgraded by its superuser.
        const QString says = release.isEmpty()
                                 ? QStringLiteral("База данных не обновлена до версии этой программы. Администратор должен один "
                                                  "раз выполнить: psql -h %1 -U sys -d %2 -f /usr/share/smena/db/upgrade.sql\n")
                                       .arg(db.socket(), db.name())
                                 : QStringLiteral("База данных не обновлена до версии этой программы. Администратор базы данных "
                                                  "должен один раз выполнить от имени суперпользователя: psql -h %1 -U postgres "
                                                  "-d %2 -f /usr/share/smena/db/guard.sql\n")
                                       .arg(db.socket(), db.name());
        // The message must name this database's socket and name inside the psql command. The
        // never-upgraded case points to the upgrade script run as sys, and the older-release case
        // points to the guard script run as postgres.
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // The fingerprint matches the one taken before the run, so no version stamp was written
        // and no h_tabel row was touched.
        QCOMPARE(queryValue(db, state).toString(), before);
        // The export row must not create its file either, not even an empty one.
        QVERIFY(!QFileInfo::exists(file));
    }

    // A save that commits while the check or the rebuild waits for it is in
    // both of their readings: not a difference, not a change.
    void saveCommittingMeanwhile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("says");
        QTest::newRow("--check") << "--check" << "совпадает с записями";
        QTest::newRow("--rebuild") << "--rebuild" << "изменений нет";
    }
    void saveCommittingMeanwhile()
    {
        QFETCH(QString, mode);
        QFETCH(QString, says);
        // The database is not static here, unlike in the export tests, so the row saved for one
        // mode never reaches the other mode's run.
        TestDatabase db;
        // Another station saves a record of May 2019 and its cell, and has
        // not committed yet.
        QSqlDatabase station = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("station_") + db.name());
        // This connection uses the same connection string as the test database and plays the part
        // of another station. Its open transaction holds the new rows uncommitted.
        station.setDatabaseName(db.connectionString());
        QVERIFY(station.open());
        QVERIFY(station.transaction());
        QSqlQuery save(station);
        // Adds a record for worker and item 101 with the lowest operation of that item. Together
        // with the h_tabel row below, which holds 8 in day 6, it forms a month whose cells match
        // its records once both rows are committed.
        QVERIFY(save.exec(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                                         "time, vvod, ok, prize) values (101, 101, (select min(id) from accounts_dep.oper where "
                                         "i_id=101), 2, 1, 0, '06.05.2019', 1, 0, 8, '06.05.2019', 'no', 0)")));
        QVERIFY(save.exec(QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, d6) values (1, 101, 5, 2019, 8)")));

        // The program is started but not waited on, so the test can watch it block and then commit
        // the save while it waits.
        StartedProgram p({mode, QStringLiteral("5"), QStringLiteral("2019"), db.name(), db.socket()}, options());
        // The month waits for the save; then the save commits.
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms for an ungranted lock in this database, which shows that the mode is
        // blocked on the uncommitted rows. Polling stops early if the program exits or 30 s pass.
        while (queryValue(db, QStringLiteral("select count(*) from pg_locks l join pg_database d on d.oid=l.database "
                                             "where not l.granted and d.datname=current_database()")).toInt() == 0
               && p.running() && waited.elapsed() < 30000)
            QTest::qWait(20);
        // If the program finished before any lock wait was seen, it read the month without waiting
        // for the save, and the test fails.
        QVERIFY2(p.running(), "the mode did not wait for the save");
        // The commit releases the waiting mode, which must then read both new rows together.
        QVERIFY(station.commit());
        const ProgramResult r = p.finish();
        // Check must report a match and rebuild must report no changes. Reading only the record or
        // only the cell would show a difference.
        QVERIFY2(r.code == 0 && r.out.contains(says), qPrintable(r.out + r.err));
        // The rebuild row must leave the committed cell holding 8.
        QCOMPARE(queryValue(db, QStringLiteral("select d6 from accounts_dep.h_tabel where w_id=101 and month=5 and year=2019")).toInt(), 8);
        // The query is released before its connection closes.
        save = QSqlQuery();
        station.close();
    }

    // Each view's workbook from the command line is the one its "Excel"
    // writes; a bad call or an unwritable file leaves no file.
    void exportWritesTheViewsWorkbook_data()
    {
        // Each row names a command-line view, the journal's menu action for it and the object name
        // of the window that action shows.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        const struct { const char *view, *item, *window; } rows[] = {
            {"piecework", "N9", "Form27"},         {"household", "N20", "Form27"},      {"average", "N18", "Form27"},
            {"general", "N17", "Form27"},          {"payroll", "N23", "Form30"},        {"household-groups", "N22", "Form31"},
            {"average-groups", "N19", "Form31"},   {"shifts", "N13", "Form19"},
        };
        // The view name also serves as the row's name.
        for (const auto &r : rows)
            QTest::newRow(r.view) << QString::fromLatin1(r.view) << QString::fromLatin1(r.item) << QString::fromLatin1(r.window);
    }
    void exportWritesTheViewsWorkbook()
    {
        QFETCH(QString, view);
        QFETCH(QString, item);
        QFETCH(QString, window);
        // Static, so all eight rows share one database and it is built only once.
        static TestDatabase db;
        QTemporaryDir folder;
        // Workbooks saved from the window go into this row's temporary folder, which is removed
        // with the row.
        ExcelWriter::setExportFolder(folder.path());
        ExcelWriter::setHandOver(false);
        const QDate today = QDate::currentDate();
        QJsonArray fromWindow;
        {
            // Signs in with the same administrator code the other modes use.
            SignedIn program(db, QStringLiteral("0482"));
            auto *shown = program.journal->findChild<QDialog *>(window);
            // The callback runs when the window appears after the menu action. It presses the
            // window's Button2 and reads the rows of the last file the shared writer saved.
            program.dialogs.whenShown(shown, [&] {
                click(shown->findChild<QPushButton *>(QStringLiteral("Button2")));
                fromWindow = workbookRows(sharedExcelWriter().savedFiles().last());
            });
            // Triggering the action is what shows the window, so the callback must be registered
            // before this line.
            program.journal->findChild<QAction *>(item)->trigger();
        }
        // Requiring more than two rows keeps the comparison below from passing between two
        // near-empty workbooks.
        QVERIFY(fromWindow.size() > 2);
        const QString file = folder.filePath(view + QStringLiteral(".xlsx"));
        // Exports the same view for the current month to a named file. On success the program must
        // print that file's path.
        const ProgramResult r = smena({QStringLiteral("--export"), view, QString::number(today.month()), QString::number(today.year()),
                                file, db.name(), db.socket()});
        QVERIFY2(r.code == 0 && r.out.contains(file), qPrintable(r.out + r.err));
        // The command-line workbook must match the window's workbook row for row.
        QCOMPARE(workbookRows(file), fromWindow);

        // Refusals leave nothing behind.
        const QString nowhere = folder.filePath(QStringLiteral("нет/") + view + QStringLiteral(".xlsx"));
        // Month 13 with no database is refused as a usage error before any file is made. The new
        // name file + "x" lets the test check that nothing was created.
        const ProgramResult bad = smena({QStringLiteral("--export"), view, QStringLiteral("13"), QString::number(today.year()), file + "x"});
        QCOMPARE(bad.code, 2);
        QVERIFY(bad.err.contains(QStringLiteral("Использование")));
        // A path inside a folder that does not exist cannot be opened, so the call must exit 2
        // with the write failure.
        const ProgramResult unwritable = smena({QStringLiteral("--export"), view, QString::number(today.month()),
                                         QString::number(today.year()), nowhere, db.name(), db.socket()});
        QCOMPARE(unwritable.code, 2);
        QVERIFY2(unwritable.err.contains(QStringLiteral("Не удалось записать файл")), qPrintable(unwritable.err));
        QVERIFY(!QFileInfo::exists(nowhere) && !QFileInfo::exists(file + "x"));
    }

    // A file that cannot be written whole: a full device, or a disk that fills
    // up midway (a file size limit stands in for it). The call fails with the
    // reason in Russian and nothing before it; a file that stood at that name
    // stays as it was, and nothing half-written is left beside it.
    void failedWriteKeepsTheFileBefore_data()
    {
        const QDate today = QDate::currentDate();
        // These calls lack their target file. The test appends the file path, then the database
        // and its socket.
        const QStringList report = {QStringLiteral("--report"), QStringLiteral("workers-detail"), QStringLiteral("01.11.2026"),
                                    QStringLiteral("01.01.2027")};
        const QStringList payroll = {QStringLiteral("--export"), QStringLiteral("payroll"), QString::number(today.month()),
                                     QString::number(today.year())};
        QTest::addColumn<QStringList>("call");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("cause");
        // /dev/full accepts the open but fails every write for lack of space, so the failure comes
        // at the first write.
        QTest::newRow("report to a full device") << report << "/dev/full" << "на диске нет места";
        QTest::newRow("export to a full device") << payroll << "/dev/full" << "на диске нет места";
        // A real file with a size limit below: writing starts, then fails when the output passes
        // the limit partway through.
        QTest::newRow("report, disk full midway") << report << "март.pdf" << "файл больше";
        QTest::newRow("export, disk full midway") << payroll << "зп-март.xlsx" << "файл больше";
    }
    void failedWriteKeepsTheFileBefore()
    {
#ifdef _WIN32
        // The test is skipped on Windows before the data is fetched.
        QSKIP("Windows has neither /dev/full nor a file size limit for a child process");
#endif
        QFETCH(QStringList, call);
        QFETCH(QString, target);
        QFETCH(QString, cause);
        // Static, as in the export test, so all four rows share one database.
        static TestDatabase db;
        QTemporaryDir folder;
        // A path under /dev is used as given. Any other target is placed in the row's temporary
        // folder.
        const bool device = target.startsWith(QLatin1String("/dev/"));
        const QString file = device ? target : folder.filePath(target);
        const QByteArray before = "the good file written last month";
        RunOptions limited = options();
        // Only a real file gets earlier content to keep and a 4096-byte limit. Both outputs are
        // well above that limit, so both fail partway.
        if (!device) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write(before) == before.size());
            old.close();
            // The report is about 140 KiB, the workbook about 8 KiB.
            limited.inChild = [] { limitFileSize(4096); };
        }
        // The device rows pass plain options, because the limit is set only for real files.
        const ProgramResult r = runProgram(call + QStringList{file, db.name(), db.socket()}, limited);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        // Standard error must begin with the write failure, naming the file and its cause, with
        // nothing printed before it.
        QVERIFY2(r.err.startsWith(QStringLiteral("Не удалось записать файл %1: %2").arg(file, cause)), qPrintable(r.err));
        // A device has no earlier content to compare.
        if (device)
            return;
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), before);
        // Only the target remains in the folder, hidden entries included, so no temporary or
        // partial file was left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{target});
    }

    // The toolkit's own English lines are there for a developer who asks.
    void toolkitLinesOnlyWithDebug()
    {
#ifdef _WIN32
        QSKIP("a windowed program's Qt messages go to the Windows debugger, never to its console");
#endif
        QTemporaryDir folder;
        // A server directory that does not exist makes the connection fail, so both runs exit 2
        // with the same Russian message.
        const QStringList call = {QStringLiteral("--report"), QStringLiteral("workers"), QStringLiteral("01.11.2026"),
                                  QStringLiteral("01.12.2026"), folder.filePath(QStringLiteral("x.pdf")),
                                  QStringLiteral("kedr_erp"), QStringLiteral("/nonexistent")};
        const QString lost = QStringLiteral("Нет связи с сервером базы данных");
        // Without debug, the message must be the very first text on standard error, with no
        // toolkit line before it.
        const ProgramResult user = smena(call);
        QCOMPARE(user.code, 2);
        QVERIFY2(user.err.startsWith(lost), qPrintable(user.err));
        // The same call, with SMENA_DEBUG=1 added to the usual environment list.
        RunOptions debug = options();
        debug.environment.append(QStringLiteral("SMENA_DEBUG=1"));
        const ProgramResult developer = runProgram(call, debug);
        QCOMPARE(developer.code, 2);
        // With debug on, a QStandardPaths line from the toolkit appears along with the message.
        QVERIFY2(developer.err.contains(QStringLiteral("QStandardPaths:")) && developer.err.contains(lost),
                 qPrintable(developer.err));
    }

    // An export that fails leaves the workbook that stood at its path before
    // as it was, byte for byte: whether the server refuses the month before
    // anything is written, or the disk takes no more while the new workbook
    // is written.
    void failedExportKeepsTheWorkbookThere_data()
    {
        // The server case fails before anything is written. The disk case fails while the workbook
        // is being written.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("says");
        QTest::newRow("the server refuses") << "server" << "сервер базы данных отказал";
        QTest::newRow("the disk takes no more") << "disk" << "Не удалось записать файл";
    }
    void failedExportKeepsTheWorkbookThere()
    {
        QFETCH(QString, failure);
        QFETCH(QString, says);
        TestDatabase db;
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("зп.xlsx"));
        const QStringList args = {QStringLiteral("--export"), QStringLiteral("payroll"), QString::number(QDate::currentDate().month()),
                                  QString::number(QDate::currentDate().year()), file, db.name(), db.socket()};
        // Last month's workbook under the name, written by an export.
        QCOMPARE(smena(args).code, 0);
        // Keeps the good workbook's bytes to compare after the failing run.
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        const QByteArray before = old.readAll();
        old.close();
        // Proves the first export wrote a real workbook rather than a stub.
        QVERIFY(before.size() > 1000);

        ProgramResult r;
        if (failure == QLatin1String("server")) {
            // Renaming the table as superuser makes the server refuse the export's query.
            superExec(db, QStringLiteral("alter table accounts_dep.h_tabel rename to h_tabel_gone"));
            r = smena(args);
        } else {
#ifdef _WIN32
            QSKIP("Windows has no file size limit for a child process");
#endif
            // Files of this process may grow to 512 bytes, less than any workbook.
            RunOptions limited;
            limited.display = false;
            // The shell ignores SIGXFSZ, so an oversized write fails with an error instead of
            // killing the process. It sets the file size limit to one block, then execs the
            // program. Under sh -c the program path arrives as $0 and its arguments as $@.
            limited.launcher = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"")};
            r = runProgram(args, limited);
        }
        // Either way the call exits 2 with its cause, and the old workbook stays at the path with
        // identical bytes.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY2(QFileInfo::exists(file), "the old workbook is gone");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.readAll() == before);
    }

    // --kind comes after the database and its socket. Only the mode itself must come first.
    void reportToPdf()
    {
        TestDatabase db;
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("март.pdf"));
        const ProgramResult r = smena({QStringLiteral("--report"), QStringLiteral("workers-detail"), QStringLiteral("01.11.2026"),
                                QStringLiteral("01.01.2027"), pdf, db.name(), db.socket(), QStringLiteral("--kind"),
                                QStringLiteral("finished")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Детальный отчет по рабочим")), qPrintable(r.out + r.err));
        // The PDF's text must carry the title with the requested period and one of the report's
        // summary labels.
        const QString body = pdfText(pdf, false);
        QVERIFY2(body.contains(QStringLiteral("Детальный отчет по рабочим за период с 01.11.2026 по 01.01.2027")), qPrintable(body.left(300)));
        QVERIFY(body.contains(QStringLiteral("Цена ср. сд. за 1 ч.:")));
    }

    // Each row must exit 2 with the given text and print nothing on standard output. The checks
    // are in refusesWhatItCannotDo.
    void refusesWhatItCannotDo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("month 13") << QStringList{QStringLiteral("--check"), QStringLiteral("13"), QStringLiteral("2026")}
                                  << QStringLiteral("Использование");
        QTest::newRow("no year") << QStringList{QStringLiteral("--rebuild"), QStringLiteral("3")} << QStringLiteral("Использование");
        QTest::newRow("unknown report") << QStringList{QStringLiteral("--report"), QStringLiteral("salary"), QStringLiteral("01.03.2024"),
                                                       QStringLiteral("01.04.2024"), QStringLiteral("x.pdf")}
                                        << QStringLiteral("Использование");
        QTest::newRow("no server") << QStringList{QStringLiteral("--check"), QStringLiteral("3"), QStringLiteral("2026"),
                                                  QStringLiteral("kedr_erp"), QStringLiteral("/nonexistent")}
                                   << QStringLiteral("Нет связи с сервером базы данных");
        // A semicolon in the database name could add a key to the ODBC connection string, so such
        // names are refused outright.
        QTest::newRow("a database name adding to the connection string")
            << QStringList{QStringLiteral("--rebuild"), QStringLiteral("12"), QStringLiteral("2026"), QStringLiteral("x;DATABASE=t4"),
                           QStringLiteral("/tmp")}
            << QStringLiteral("не могут содержать «;», «{» или «}»");
        // The database and the server must be given together on the command line.
        QTest::newRow("a database without its server")
            << QStringList{QStringLiteral("--check"), QStringLiteral("3"), QStringLiteral("2026"), QStringLiteral("kedr_erp")}
            << QStringLiteral("Укажите и базу данных, и сервер");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << QStringLiteral("Неизвестный параметр --frobnicate");
        QTest::newRow("unknown option, one dash") << QStringList{QStringLiteral("-frobnicate")}
                                                  << QStringLiteral("Неизвестный параметр -frobnicate");
        // A mode is accepted only as the first argument.
        QTest::newRow("a mode after the database")
            << QStringList{QStringLiteral("kedr_erp"), QStringLiteral("/tmp"), QStringLiteral("--check"), QStringLiteral("3"),
                           QStringLiteral("2026")}
            << QStringLiteral("Параметр --check ставится первым");
        // --force is refused by both check and reopen.
        QTest::newRow("--force to --check") << QStringList{QStringLiteral("--check"), QStringLiteral("3"), QStringLiteral("2026"),
                                                           QStringLiteral("--force")}
                                            << QStringLiteral("Параметр --force не подходит к --check");
        QTest::newRow("--force to --reopen") << QStringList{QStringLiteral("--reopen"), QStringLiteral("3"), QStringLiteral("2026"),
                                                            QStringLiteral("--force")}
                                             << QStringLiteral("Параметр --force не подходит к --reopen");
        QTest::newRow("--kind to --export") << QStringList{QStringLiteral("--export"), QStringLiteral("payroll"), QStringLiteral("3"),
                                                           QStringLiteral("2026"), QStringLiteral("x.xlsx"), QStringLiteral("--kind"),
                                                           QStringLiteral("all")}
                                            << QStringLiteral("Параметр --kind не подходит к --export");
        // The TO date must be strictly later than the FROM date. Reversed dates and a period of no
        // days are both refused, and each refusal echoes both dates.
        QTest::newRow("report dates reversed")
            << QStringList{QStringLiteral("--report"), QStringLiteral("workers"), QStringLiteral("01.12.2026"),
                           QStringLiteral("01.11.2026"), QStringLiteral("x.pdf")}
            << QStringLiteral("Дата ПО (01.11.2026) должна быть позже даты С (01.12.2026)");
        QTest::newRow("report of no day")
            << QStringList{QStringLiteral("--report"), QStringLiteral("workers"), QStringLiteral("01.11.2026"),
                           QStringLiteral("01.11.2026"), QStringLiteral("x.pdf")}
            << QStringLiteral("Дата ПО (01.11.2026) должна быть позже даты С (01.11.2026)");
    }

    // Help goes to standard output with exit 0 and must mention --export and the debug switch.
    void helpInRussian()
    {
        const ProgramResult r = smena({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Использование:")) && r.out.contains(QStringLiteral("--export"))
                     && r.out.contains(QStringLiteral("SMENA_DEBUG=1")),
                 qPrintable(r.out));
    }

    // The workstation's file, when the command line names no server: a wrong
    // line is named with its file and line (exit 2); quoted values lose their
    // quotes and the file's port is the one the driver is given.
    void workstationFile()
    {
        TestDatabase db;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("smena.conf"));
        // Rewrites the whole file each time. A failed QVERIFY in here returns only from the
        // lambda.
        const auto write = [&](const QString &text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        };
        // Points the program at this file, and the guard removes the variable on any exit from the
        // test, failed checks included.
        qputenv("SMENA_CONFIG", path.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("SMENA_CONFIG"); });
        const QStringList check = {QStringLiteral("--check"), QString::number(QDate::currentDate().month()),
                                   QString::number(QDate::currentDate().year())};

        write(QStringLiteral("database = %1\nsrever = %2\n").arg(db.name(), db.socket()));
        ProgramResult r = smena(check);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err.trimmed(), QStringLiteral("Ошибка в файле %1, строка 2: неизвестный параметр «srever». "
                                                 "Допустимы: database, server, port, reports, user, password.").arg(path));
        QVERIFY(r.out.isEmpty());

        // Double and single quotes are both stripped, and port 5432 is accepted.
        write(QStringLiteral("database = \"%1\"\nserver = '%2'\nport = 5432\n").arg(db.name(), db.socket()));
        r = smena(check);
        QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("совпадает с записями")), qPrintable(r.out + r.err));

        // With a port nobody listens on, the error names the socket directory, port 5433, the
        // database, and the file line the server came from. The driver's detail then names the
        // socket file for that port.
        write(QStringLiteral("database = %1\nserver = %2\nport = 5433\n").arg(db.name(), db.socket()));
        r = smena(check);
        QCOMPARE(r.code, 2);
        // Where it tried, the file's line naming the server, and the driver's reason.
        QVERIFY2(r.err.startsWith(QStringLiteral("Нет связи с сервером базы данных. Сервер «%1», порт 5433, база данных «%2» "
                                                 "(из файла %3, строка 2).").arg(db.socket(), db.name(), path))
                     && r.err.contains(QStringLiteral("Подробности: ")) && r.err.contains(QStringLiteral(".s.PGSQL.5433")),
                 qPrintable(r.err));
    }

    // The release and its build stamp; the usage names the workstation's file.
    void versionAndTheFileInTheUsage()
    {
        ProgramResult r = smena({QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        // The expected line is built from the release macros through parseBuildStamp, so it
        // matches the program's stamp exactly.
        const BuildStamp stamp = parseBuildStamp(QStringLiteral(SMENA_RELEASE_DATE), QStringLiteral(SMENA_RELEASE_TIME));
        QCOMPARE(r.out, QStringLiteral("Смена %1, сборка %2.%3\n").arg(QStringLiteral(SMENA_VERSION)).arg(stamp.date).arg(stamp.time));
        r = smena({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        // The usage must name the platform's default workstation file and the --version call.
        QVERIFY2(r.out.contains(QStringLiteral("файл ") + platform::defaultConfigFile()) && r.out.contains(QStringLiteral("smena --version")),
                 qPrintable(r.out));
    }

    void refusesWhatItCannotDo()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        // Runs each row's arguments alone, with the standard options.
        const ProgramResult r = smena(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // x.pdf and x.xlsx are relative paths, checked in the working directory: a refused call
        // must not create them.
        QVERIFY(!QFileInfo::exists(QStringLiteral("x.pdf")) && !QFileInfo::exists(QStringLiteral("x.xlsx")));
    }
};

// Supplies main for this test class. The moc include provides the meta-object code its slots need.
QTEST_MAIN(TestHeadless)
#include "tst_headless.moc"
