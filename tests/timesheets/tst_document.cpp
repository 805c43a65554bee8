// A closed month as a document: its views, workbooks and reports read as on the
// day it was closed whatever happens to the reference data later, writers
// with an older snapshot or a whole-table wipe cannot change it, and two
// workers of one name stay two rows.
#include "TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

// Drives the smena program as a separate process against one TestDatabase. initTestCase closes the
// previous month and records every export and report; the later slots change data underneath and
// compare the output with that record. The slots depend on declaration order, because changes made
// by the earlier rows stay in the database.
class TestDocument : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // Holds the exported workbooks and PDFs. Each view or report always writes to the same file
    // name, so every run overwrites the one before it.
    QTemporaryDir files;
    // The demo's full month: the one before today's.
    QDate first;
    // The output of everything() taken right after the close in initTestCase.
    // closedMonthReadsAsClosed compares each of its rows against this record, and
    // reopenedMonthIsLiveAgain checks that the output has moved away from it.
    QMap<QString, QString> asClosed;

    // Runs the program without display and with a fixed access code in its environment. The
    // database arguments are appended after the caller's own, minus their first element.
    ProgramResult smena(const QStringList &args) const
    {
        RunOptions options;
        options.display = false;
        options.environment = {QStringLiteral("SMENA_ACCESS_CODE=0482")};
        return runProgram(args + db->arguments().mid(1), options);
    }
    static QStringList monthArgs(const char *mode, const QDate &month)
    {
        return {QLatin1String(mode), QString::number(month.month()), QString::number(month.year())};
    }
    // Returns the sheet rows as indented JSON, so firstDifference can compare them line by line.
    // On a nonzero exit it returns "failed: " plus stderr instead, which initTestCase rejects by
    // that prefix.
    QString workbook(const QString &view, const QDate &month) const
    {
        const QString file = files.filePath(view + QStringLiteral(".xlsx"));
        // Removing the old file first stops a failed export from leaving last run's workbook
        // behind as if it were fresh.
        QFile::remove(file);
        const ProgramResult r = smena(QStringList{QStringLiteral("--export"), view, QString::number(month.month()),
                                           QString::number(month.year()), file});
        if (r.code != 0)
            return QStringLiteral("failed: ") + r.err;
        return QString::fromUtf8(QJsonDocument(workbookRows(file)).toJson(QJsonDocument::Indented));
    }
    // Every view's workbook and every summary report's text of the month.
    QMap<QString, QString> everything() const
    {
        QMap<QString, QString> all;
        // Eight views, each exported for the month in `first`.
        for (const char *view : {"piecework", "household", "average", "general", "payroll", "household-groups",
                                 "average-groups", "shifts"})
            all.insert(QLatin1String(view), workbook(QLatin1String(view), first));
        for (const char *report : {"workers", "products", "workers-detail", "products-detail"}) {
            const QString pdf = files.filePath(QLatin1String(report) + QStringLiteral(".pdf"));
            // The report period runs from the first of the month to the first of the next. A
            // failed report stores its stderr, so any comparison of it then fails visibly.
            const ProgramResult r = smena({QStringLiteral("--report"), QLatin1String(report), first.toString("dd.MM.yyyy"),
                                    first.addMonths(1).toString("dd.MM.yyyy"), pdf});
            all.insert(QLatin1String(report), r.code == 0 ? pdfText(pdf, true) : r.err);
        }
        return all;
    }
    // The first difference, for a message a reader can act on.
    static QString firstDifference(const QMap<QString, QString> &was, const QMap<QString, QString> &now)
    {
        // Only keys of `was` are walked. A key missing from `now` compares against an empty
        // string.
        for (auto it = was.cbegin(); it != was.cend(); ++it) {
            if (now.value(it.key()) == it.value())
                continue;
            const QStringList a = it.value().split('\n'), b = now.value(it.key()).split('\n');
            for (int i = 0; i < qMax(a.size(), b.size()); ++i)
                if (a.value(i) != b.value(i))
                    return it.key() + QStringLiteral(", line %1: «%2» → «%3»").arg(i + 1).arg(a.value(i).simplified(), b.value(i).simplified());
        }
        // Empty means every key of `was` read the same in `now`.
        return {};
    }
    // A connection of its own, as another station or psql would hold one.
    QSqlDatabase station(const QString &name) const
    {
        // Reusing a name replaces the earlier connection of that name. Both station tests use
        // "station", and cleanupTestCase removes it.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        c.setDatabaseName(db->connectionString());
        return c;
    }
    QVariant value(const QString &text) const { return queryValue(*db, text); }

