// The database as the client relies on it: fixed rows, generated keys,
// defaults, the product view, day-first dates, refusals of deletes that would
// lose data, worker identity, and the statements of the later windows.
#include "TestSupport.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/DataModule.h"

#include <QDate>
#include <QtTest>

using namespace testsupport;

// Slots share one Demo database and run in declaration order. Several leave rows behind: the Полки
// item, the h_tabel lines, and a worker with his record. refusedDeletesKeepData also deletes
// worker 102's records, so each slot's counts hold only in this order.
class TestSchema : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TDataModule6> module;

    // Reads the first column of the first row through the shared module->Control dataset. It
    // closes first in case the dataset was left open, and closes again afterwards so the next call
    // can set a new statement. An empty result gives an invalid QVariant, which toInt reads as 0.
    QVariant one(const QString &text)
    {
        Dataset *q = module->Control;
        q->close();
        q->setSql(text);
        q->open();
        const QVariant v = q->isEmpty() ? QVariant() : q->value(q->fieldNames().value(0));
        q->close();
        return v;
    }
    // Server errors reach the caller as DbError, which the refusal tests catch.
    void run(const QString &text) { module->SQL_exec->execute(text); }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo);
        module = connectedDataModule(*db);
    }
    void cleanupTestCase()
    {
        module.reset();
        db.reset();
    }

    // The Demo data must hold these fixed ids, and ver must start empty.
    void fixedRows()
    {
        QCOMPARE(one("select count(*) from accounts_dep.vid_oper where id in (7777, 7778)").toInt(), 2);
        QCOMPARE(one("select count(*) from accounts_dep.oper where id in (7777, 7778, 7779)").toInt(), 3);
        // Each fatigue kind has one operation with one norm holding its hourly price.
        QCOMPARE(one("select count(*) from accounts_dep.oper o join accounts_dep.norm n on n.o_id=o.id "
                     "where o.i_id>=7777 and o.vid in (7777, 7778)").toInt(), 2);
        QCOMPARE(one("select count(*) from accounts_dep.izdel where id in (7777, 7778, 7779)").toInt(), 3);
        QCOMPARE(one("select count(*) from accounts_dep.ver").toInt(), 0);
    }

    // Uses a Schema-only database with no demo rows, so only the sequence decides the ids. setval
    // to 7775 makes the next id 7776. The next two are 7780 and 7781, so ids 7777 to 7779 are
    // passed over.
    void generatedKeysSkipReservedIds()
    {
        TestDatabase empty(TestDatabase::Content::Schema);
        superExec(empty, QStringLiteral("select setval('accounts_dep.vid_oper_id_seq', 7775)"));
        for (int i = 0; i < 3; ++i)
            execSql(empty, QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('k%1')").arg(i));
        // string_agg joins the ids in order into one text for comparison.
        QCOMPARE(queryValue(empty, "select string_agg(id::text, ',' order by id) from accounts_dep.vid_oper "
                                   "where vid like 'k%'").toString(),
                 QStringLiteral("7776,7780,7781"));
    }

    // The insert gives no id_level or id_classifier; the server must fill id_level with 2 and
    // id_classifier with some value.
    void defaults()
    {
        run("INSERT INTO cmn_classifier.item(s_caption, b_excluded) VALUES('Полки', 0)");
        QCOMPARE(one("select id_level from cmn_classifier.item where s_caption='Полки'").toInt(), 2);
        QVERIFY(!one("select id_classifier from cmn_classifier.item where s_caption='Полки'").isNull());

        // The first line omits i_type and the second omits smena; both must default to 0.
        run("insert into accounts_dep.h_tabel(smena, w_id, month, year, d5) values(2, 101, 1, 2020, 8)");
        run("insert into accounts_dep.h_tabel(i_type, w_id, i_night, month, year, d5, id_nom) "
            "values(7777, 101, 0, 1, 2020, 4,11)");
        QCOMPARE(one("select i_type from accounts_dep.h_tabel where year=2020 and smena=2").toInt(), 0);
        QCOMPARE(one("select smena from accounts_dep.h_tabel where year=2020 and i_type=7777").toInt(), 0);
    }

    // A product inserted into gds_and_srv must appear in Izdel at once. Its caption becomes marka
    // and its id carries over, and class item 12 shows as both id_class_item and id_nom, with nom
    // taken from that classifier item.
    void productsAppearAtOnce()
    {
        run("INSERT INTO cmn_gds_and_srv.gds_and_srv(s_caption, s_description, id_msm_bs, massa, id_class_item)"
            "VALUES('ТУМБА-1', '', 6, 2.5,12)");
        Dataset *izdel = module->Izdel;
        izdel->open();
        QVERIFY(izdel->locate("marka", "ТУМБА-1"));
        const qint64 id = izdel->asInt("id");
        QCOMPARE(one(QStringLiteral("select id from cmn_gds_and_srv.gds_and_srv where s_caption='ТУМБА-1'")).toLongLong(), id);
        QCOMPARE(izdel->asFloat("massa"), 2.5);
        QCOMPARE(izdel->asInt("id_class_item"), 12);
        QCOMPARE(izdel->asInt("id_nom"), 12);
        QCOMPARE(izdel->asString("nom"), QStringLiteral("Столы"));
        izdel->close();
        // Deleting the product removes it from izdel as well.
        run(QStringLiteral("delete from cmn_gds_and_srv.gds_and_srv  where id=%1").arg(id));
        QCOMPARE(one(QStringLiteral("select count(*) from accounts_dep.izdel where id=%1").arg(id)).toInt(), 0);
    }

    void datesReadDayFirst()
    {
        // Day 13 cannot be a month, so only a day-first reading succeeds. The second literal has
        // both parts at most 12, so it checks day first where a month-first reading would also
        // parse.
        QCOMPARE(one("select '13.12.2026'::date").toDate(), QDate(2026, 12, 13));
        QCOMPARE(one("select '05.03.2024'::date").toDate(), QDate(2024, 3, 5));
    }

    // Each row holds a delete, possibly preceded by set-up statements joined by "; ", plus a count
    // that must be 1 before and still 1 after.
    void refusedDeletesKeepData_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("count");
        QTest::newRow("worker with records") << "delete from accounts_dep.person where id =101"
                                             << "select count(*) from accounts_dep.person where id=101";
        // Worker 102's records are deleted first, so only fatigue lines still refer to him when
        // his delete is tried.
        QTest::newRow("worker with fatigue lines only")
            << "delete from accounts_dep.smena where w_id=102; delete from accounts_dep.person where id =102"
            << "select count(*) from accounts_dep.person where id=102";
        // The count looks at izdel, where the product must stay visible.
        QTest::newRow("product with records") << "delete from cmn_gds_and_srv.gds_and_srv  where id=101"
                                              << "select count(*) from accounts_dep.izdel where id=101";
        QTest::newRow("kind with operations") << "delete from accounts_dep.vid_oper where id=3"
                                              << "select count(*) from accounts_dep.vid_oper where id=3";
        QTest::newRow("fatigue kind") << "delete from accounts_dep.vid_oper where id=7777"
                                      << "select count(*) from accounts_dep.vid_oper where id=7777";
        // Picks the lowest operation below 7777 that some record uses, found by the same subquery
        // in both the statement and the count.
        QTest::newRow("operation with records")
            << "delete from accounts_dep.oper where id=(select min(o_id) from accounts_dep.smena where o_id<7777)"
            << "select count(*) from accounts_dep.oper where id=(select min(o_id) from accounts_dep.smena where o_id<7777)";
    }
    void refusedDeletesKeepData()
    {
        QFETCH(QString, statement);
        QFETCH(QString, count);
        const int before = one(count).toInt();
        QCOMPARE(before, 1);
        // Set-up statements first; the last one must be refused.
        QStringList statements = statement.split(QStringLiteral("; "));
        // The split is on "; " exactly. The last part is the delete, and the set-up parts run
        // first and are not undone.
        const QString refused = statements.takeLast();
        for (const QString &setUp : std::as_const(statements))
            run(setUp);
        // Records are counted after set-up. An unchanged count afterwards shows the refused delete
        // took no records with it.
        const int records = one("select count(*) from accounts_dep.smena").toInt();
        try {
            run(refused);
            QFAIL("the delete went through");
        } catch (const DbError &e) {
            // The server says what still uses the row.
            QVERIFY2(e.message().contains(QStringLiteral("используется")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QStringLiteral("Error while executing")));
        }
        QCOMPARE(one(count).toInt(), before);
        QCOMPARE(one("select count(*) from accounts_dep.smena").toInt(), records);
    }

    void normsGoWithTheirOperation()
    {
        // Creates an operation with one norm; Oper_del, run with the operation id, must remove the
        // norm together with it.
        run("insert into accounts_dep.oper(vid, naimen, i_id, cena_new)values (6, 1, 110, 0)");
        const int id = one("select id from accounts_dep.oper where vid=6 and naimen=1 and i_id=110").toInt();
        run(QStringLiteral("insert into accounts_dep.norm (o_id, norma, prize, price) values (%1, 5, 0, 3.5)").arg(id));
        module->Oper_del->setParam("id", id);
        module->Oper_del->execute();
        QCOMPARE(one(QStringLiteral("select count(*) from accounts_dep.norm where o_id=%1").arg(id)).toInt(), 0);
    }

    void newWorkerShowsInTheJournal()
    {
        // Inserting a worker must create a contractor person with the same id and the id as its
        // code text. Renaming the worker must update that person's caption.
        run("INSERT INTO accounts_dep.person (fio, s_staffpos_hl)VALUES('Д''Артаньян Ш.', 'Маляр')");
        const int id = one("select id from accounts_dep.person where fio='Д''Артаньян Ш.'").toInt();
        QCOMPARE(one(QStringLiteral("select s_code from cmn_contractor.person where id=%1").arg(id)).toString(),
                 QString::number(id));
        run(QStringLiteral("update accounts_dep.person set fio='Д''Артаньян Ш.Б.' where accounts_dep.person.id=%1").arg(id));
        QCOMPARE(one(QStringLiteral("select s_caption from cmn_contractor.person where id=%1").arg(id)).toString(),
                 QStringLiteral("Д'Артаньян Ш.Б."));

        const QDate day(2020, 2, 3);
        // Adds one record for the new worker. data comes through to_date and vvod through
        // day-first text.
        run(QStringLiteral("insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, "
                           "vvod,ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
                           "values(%1, 101, (select min(id) from accounts_dep.oper where i_id=101), 2.5,10, 0, "
                           "to_date('03.02.2020', 'DD.MM.YYYY HH24:MI:SS'), 2, 0, 8, '03.02.2020', 'no', 0, 0, 0, 0, 0, 0)")
                .arg(id));
        // Smena2 is a module dataset bound by data and ok. The rename shows in fio, and vvod reads
        // back as dd.mm.yyyy.
        Dataset *list = module->Smena2;
        list->setParam("data", day);
        list->setParam("ok", "ta");
        list->open();
        QCOMPARE(list->recordCount(), 1);
        QCOMPARE(list->asString("fio"), QStringLiteral("Д'Артаньян Ш.Б."));
        QCOMPARE(list->asString("vvod"), QStringLiteral("03.02.2020"));
        list->close();

        // A record without a mark, or whose worker is no person, does not show.
        run("update accounts_dep.smena set ok=null where data='03.02.2020'");
        // With ok set to null, the reopened list finds no record.
        list->open();
        QCOMPARE(list->recordCount(), 0);
        list->close();
    }

    void personnelCodesAreNumbers()
    {
        // The reports join through s_code::integer, and a code that is not a number must be
        // refused at insert.
        QVERIFY_THROWS_EXCEPTION(DbError,
            run("insert into cmn_contractor.person (s_caption, s_code) values ('Тестов Т.Т.', 'A-99')"));
    }

    // Statements of the report, timesheet and fatigue windows, exactly as they
    // will be sent, on a month of demo data.
    void laterStatementsRun_data()
    {
        // pairs is the number of date pairs, data1 to data(2·pairs), to bind. For example, 6 binds
        // up to data12 and 11 up to data22. The timesheet row binds none and uses mnth and yea
        // instead.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("pairs");
        QTest::newRow("report by workers") << QStringLiteral(
            "select person.s_caption fio, sum(smena.kol_vo-smena.brak)::numeric(10,2) as kolvo,vid_oper.vid, \n"
            "sum((kol_vo-brak)*smena.cena)::numeric(10,2) as summa,izdel.nom, oper.naimen, color,\n"
            "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7777),\n"
            "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7778),\n"
            "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum78 from accounts_dep.fatigue f where f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id),\n"
            "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_all from accounts_dep.fatigue f where f.d_date<:data10 and f.d_date>=:data9 and f.id_o=7777),\n"
            "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where f.d_date<:data12 and f.d_date>=:data11 and f.id_o=7778)\n"
            "from cmn_contractor.person person,accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper,\n"
            "accounts_dep.oper where w_id=s_code::integer and izdel.id=smena.i_id and vid_oper.id=oper.vid\n"
            "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1\n"
            "group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, color\n"
            "order by fio, izdel.nom") << 6;
        QTest::newRow("report by products") << QStringLiteral(
            "select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid,\n"
            "izdel.nom, oper.naimen, color,  round((izdel.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass\n"
            "from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where izdel.id=smena.i_id and vid_oper.id=oper.vid\n"
            "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 \n"
            "group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom") << 1;
        QTest::newRow("detailed report by workers") << QStringLiteral(
            "select s_caption fio, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time,\n"
            "sum(smena.kol_vo)::numeric(10,2) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*\n"
            "smena.cena)::numeric(10,2) as summa, color, sum(prize*(kol_vo-brak)*cena/100)::numeric(10,2) as s_prize,\n"
            "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where f.d_date<:data2 and f.d_date>=:data1 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),\n"
            "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_n from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),\n"
            "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h_n from accounts_dep.fatigue f where f.d_date<:data18 and f.d_date>=:data17 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1),\n"
            "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where f.d_date<:data22 and f.d_date>=:data21 and f.id_o=7778)\n"
            "from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper \n"
            "where smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=izdel.id \n"
            "and smena.o_id=oper.id and w_id=s_code::integer and oper.vid=vid_oper.id \n"
            "and smena.data<:data10 and smena.data>=:data9 \n"
            "group by fio, marka,vid_oper.vid, oper.naimen, color, w_id \n"
            "order by fio, marka, vid_oper.vid, oper.naimen") << 11;
        QTest::newRow("detailed report by products") << QStringLiteral(
            "select izdel.marka, vid_oper.vid vid, oper.naimen, izdel.nom,\n"
            "sum(smena.kol_vo)::numeric as kolvo, sum(smena.brak) as brk, \n"
            "sum((kol_vo-brak)*smena.cena) as summa, color, round((izdel.massa*sum(smena.kol_vo))::numeric,2) as mass \n"
            "from accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper where smena.o_id=oper.id and smena.i_id=izdel.id \n"
            "and smena.o_id=oper.id and oper.vid=vid_oper.id and smena.data<:data2 and \n"
            "smena.data>=:data1 group by izdel.nom, marka, vid_oper.vid, oper.naimen, color,massa \n"
            "order by izdel.nom,marka, vid_oper.vid, oper.naimen") << 1;
        QTest::newRow("general payroll timesheet") << QStringLiteral(
            "select slct.fio, slct.s_caption s_nom, slct.id id_nom, sum(slct.sum)::numeric(15,2) sum_all, (sum(slct.sum)/1.2)::numeric(15,2) sum_all_12 from \n"
            "(SELECT p.fio,\ni.s_caption,\ni.id,\nsum(nf.f_sum)::numeric(15,2) AS sum,\nnf.d_date\nFROM accounts_dep.v_nom_f nf,\n"
            "cmn_classifier.item i,\naccounts_dep.person p\n"
            "WHERE i.id = nf.id_nom AND p.id::numeric = nf.id_p::numeric and nf.d_date<:data2 and nf.d_date>=:data1 \n"
            "GROUP BY i.id, i.s_caption, p.fio, nf.d_date\nUNION\n"
            "SELECT p.fio,\ni.s_caption,\ni.id,\nsum(ns.f_sum)::numeric(15,2) AS sum,\nns.d_date\nFROM accounts_dep.v_nom_s ns,\n"
            "cmn_classifier.item i,\naccounts_dep.person p\n"
            "WHERE i.id::numeric = ns.id_nom::numeric AND p.id = ns.id_p and ns.d_date<:data4 and ns.d_date>=:data3 \n"
            "GROUP BY i.id, i.s_caption, p.fio, ns.d_date) slct  group by slct.fio, slct.s_caption, slct.id order by slct.s_caption, slct.fio;")
            << 2;
        QTest::newRow("fatigue lines of a day") << QStringLiteral(
            "select distinct vo.vid, p.fio, i.s_caption, (f.cnt*f.price) as summ,  f.*, case when f.i_holiday=0 then '' else '+' end as s_holiday, case when f.i_night=0 then '' else '+' end as s_night\n"
            "from accounts_dep.fatigue f, cmn_classifier.item i, accounts_dep.person p,accounts_dep.vid_oper vo, accounts_dep.oper o \n"
            "where f.id_nom =i.id and p.id=f.id_p and vo.id = f.id_o and o.i_id >=7777 and o.vid >=7777 and f.d_date >= :data1 and f.d_date < :data2\n"
            "order by p.fio, f.id") << 1;
        QTest::newRow("hours timesheet print") << QStringLiteral(
            "select person.s_caption fio,sum(d1) as sd1,sum(d2) as sd2,sum(d31) as sd31 from accounts_dep.h_tabel, cmn_contractor.person person where\n"
            "h_tabel.w_id=person.s_code::t_integer and month=:mnth and\nyear=:yea group by fio order by fio") << 0;
    }
    void laterStatementsRun()
    {
        QFETCH(QString, statement);
        QFETCH(int, pairs);
        const QDate today = QDate::currentDate();
        // first is day 1 of the previous month. In month 1 it is day 1 of month 12 of the year
        // before.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        Dataset q(module->ADO_DB);
        q.setSql(statement);
        for (int i = 1; i <= pairs; ++i) {
            q.declareParam(QStringLiteral("data%1").arg(2 * i - 1), ParamList::Type::DateTime);
            q.declareParam(QStringLiteral("data%1").arg(2 * i), ParamList::Type::DateTime);
            // Odd names get text. toString leaves "01.%1.%2" unchanged because it holds no pattern
            // letters, and arg fills in the month without zero padding and then the year. Even
            // names get the QDate of day 1 of the next month, so each pair spans that one month.
            q.setParam(QStringLiteral("data%1").arg(2 * i - 1), first.toString("01.%1.%2").arg(first.month()).arg(first.year()));
            q.setParam(QStringLiteral("data%1").arg(2 * i), first.addMonths(1));
        }
        // mnth and yea are set for every row; only the timesheet statement uses them.
        q.setParam("mnth", first.month());
        q.setParam("yea", first.year());
        q.open();
        // The demo data must have rows in the previous month for each statement.
        QVERIFY(q.recordCount() > 0);
    }

    void averagePieceworkPriceUpdate()
    {
        const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
        const QDate next = first.addMonths(1);
        // Sets the price of each kind 7778 line of the previous month from its worker's records
        // there. The sum of (kol_vo − brak) × cena, raised 20% at night and doubled on holidays,
        // is divided by the hours, giving 0 when there are no hours or no records. For example, 10
        // pieces at 2.5 on a workday night in 8 hours give 10 × 3.0 / 8 = 3.75.
        run(QStringLiteral(
            "UPDATE accounts_dep.fatigue f SET price=coalesce((select case when coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else  "
            "coalesce(sum((s.kol_vo-s.brak)*((s.cena+s.cena*f.i_night*0.2)*(case when f.i_holiday = 0 then 1 else 2 end)))/sum(time),0)::numeric(10,2) end as price  "
            "from accounts_dep.smena s, accounts_dep.izdel gas, accounts_dep.person p where  s.data<'01.%1.%2' and s.data>='01.%3.%4' "
            "and p.id=s.w_id and p.id=f.id_p group by p.id order by fio),0) where i_mnth = %3 and i_year = %4 and id_o =7778")
                .arg(next.month()).arg(next.year()).arg(first.month()).arg(first.year()));
        // Every such line must end with a positive price.
        QVERIFY(one(QStringLiteral("select min(price) from accounts_dep.fatigue where id_o=7778 and i_mnth=%1 and i_year=%2")
                        .arg(first.month()).arg(first.year())).toDouble() > 0);
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
