// The shared data module on the demo data: every shared dataset opens, the
// duplicate check, and the operation commands.
#include "TestSupport.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "PlantGenerator.h"

#include <QDate>
#include <QtTest>

using namespace testsupport;

// All slots share one demo database and one connected module, both created once in initTestCase;
// slots that filter or reopen shared datasets close them again.
class TestDataModule : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The data module under test, connected to the demo database.
    std::unique_ptr<TDataModule6> module;

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo);
        module = connectedDataModule(*db);
    }
    void cleanupTestCase()
    {
        // Released before the database, so the module's connection goes before the database it
        // uses.
        module.reset();
        db.reset();
    }

    void referenceListsOpen()
    {
        // Pairs each shared reference list with fields it must offer; the names keep the case each
        // dataset's text uses.
        struct Expect { Dataset *set; QStringList fields; };
        const QVector<Expect> lists = {
            {module->Workers, {"id", "fio", "s_staffpos_hl"}},
            {module->Izdel, {"marka", "id", "nom", "massa", "id_class_item"}},
            {module->Vid_oper, {"VID", "ID"}},
            {module->Oper, {"id", "MARKA", "VID", "NAIMEN", "i_id", "oper_vid", "nmn", "norma", "cena", "s_caption"}},
        };
        // Each list must open, return at least one record and have every listed field; the failure
        // text names the dataset and field.
        for (const Expect &e : lists) {
            e.set->open();
            QVERIFY2(e.set->recordCount() > 0, qPrintable(e.set->objectName()));
            for (const QString &f : e.fields)
                QVERIFY2(e.set->hasField(f), qPrintable(e.set->objectName() + "." + f));
            e.set->close();
        }
        // The current price of an operation is its least norm price.
        module->Oper->open();
        // Narrows Oper to the demo operation 7777, which must give one row whose least norm price
        // is 100.
        module->Oper->setFilter(QStringLiteral("id=7777"));
        module->Oper->setFiltered(true);
        QCOMPARE(module->Oper->recordCount(), 1);
        QCOMPARE(module->Oper->asFloat(QStringLiteral("cena")), 100.0);
        QCOMPARE(module->Oper->asString(QStringLiteral("nmn")), QStringLiteral("Готовая продукция"));
        // The filter is switched off and the dataset closed, so later use of Oper sees all rows.
        module->Oper->setFiltered(false);
        module->Oper->close();
    }

    // Each of shifts 1 to 4 is opened for one day and must hold as many rows as accounts_dep.smena
    // stores for that shift and day.
    void shiftListsShowEveryRecordOnce()
    {
        // A weekday of last month has records in every shift.
        const QDate day = queryValue(*db, QStringLiteral(
            "select data from accounts_dep.smena where smena=4 and data < current_date - 3 "
            "group by data order by count(*) desc limit 1")).toDate();
        // An invalid date means the demo data has no shift 4 day at least three days back, and the
        // rest of the test would compare nothing.
        QVERIFY(day.isValid());
        for (int shift = 1; shift <= 4; ++shift) {
            Dataset *list = module->shiftList(shift);
            list->close();
            list->setParam(QStringLiteral("DATA"), day); // names compare without case
            // "ta" takes approved records in too, so the list count can match the unfiltered count
            // in the table.
            list->setParam(QStringLiteral("ok"), QStringLiteral("ta"));
            list->open();
            // The date goes into the SQL text as dd.MM.yyyy, the same form the list shows in its
            // data field.
            const int stored = queryValue(*db, QStringLiteral(
                "select count(*) from accounts_dep.smena where smena=%1 and data='%2'")
                .arg(shift).arg(day.toString("dd.MM.yyyy"))).toInt();
            QVERIFY(stored > 0);
            QCOMPARE(list->recordCount(), stored);
            for (const char *f : {"id", "data", "smena", "i_id", "o_id", "w_id", "cena", "fio", "marka", "vid",
                                  "naimen", "nmn", "kol_vo", "brak", "summa", "prize", "color", "time", "ok",
                                  "vvod", "id_doc", "id_doc_item", "f_gds_qty_use", "id_gds_use", "id_cons_use"})
                QVERIFY2(list->hasField(QLatin1String(f)), f);
            QCOMPARE(list->asString(QStringLiteral("data")), day.toString("dd.MM.yyyy"));
            QVERIFY(!list->asString(QStringLiteral("fio")).isEmpty());
            // summa is the rounded pay of good pieces
            const double pay = (list->asInt(QStringLiteral("kol_vo")) - list->asInt(QStringLiteral("brak")))
                               * list->asFloat(QStringLiteral("cena"));
            // summa is checked to two places: kol_vo 7, brak 1 and cena 1.2345 give 6 × 1.2345 =
            // 7.407, rounded to 7.41.
            QCOMPARE(list->asFloat(QStringLiteral("summa")), std::round(pay * 100) / 100);
            list->close();
        }
        // Shift 1 starts by leaving approved records out.
        TDataModule6 fresh;
        // A module that was never connected shows the parameters its shift lists start with: "ok"
        // for shift 1 and "ta" for shift 3.
        QCOMPARE(fresh.Smena1->param(QStringLiteral("ok")).toString(), QStringLiteral("ok"));
        QCOMPARE(fresh.Smena3->param(QStringLiteral("ok")).toString(), QStringLiteral("ta"));
    }

    // For every day, shift and ok value, the rows and order of the current shift list text are
    // compared with those of the reference text on a freshly generated plant.
    void shiftListsAsFirstWrittenOnAGeneratedPlant()
    {
        // The shift lists find each record's worker by hash; on a generated
        // plant they give the rows of the text they were first written with,
        // in the same order, also where a worker's id is another person's
        // personnel code (the record then shows under both).
        TestDatabase plantDb(TestDatabase::Content::Schema);
        auto plantModule = connectedDataModule(plantDb);
        plant::generate(*plantModule, 40, 3, 2026);
        // Gives the newest person the oldest person's id as personnel code, the clash the comment
        // above describes.
        execSql(plantDb, QStringLiteral(
            "update cmn_contractor.person set s_code = (select min(id) from cmn_contractor.person)::text "
            "where id = (select max(id) from cmn_contractor.person)"));
        // Opens the given SQL lines with the day and ok parameters and returns two lists: every
        // row as "field=value" cells joined with '|', sorted so that content compares regardless
        // of order, and one key per row in the order returned.
        const auto rowsOf = [&](const QStringList &lines, int shift, const QDate &day, const QString &ok) {
            Dataset q(plantModule->ADO_DB);
            q.setSqlLines(lines);
            q.setParam(QStringLiteral("data"), day);
            q.setParam(QStringLiteral("ok"), ok);
            q.open();
            QStringList rows, order;
            for (int r = 0; r < q.recordCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < q.fieldNames().size(); ++c)
                    cells.append(q.fieldNames().at(c) + QLatin1Char('=') + Dataset::displayText(q.valueAt(r, c)));
                rows.append(cells.join(QLatin1Char('|')));
                // The key holds fio, plus marka, vid, naimen and color for shift 1, so only that
                // order is checked; rows equal on the key may come in either order.
                QStringList key{Dataset::displayText(q.valueAt(r, q.fieldIndex(QStringLiteral("fio"))))};
                if (shift == 1)
                    for (const char *f : {"marka", "vid", "naimen", "color"})
                        key.append(Dataset::displayText(q.valueAt(r, q.fieldIndex(QLatin1String(f)))));
                order.append(key.join(QLatin1Char('|')));
            }
            rows.sort();
            return std::make_pair(rows, order);
        };
        int compared = 0;
        // The days include 1 March 2026, a Sunday, and 31 March, the month's last day.
        for (const QDate &day : {QDate(2026, 3, 2), QDate(2026, 3, 16), QDate(2026, 3, 31), QDate(2026, 3, 1)})
            for (int shift = 1; shift <= 4; ++shift)
                for (const QString &ok : {QStringLiteral("ta"), QStringLiteral("ok")}) {
                    // The current text and the reference text run against the same plant database;
                    // 4 days × 4 shifts × 2 ok values give 32 comparisons.
                    const auto fast = rowsOf(plantModule->shiftList(shift)->sqlLines(), shift, day, ok);
                    const auto reference = rowsOf(TDataModule6::shiftListReferenceLines(shift), shift, day, ok);
                    QCOMPARE(fast.first, reference.first);
                    QCOMPARE(fast.second, reference.second);
                    compared += int(fast.first.size());
                }
        QVERIFY(compared > 120); // 40 records a weekday, one of them shown twice
        // Frees the plant module and points the global DataModule6 back at the suite's demo
        // module, so code that reaches data through DataModule6 no longer sees the freed one.
        plantModule.reset();
        DataModule6 = module.get();
    }

    // Opens each of the three hours timesheets for the whole previous month and checks its fields
    // and the average price of its first row.
    void hoursTimesheetsOpen()
    {
        // Last month: whole, whatever today is.
        const QDate today = QDate::currentDate();
        // The first of this month, minus one month: on 15 March 2026 this is 1 February 2026,
        // giving mnth 2, yea 2026, date1 "1.2.2026" and date2 1 March 2026.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        for (Dataset *sheet : {module->H_Tabel_1, module->H_Tabel_2, module->H_Tabel_3}) {
            sheet->setParam(QStringLiteral("mnth"), first.month());
            sheet->setParam(QStringLiteral("yea"), first.year());
            sheet->setParam(QStringLiteral("date1"), first.toString(QStringLiteral("d.M.yyyy")));
            sheet->setParam(QStringLiteral("date2"), first.addMonths(1));
            sheet->open();
            QVERIFY2(sheet->recordCount() > 0, qPrintable(sheet->objectName()));
            for (const char *f : {"fio", "summ", "average_price", "cena_all", "id", "w_id", "month", "year",
                                  "smena", "i_type", "i_night", "d1", "d31"})
                QVERIFY2(sheet->hasField(QLatin1String(f)), f);
            const double hours = sheet->asFloat(QStringLiteral("summ"));
            QVERIFY(hours > 0);
            // average_price is cena_all per hour, rounded to two places: cena_all 1000 over 3
            // hours gives 333.33.
            QCOMPARE(sheet->asFloat(QStringLiteral("average_price")),
                     std::round(sheet->asFloat(QStringLiteral("cena_all")) / hours * 100) / 100);
            sheet->close();
        }
    }

    // CountExists returns false with no message when the count is zero, and returns true showing
    // the given text as an error when rows exist; a failing statement throws and shows nothing.
    void countExists()
    {
        ScriptedDialogs dialogs;
        QVERIFY(!module->CountExists(QStringLiteral("select count(*) cnt from accounts_dep.vid_oper where id=-1"),
                                     QStringLiteral("Позиция с такими параметрами уже заведена!")));
        QVERIFY(dialogs.messages.isEmpty());
        // The demo data holds 7777 and 7778, so the count is above zero.
        QVERIFY(module->CountExists(QStringLiteral("select count(*) cnt from accounts_dep.vid_oper where id in (7777, 7778)"),
                                    QStringLiteral("Позиция с такими параметрами уже заведена!")));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Позиция с такими параметрами уже заведена!"));
        QCOMPARE(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(dialogs.messages[0].icon, dialogs::Icon::Error);
        // Control is not left open after the check.
        QVERIFY(!module->Control->isActive());
        QVERIFY_THROWS_EXCEPTION(DbError, module->CountExists(QStringLiteral("select nonsense"), QString()));
        QCOMPARE(dialogs.messages.size(), 1);
    }

    // Inserts, edits and deletes one operation through the module's commands, checking each step
    // in the table directly.
    void operationCommands()
    {
        module->Oper_ins->setParam(QStringLiteral("oper_vid"), 3);
        module->Oper_ins->setParam(QStringLiteral("naimen"), 1);
        module->Oper_ins->setParam(QStringLiteral("i_id"), 104);
        module->Oper_ins->setParam(QStringLiteral("cena_new"), QStringLiteral("0"));
        module->Oper_ins->execute();
        const int id = queryValue(*db, QStringLiteral(
            "select id from accounts_dep.oper where vid=3 and naimen=1 and i_id=104")).toInt();
        // The new row must have an id outside 7777 to 7779, so the query found the inserted
        // operation and not a demo row; a missing row reads as 0 and fails too.
        QVERIFY(id > 0 && (id < 7777 || id > 7779));

        module->Oper_ed->setParam(QStringLiteral("id"), id);
        module->Oper_ed->setParam(QStringLiteral("oper_vid"), 4);
        module->Oper_ed->setParam(QStringLiteral("naimen"), 1);
        module->Oper_ed->setParam(QStringLiteral("i_id"), 104);
        // cena_new is passed as text and read back from the table as the number 12.5.
        module->Oper_ed->setParam(QStringLiteral("cena_new"), QStringLiteral("12.5"));
        module->Oper_ed->execute();
        QCOMPARE(queryValue(*db, QStringLiteral("select cena_new from accounts_dep.oper where id=%1").arg(id)).toDouble(), 12.5);

        module->Oper_del->setParam(QStringLiteral("id"), id);
        module->Oper_del->execute();
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) from accounts_dep.oper where id=%1").arg(id)).toInt(), 0);
    }
};

QTEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