private slots:
    void initTestCase()
    {
        QVERIFY(files.isValid());
        db = std::make_unique<TestDatabase>();
        const QDate today = QDate::currentDate();
        // The first day of the previous month. addMonths crosses the year, so a run in January
        // gives December 1 of the year before.
        first = QDate(today.year(), today.month(), 1).addMonths(-1);
        // The month is rebuilt before it is closed, so the close freezes computed rows rather than
        // an empty month.
        const ProgramResult rebuilt = smena(monthArgs("--rebuild", first));
        QVERIFY2(rebuilt.code == 0, qPrintable(rebuilt.err));
        const ProgramResult closed = smena(monthArgs("--close", first) << QStringLiteral("--force"));
        QVERIFY2(closed.code == 0, qPrintable(closed.err));
        asClosed = everything();
        // Each baseline must have more than five lines and no failure text. A near-empty baseline
        // would let the later comparisons pass without proving anything.
        for (auto it = asClosed.cbegin(); it != asClosed.cend(); ++it)
            QVERIFY2(it.value().count('\n') > 5 && !it.value().startsWith(QStringLiteral("failed")),
                     qPrintable(it.key() + ": " + it.value()));
    }
    void cleanupTestCase()
    {
        QSqlDatabase::removeDatabase(QStringLiteral("station"));
        // The TestDatabase is destroyed only after its named ODBC connection has been removed.
        db.reset();
    }

    // One row per isolation level, so the refusal is checked under each snapshot rule.
    void olderSnapshotCannotWriteAfterTheClose_data()
    {
        QTest::addColumn<QString>("isolation");
        QTest::newRow("repeatable read") << QStringLiteral("repeatable read");
        QTest::newRow("serializable") << QStringLiteral("serializable");
        QTest::newRow("read committed") << QStringLiteral("read committed");
    }
    // A station begins, reads, and only then writes into a month that another
    // closed meanwhile: the write is refused and nothing changes.
    void olderSnapshotCannotWriteAfterTheClose()
    {
        QFETCH(QString, isolation);
        // A month apart from `first`, so closing and reopening it here leaves the baseline month
        // closed.
        const QDate day(2031, 3, 12);
        // The final check expects kol_vo to still hold 10, the value the row has before the
        // refused update.
        const int id = insertRecord(*db, 104, day, 8);
        QSqlDatabase c = station(QStringLiteral("station"));
        QVERIFY(c.open());
        QVERIFY(c.transaction());
        QSqlQuery q(c);
        // The level must be set before the first query of the transaction, and the count query
        // then takes the snapshot. Both happen before the close below.
        QVERIFY(q.exec(QStringLiteral("set transaction isolation level ") + isolation));
        QVERIFY(q.exec(QStringLiteral("select count(*) from accounts_dep.closed_month")));
        // Confirms the level took effect, so each data row really runs under its own level.
        QVERIFY(q.exec(QStringLiteral("show transaction_isolation")) && q.next());
        QCOMPARE(q.value(0).toString(), isolation);
        // The close runs in another process while this transaction is still open on its older
        // snapshot.
        const ProgramResult closed = smena(monthArgs("--close", day) << QStringLiteral("--force"));
        QVERIFY2(closed.code == 0, qPrintable(closed.err));
        // The result is kept rather than verified at once, so the rollback and close below always
        // run.
        const bool wrote = q.exec(QStringLiteral("update accounts_dep.smena set kol_vo=kol_vo+100 where id=%1").arg(id));
        const QString said = q.lastError().text();
        c.rollback();
        c.close();
        QVERIFY2(!wrote, "a write with a snapshot older than the close went through");
        // Either wording is accepted, since the refusal can come in two forms.
        QVERIFY2(said.contains(QStringLiteral("Месяц закрыт для изменений")) || said.contains(QStringLiteral("месяц закрыли")),
                 qPrintable(said));
        QCOMPARE(value(QStringLiteral("select kol_vo from accounts_dep.smena where id=%1").arg(id)).toInt(), 10);
        // Reopening and deleting the row leaves the next data row to start from the same state.
        QCOMPARE(smena(monthArgs("--reopen", day) << QStringLiteral("--reason") << QStringLiteral("проверка")).code, 0);
        execSql(*db, QStringLiteral("delete from accounts_dep.smena where id=%1").arg(id));
    }

    // TRUNCATE passes the row guards by: refused while a month is closed.
    void wholeTablesCannotBeWiped()
    {
        QSqlDatabase c = station(QStringLiteral("station"));
        QVERIFY(c.open());
        // Joins the four row counts with '/', read through the test's own connection rather than
        // the station.
        const auto counts = [&] {
            return value(QStringLiteral("select (select count(*) from accounts_dep.smena)||'/'||(select count(*) from accounts_dep.fatigue)"
                                        "||'/'||(select count(*) from accounts_dep.h_tabel)||'/'||(select count(*) from accounts_dep.person_temp)"))
                .toString();
        };
        const QString before = counts();
        // smena is truncated with cascade. The others are truncated alone.
        for (const char *table : {"accounts_dep.smena cascade", "accounts_dep.fatigue", "accounts_dep.h_tabel", "accounts_dep.person_temp"}) {
            QSqlQuery q(c);
            QVERIFY2(!q.exec(QStringLiteral("truncate ") + QLatin1String(table)), table);
            // The workstations have no right to it; anyone else is told why by the guard.
            const QString why = q.lastError().text();
            QVERIFY2(why.contains(QStringLiteral("целиком не очищается")) || why.contains(QStringLiteral("permission denied")),
                     qPrintable(why));
        }
        c.close();
        // No table lost rows, whichever of the two refusals stopped it.
        QCOMPARE(counts(), before);
    }

    // Two workers of one name: two rows wherever a month lists workers.
    void namesakesStayTwoRows()
    {
        const QDate day(2031, 7, 8);
        // A new person with the name that worker 103 is given below.
        const int twin = value(QStringLiteral("insert into accounts_dep.person (fio, s_staffpos_hl) values ('Иванов А.А.', 'Маляр') returning id")).toInt();
        insertRecord(*db, 103, day, 8);
        insertRecord(*db, twin, day, 6);
        // 103 is renamed in both person tables, so the names match wherever a view takes them
        // from.
        execSql(*db, QStringLiteral("update accounts_dep.person set fio='Иванов А.А.' where id=103"));
        execSql(*db, QStringLiteral("update cmn_contractor.person set s_caption='Иванов А.А.' where id=103"));
        // Rebuilt so the views include both records.
        QCOMPARE(smena(monthArgs("--rebuild", day)).code, 0);
        // The expected rows are already sorted. piecework only has its count checked.
        const struct { const char *view; int nameColumn; QStringList rows; } views[] = {
            {"payroll", 1, {QStringLiteral("Иванов А.А.|25|20.83"), QStringLiteral("Иванов А.А.|25|20.83")}},
            {"shifts", 0, {QStringLiteral("Иванов А.А.|6"), QStringLiteral("Иванов А.А.|8")}},
            {"piecework", 0, {}},
        };
        for (const auto &v : views) {
            const QString file = files.filePath(QStringLiteral("twins.xlsx"));
            QFile::remove(file);
            const ProgramResult r = smena({QStringLiteral("--export"), QLatin1String(v.view), QString::number(day.month()),
                                    QString::number(day.year()), file});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QStringList named;
            for (const QJsonValue &row : workbookRows(file)) {
                const QJsonArray cells = row.toArray();
                if (cells.at(v.nameColumn).toString().trimmed() != QStringLiteral("Иванов А.А."))
                    continue;
                // Rows are keyed by name, plus the payroll columns 2 and 3 or the shifts column 8.
                // This keeps the two namesakes distinguishable.
                QStringList shown{cells.at(v.nameColumn).toString().trimmed()};
                if (QLatin1String(v.view) == QLatin1String("payroll"))
                    shown << cells.at(2).toVariant().toString() << cells.at(3).toVariant().toString();
                else if (QLatin1String(v.view) == QLatin1String("shifts"))
                    shown << cells.at(8).toVariant().toString();
                named.append(shown.join('|'));
            }
            // Sorting makes the result independent of row order in the workbook; "…|6" sorts
            // before "…|8".
            named.sort();
            // Exactly two, so the namesakes were neither merged nor duplicated.
            QVERIFY2(named.size() == 2, qPrintable(QLatin1String(v.view) + ": " + named.join(", ")));
            if (!v.rows.isEmpty())
                QCOMPARE(named, v.rows);
        }
    }

    // Each change is made as any station or psql could make it, on top of the
    // ones before; the closed month must not move at any of them.
    void closedMonthReadsAsClosed_data()
    {
        QTest::addColumn<QString>("change");
        // The i_id values of smena records that fall inside the closed month.
        const QString used = QStringLiteral("(select i_id from accounts_dep.smena where data>='%1' and data<'%2')")
                                 .arg(first.toString("dd.MM.yyyy"), first.addMonths(1).toString("dd.MM.yyyy"));
        // Moves each used product to a different level-2 group. id 7777 is left out on both sides.
        QTest::newRow("product's group") << QStringLiteral(
            "update cmn_gds_and_srv.gds_and_srv g set id_class_item=(select min(i.id) from cmn_classifier.item i "
            "where i.id_level=2 and i.id<>g.id_class_item and i.id<>7777) where g.id in %1 and g.id<7777").arg(used);
        QTest::newRow("product's mark") << QStringLiteral("update cmn_gds_and_srv.gds_and_srv set s_caption=s_caption||' нов.' where id<7777");
        QTest::newRow("group's name") << QStringLiteral("update cmn_classifier.item set s_caption=s_caption||' (2)'");
        QTest::newRow("operation's kind") << QStringLiteral(
            "update accounts_dep.oper o set vid=(select min(v.id) from accounts_dep.vid_oper v where v.id<>o.vid) where o.id<7777");
        QTest::newRow("operation's product kind") << QStringLiteral("update accounts_dep.oper set naimen=1-naimen where id<7777");
        QTest::newRow("kind's name") << QStringLiteral("update accounts_dep.vid_oper set vid=vid||' (2)'");
        QTest::newRow("worker's name") << QStringLiteral("update accounts_dep.person set fio=fio||' мл.'");
        QTest::newRow("worker's name in the ERP") << QStringLiteral("update cmn_contractor.person set s_caption='Новое Имя '||id");
        QTest::newRow("worker's department") << QStringLiteral("update accounts_dep.person set s_staffpos_hl='Грузчик'");
        QTest::newRow("worker deleted") << QStringLiteral("delete from cmn_contractor.person where id in (101, 102)");
        // Two statements joined by "; ", the exact separator the test slot splits on.
        QTest::newRow("price") << QStringLiteral("update accounts_dep.norm set price=price*2; update accounts_dep.oper set cena_new=cena_new*2");
        QTest::newRow("norm") << QStringLiteral("update accounts_dep.norm set norma=norma+5, prize=prize+1");
    }
    void closedMonthReadsAsClosed()
    {
        QFETCH(QString, change);
        // The change stays in the database after the row, so each row adds to all the earlier
        // ones.
        for (const QString &statement : change.split(QStringLiteral("; ")))
            execSql(*db, statement);
        const QString difference = firstDifference(asClosed, everything());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    // Reopened, the month reads the reference data of today; closed again, it
    // keeps that.
    void reopenedMonthIsLiveAgain()
    {
        // Reopening must let the output follow the changes that the earlier rows made to the
        // reference data.
        const ProgramResult reopened = smena(monthArgs("--reopen", first) << QStringLiteral("--reason") << QStringLiteral("справочники поправлены"));
        QVERIFY2(reopened.code == 0, qPrintable(reopened.err));
        const QMap<QString, QString> live = everything();
        QVERIFY(!firstDifference(asClosed, live).isEmpty());
        // " (2)" was appended to group and kind names by the earlier rows of
        // closedMonthReadsAsClosed.
        QVERIFY(live.value(QStringLiteral("payroll")).contains(QStringLiteral(" (2)")));
        QCOMPARE(smena(monthArgs("--close", first) << QStringLiteral("--force")).code, 0);
        // A further change is made after the second close.
        execSql(*db, QStringLiteral("update accounts_dep.person set fio=fio||' ещё'"));
        // Compared with `live`, the state at the second close, not with the first baseline.
        const QString difference = firstDifference(live, everything());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

// Generates main, which runs the private slots in their declared order.
QTEST_MAIN(TestDocument)
#include "tst_document.moc"
