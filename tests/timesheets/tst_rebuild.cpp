// The month rebuilds on random months: the fast path gives exactly the rows of
// the reference sequence, each kind keeps to its own rows, and a failure
// leaves the month as it was.
#include "TestSupport.h"

#include "Workload.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/Transaction.h"
#include "timesheets/MonthRebuild.h"

#include <QtTest>

using namespace testsupport;

namespace {

// Every row of the timesheet, whatever its month, keyed and with its cells.
QStringList allRows(const TestDatabase &db)
{
    // One string per row, with fields joined by '|' and rows ordered by their key. smena comes
    // first, so the rows with smena 0 begin with "0|", which the filters in the tests rely on.
    return queryValue(db, QStringLiteral("select string_agg(format('%s|%s|%s|%s|%s|%s|%s|%s', smena, w_id, i_type, i_night, "
                                         "id_nom, month, year, array[") + TDataModule6::dayCells()
                              + QStringLiteral("]), '~' order by smena, w_id, i_type, i_night, id_nom, year, month) from accounts_dep.h_tabel"))
        .toString()
        .split(QLatin1Char('~'));
}

} // namespace

class TestRebuild : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // One connected data module, shared by every slot. All rebuilds and readMonth calls go through
    // it.
    std::unique_ptr<TDataModule6> module;

    // Random records in shifts 1 to 4 and random fatigue lines of both kinds,
    // day and night, in two groups, for the month and the days around it;
    // and timesheet rows that do not agree with them.
    void randomMonth(int month, int year, double seed)
    {
        // Clears all three tables, so each call starts only from its own random rows.
        execSql(*db, QStringLiteral("delete from accounts_dep.smena; delete from accounts_dep.fatigue; "
                                    "delete from accounts_dep.h_tabel"));
        // The range starts three days before the month and ends two days after the next month
        // begins. For November 2026 that is 29 October to 3 December, so records outside the month
        // exist that the rebuilds must leave out.
        const QString from = QStringLiteral("make_date(%1, %2, 1) - 3").arg(year).arg(month);
        const QString to = QStringLiteral("(make_date(%1, %2, 1) + interval '1 month')::date + 2").arg(year).arg(month);
        // Each data row gives its own seed to setseed before the inserts that call random().
        execSql(*db, QStringLiteral("select setseed(%1)").arg(seed));
        // About 15% of the combinations of test person, day, shift 1 to 4 and the two lowest
        // operations below 7777, each with a time from 0 to 9.
        execSql(*db, QStringLiteral(
            "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok) "
            "select p.id, o.i_id, o.id, 1.5, 10, 0, d::date, s, 0, (random() * 9)::int, now(), 'no' "
            "from accounts_dep.person p, generate_series(%1, %2, interval '1 day') d, generate_series(1, 4) s, "
            "(select id, i_id from accounts_dep.oper where id < 7777 order by id limit 2) o "
            "where p.fio like 'Нагрузка%' and random() < 0.15").arg(from, to));
        // About 6% of the combinations of person, day, kind 7777 or 7778, night flag and each
        // matching group. cnt runs from 1 to 8, because the rounded (random() * 7) gives 0 to 7.
        execSql(*db, QStringLiteral(
            "insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night) "
            "select g.id, k, p.id, d::date, extract(month from d), extract(year from d), 1, 1 + (random() * 7)::int, 150, 0, n "
            "from accounts_dep.person p, generate_series(%1, %2, interval '1 day') d, (values (7777), (7778)) k(k), "
            "(values (0), (1)) n(n), (select id from cmn_classifier.item where s_caption like 'Нагрузка%') g "
            "where p.fio like 'Нагрузка%' and random() < 0.06").arg(from, to));
        // Rows the rebuilds must correct: wrong cells, a cell past the month's
        // end, a worker without records, rows of other months left alone.
        execSql(*db, QStringLiteral(
            "insert into accounts_dep.h_tabel (smena, w_id, month, year, d1, d5, d31) "
            "select s, p.id, %1, %2, 99, 99, 99 from accounts_dep.person p, generate_series(1, 2) s where p.fio like 'Нагрузка%'").arg(month).arg(year));
        // A fatigue-kind row with wrong values in d2 and d31, which the rebuild must correct.
        execSql(*db, QStringLiteral(
            "insert into accounts_dep.h_tabel (i_type, w_id, i_night, month, year, id_nom, d2, d31) "
            "select 7777, p.id, 0, %1, %2, g.id, 55, 55 from accounts_dep.person p, "
            "(select min(id) as id from cmn_classifier.item where s_caption like 'Нагрузка%') g where p.fio like 'Нагрузка%'")
                         .arg(month).arg(year));
        // A row in the following month, rolling over to January of the next year for December. It
        // must survive both rebuilds.
        execSql(*db, QStringLiteral("insert into accounts_dep.h_tabel (smena, w_id, month, year, d7) "
                                    "select 3, min(id), %1, %2, 7 from accounts_dep.person where fio like 'Нагрузка%'")
                         .arg(month % 12 + 1).arg(month == 12 ? year + 1 : year));
    }

    // Takes either the reference or the fast rebuild. Both kinds run inside db::rolledBack, so the
    // reference and the fast call each work from the same random month.
    QStringList afterBoth(void (*rebuildKind)(TDataModule6 &, rebuild::Kind, int, int, const rebuild::Progress &),
                          int month, int year)
    {
        QStringList rows;
        db::rolledBack(*module->ADO_DB, [&] {
            rebuildKind(*module, rebuild::Kind::Shift, month, year, {});
            rebuildKind(*module, rebuild::Kind::Fatigue, month, year, {});
            // The keys come first, then each row's cells joined by commas, both in readMonth's
            // order.
            rows = rebuild::readMonth(*module, month, year).keys();
            for (const QStringList &cells : rebuild::readMonth(*module, month, year))
                rows.append(cells.join(QLatin1Char(',')));
            // The last entry lists every other month's rows as month.year, so a rebuild that
            // touched another month changes the result.
            rows.append(module->lookUp(QStringLiteral("select string_agg(month || '.' || year, ',' order by id) as v "
                                                      "from accounts_dep.h_tabel where not (month=%1 and year=%2)")
                                           .arg(month).arg(year),
                                       QStringLiteral("v")).toString());
        });
        return rows;
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Schema);
        module = connectedDataModule(*db);
        workload::createFixture(*module);
        // A second group whose caption also matches 'Нагрузка%', so the fatigue lines fall into
        // two groups.
        execSql(*db, QStringLiteral("insert into cmn_classifier.item (s_caption, b_excluded) values ('Нагрузка, вторая группа', 0)"));
    }

    void fastPathGivesTheReferenceRows_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<double>("seed");
        QTest::newRow("November 2026, 30 days") << 11 << 2026 << 0.11;
        QTest::newRow("February 2024, leap") << 2 << 2024 << 0.22;
        QTest::newRow("February 2023") << 2 << 2023 << 0.33;
        // December checks the roll-over into January for the range and for the row of the
        // following month.
        QTest::newRow("December 2026") << 12 << 2026 << 0.44;
        QTest::newRow("March 2024, another draw") << 3 << 2024 << 0.55;
    }

    void fastPathGivesTheReferenceRows()
    {
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(double, seed);
        randomMonth(month, year, seed);
        const QStringList reference = afterBoth(&rebuild::runReference, month, year);
        const QStringList fast = afterBoth(&rebuild::run, month, year);
        QCOMPARE(fast, reference);
        // Guards against two empty results, which would compare equal without proving anything.
        QVERIFY(reference.size() > 10);
    }

    // What a rebuild leaves: the month's rows equal the records, a cell per
    // day with source rows, nothing past the month's end, each kind apart.
    void rebuildLeavesTheMonthAsTheRecordsSay()
    {
        const int month = 11, year = 2026;
        randomMonth(month, year, 0.66);
        const QStringList before = allRows(*db);
        const auto fatigueRows = [&] {
            QStringList rows = allRows(*db);
            rows.erase(std::remove_if(rows.begin(), rows.end(), [](const QString &r) { return !r.startsWith(QLatin1String("0|")); }),
                       rows.end());
            return rows;
        };
        const QStringList fatigueBefore = fatigueRows();

        QVector<int> progress;
        // The callback gets the current day and the month's length, 30 for November.
        rebuild::run(*module, rebuild::Kind::Shift, month, year, [&](int day, int days) {
            progress.append(day);
            QCOMPARE(days, 30);
        });
        // One call per day, ending at the month's last day.
        QCOMPARE(progress.size(), 30);
        QCOMPARE(progress.last(), 30);
        // The shift rebuild leaves every fatigue row as it was.
        QCOMPARE(fatigueRows(), fatigueBefore);
        // Shift cells are the sums of the month's records, per worker and shift.
        QCOMPARE(queryValue(*db, QStringLiteral(
                     "select count(*) from (select w_id, smena, extract(day from data)::int as day, sum(time) as h "
                     "from accounts_dep.smena where data >= '01.11.2026' and data < '01.12.2026' group by 1, 2, 3) s "
                     "full join (select h.w_id, h.smena, c.day::int as day, c.h from accounts_dep.h_tabel h "
                     "cross join lateral unnest(array[%1]) with ordinality c(h, day) where h.smena>0 and h.month=11 "
                     "and h.year=2026 and c.h is not null) t using (w_id, smena, day) where s.h is distinct from t.h")
                                .arg(TDataModule6::dayCells())).toInt(), 0);
        // November has 30 days, so the 99 written into d31 must be gone from every shift row.
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) from accounts_dep.h_tabel where month=11 and d31 is not null and smena>0")).toInt(), 0);

        const QStringList shiftRows = [&] {
            QStringList rows = allRows(*db);
            rows.erase(std::remove_if(rows.begin(), rows.end(), [](const QString &r) { return r.startsWith(QLatin1String("0|")); }),
                       rows.end());
            return rows;
        }();
        // No progress callback is given here; the default argument is used.
        rebuild::run(*module, rebuild::Kind::Fatigue, month, year);
        // This check covers every November row, including the fatigue row seeded with 55 in d31.
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) from accounts_dep.h_tabel where d31 is not null and month=11")).toInt(), 0);
        // Fatigue cells are the sums of their lines, per kind, night flag and group.
        QCOMPARE(queryValue(*db, QStringLiteral(
                     "select count(*) from (select id_p, id_o, i_night, id_nom, extract(day from d_date)::int as day, sum(cnt) as h "
                     "from accounts_dep.fatigue where i_mnth=11 and i_year=2026 group by 1, 2, 3, 4, 5) f "
                     "full join (select h.w_id, h.i_type, h.i_night, h.id_nom, c.day::int as day, c.h from accounts_dep.h_tabel h "
                     "cross join lateral unnest(array[%1]) with ordinality c(h, day) where h.smena=0 and h.month=11 and h.year=2026 "
                     "and c.h is not null) t on t.w_id=f.id_p and t.i_type=f.id_o and t.i_night=f.i_night and t.id_nom=f.id_nom "
                     "and t.day=f.day where f.h is distinct from t.h").arg(TDataModule6::dayCells())).toInt(), 0);
        // The fatigue rebuild leaves every shift row as it was.
        QStringList shiftAfter = allRows(*db);
        shiftAfter.erase(std::remove_if(shiftAfter.begin(), shiftAfter.end(), [](const QString &r) { return r.startsWith(QLatin1String("0|")); }),
                         shiftAfter.end());
        QCOMPARE(shiftAfter, shiftRows);

        // Twice gives the same keys and cells.
        const QStringList once = allRows(*db);
        rebuild::run(*module, rebuild::Kind::Shift, month, year);
        rebuild::run(*module, rebuild::Kind::Fatigue, month, year);
        QCOMPARE(allRows(*db), once);
        // The seeded wrong cells (99 and 55) must have changed, or the equality above would prove
        // nothing.
        QVERIFY(once != before);
        // check finds nothing to report once both rebuilds have run.
        QVERIFY(rebuild::check(*module, month, year).isEmpty());
    }

    void keysOfADayStayApart()
    {
        execSql(*db, QStringLiteral("delete from accounts_dep.smena; delete from accounts_dep.fatigue; delete from accounts_dep.h_tabel"));
        const qint64 w = queryValue(*db, QStringLiteral("select min(id) from accounts_dep.person where fio like 'Нагрузка%'")).toLongLong();
        // Expands to two subqueries, filling o_id and i_id for the lowest operation below 7777.
        const QString op = QStringLiteral("(select min(id) from accounts_dep.oper where id<7777), (select i_id from accounts_dep.oper where id=(select min(id) from accounts_dep.oper where id<7777))");
        for (int shift : {1, 2})
            execSql(*db, QStringLiteral("insert into accounts_dep.smena (w_id, o_id, i_id, cena, kol_vo, brak, data, smena, time, ok) "
                                        "values (%1, %2, 1, 10, 0, '05.03.2024', %3, %4, 'no')").arg(w).arg(op).arg(shift).arg(shift * 3));
        execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night) "
                                    "select g.id, 7777, %1, '05.03.2024', 3, 2024, 4, 100, n from "
                                    "(select id from cmn_classifier.item where s_caption like 'Нагрузка%') g, (values (0), (1)) v(n)").arg(w));
        rebuild::run(*module, rebuild::Kind::Shift, 3, 2024);
        rebuild::run(*module, rebuild::Kind::Fatigue, 3, 2024);
        // Each shift keeps its own row. Shift 1 holds 1 × 3 = 3 hours on day 5, and shift 2 holds
        // 2 × 3 = 6.
        QCOMPARE(queryValue(*db, QStringLiteral("select string_agg(smena || ':' || d5, ',' order by smena) from accounts_dep.h_tabel where smena>0")).toString(),
                 QStringLiteral("1:3,2:6"));
        // Two groups times day and night: four rows of 4 hours.
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) || ':' || sum(d5) from accounts_dep.h_tabel where smena=0")).toString(),
                 QStringLiteral("4:16"));
    }

    void failureLeavesTheMonthAsItWas()
    {
        randomMonth(3, 2024, 0.77);
        const QStringList before = allRows(*db);
        int statements = 0;
        // Counts the statements on the module's connection and throws when the fourth one
        // completes.
        module->ADO_DB->setAfterStatementHook([&](const QString &) {
            // After the month's rows are deleted and written anew, before the commit.
            if (++statements == 4)
                throw DbError(QStringLiteral("отказ сервера посреди месяца"));
        });
        // The rebuild must let the DbError through to its caller.
        QVERIFY_THROWS_EXCEPTION(DbError, rebuild::run(*module, rebuild::Kind::Shift, 3, 2024));
        // The hook holds the local counter by reference, so it must be removed before this
        // function returns.
        module->ADO_DB->setAfterStatementHook({});
        // Every row, in this month and in the months around it, matches the state before the
        // failed rebuild.
        QCOMPARE(allRows(*db), before);
        // No transaction is left open once the failed rebuild has returned.
        QVERIFY(!module->ADO_DB->inTransaction());
    }
};

QTEST_MAIN(TestRebuild)
#include "tst_rebuild.moc"
