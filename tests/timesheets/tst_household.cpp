// Household works and average piecework: the list and the card on the demo
// database, their fatigue-row cells checked against the fatigue rebuild.
#include "TestSupport.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "journal/ShiftJournal.h"
#include "timesheets/FatigueLines.h"
#include "timesheets/HouseholdWorksCard.h"
#include "timesheets/HouseholdWorksList.h"
#include "timesheets/MonthRebuild.h"
#include "widgets/DBGrid.h"
#include "widgets/DatePicker.h"
#include "widgets/DayOffBox.h"
#include "widgets/LookupCombo.h"
#include "widgets/NumberEdits.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace testsupport;

namespace {
// Monday is 4 March 2024 and Saturday is 9 March 2024; the list marks the Saturday as a day off.
const QDate Monday(2024, 3, 4);
const QDate Saturday(2024, 3, 9);
} // namespace

// Qt test object whose private slots run in declaration order on one database: the two Monday
// lines saved by hoursOfADayAddUp are what movedLineLeavesBothCellsRight and deletingLines later
// locate, change and delete, and kindWithoutAPriceIsRefused puts back the kind-7778 norm row it
// deletes.
class TestHousehold : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<SignedIn> program;
    // worker and other are the lowest and highest person ids; group and secondGroup are the lowest
    // and highest ids among non-excluded level-2 items.
    qint64 worker = 0, other = 0, group = 0, secondGroup = 0;

    QVariant value(const QString &text) { return queryValue(*db, text); }

    // The list on a date, as the journal's button opens it; work runs while it is shown.
    void onList(const QDate &date, const std::function<void()> &work)
    {
        whileShown(program->dialogs, Form25, [&] {
            // The date is set before the journal opens the list, so the list starts on that date.
            program->journal->DateT->setDate(date);
            program->journal->openHouseholdWorks();
        }, work);
    }

    // The card filled as the pickers and the keyboard would, then "Записать".
    void saveCard(qint64 who, qint64 where, int kind, const QString &hours, bool night, const std::function<void()> &open)
    {
        // The previous hook is kept: dialogs other than the card go to it, and it is put back once
        // open returns.
        const auto previous = program->dialogs.onExec;
        program->dialogs.onExec = [&](QDialog *dialog) {
            if (dialog != Form24)
                return previous(dialog);
            // A zero leaves the card's worker or group as it is; refusalsWriteNothing relies on
            // this to leave the worker empty.
            if (who)
                Form24->workerId = who;
            if (where)
                Form24->groupId = where;
            Form24->cb_type_work->setKeyValue(kind);
            Form24->Edit6->setText(hours);
            // The night box is set only when it is enabled.
            if (Form24->CBox1->isEnabled())
                Form24->CBox1->setChecked(night);
            dialogs::guarded([] { Form24->save(); });
            // The card's result is returned as the exec result.
            return Form24->result();
        };
        open();
        program->dialogs.onExec = previous;
    }

    // Reads the day column, d4 for Monday, of the smena 0 timesheet row matching worker, kind,
    // night, group, month and year; with no such row the result is an invalid QVariant.
    QVariant cell(qint64 who, int kind, int night, qint64 where, const QDate &day)
    {
        return value(QStringLiteral("select d%1 from accounts_dep.h_tabel where smena=0 and w_id=%2 and i_type=%3 and i_night=%4 "
                                    "and id_nom=%5 and month=%6 and year=%7")
                         .arg(day.day()).arg(who).arg(kind).arg(night).arg(where).arg(day.month()).arg(day.year()));
    }
    // Counts every fatigue line, so a refused save shows up as an unchanged count.
    int lines() { return value(QStringLiteral("select count(*) from accounts_dep.fatigue")).toInt(); }
    // The fatigue rows of March 2024 are what the fatigue rebuild makes of the lines.
    void agreesWithTheRebuild()
    {
        // The list is empty when the stored rows match the rebuild; otherwise its lines become the
        // failure text.
        const QStringList differences = rebuild::check(*DataModule6, 3, 2024);
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        program = std::make_unique<SignedIn>(*db, QStringLiteral("vikrel"));
        worker = value(QStringLiteral("select min(id) from accounts_dep.person")).toLongLong();
        other = value(QStringLiteral("select max(id) from accounts_dep.person")).toLongLong();
        group = value(QStringLiteral("select min(id) from cmn_classifier.item where id_level=2 and b_excluded=0")).toLongLong();
        secondGroup = value(QStringLiteral("select max(id) from cmn_classifier.item where id_level=2 and b_excluded=0")).toLongLong();
        // The move test needs two distinct groups.
        QVERIFY(group != secondGroup);
    }

    void listFollowsTheDate()
    {
        onList(Monday, [&] {
            QCOMPARE(Form25->DTPcker1->date(), Monday);
            // fatigue is open while the list is shown and is closed once the list is gone.
            QVERIFY(Form25->fatigue->isActive());
            Form25->DTPcker1->setDate(Saturday);
            Form25->dateChanged();
            // A Saturday ticks the day-off box and styles it red; going back to Monday clears it.
            QVERIFY(Form25->CBox1->isChecked());
            QVERIFY(Form25->CBox1->styleSheet().contains(QStringLiteral("255, 0, 0")));
            Form25->DTPcker1->setDate(Monday);
            Form25->dateChanged();
            QVERIFY(!Form25->CBox1->isChecked());
        });
        QVERIFY(!Form25->fatigue->isActive());
    }

    void hoursOfADayAddUp()
    {
        onList(Monday, [&] {
            // Two lines, of 8 and 3 hours, for one worker, group, kind and day.
            saveCard(worker, group, 7777, QStringLiteral("8"), false, [] { Form25->addLine(); });
            saveCard(worker, group, 7777, QStringLiteral("3"), false, [] { Form25->addLine(); });
            QCOMPARE(Form25->fatigue->recordCount(), 2);
            Form25->show();
            screenshot(Form25, QStringLiteral("household-list"));
            Form25->hide();
            // type_work is opened so prepareChange can fill the card from the list's current line,
            // and is closed after the screenshot.
            Form24->type_work->open();
            Form24->prepareChange(*Form25->fatigue);
            Form24->show();
            screenshot(Form24, QStringLiteral("household-card"));
            Form24->hide();
            Form24->type_work->close();
        });
        // Both lines land in one cell: 8 + 3 = 11.
        QCOMPARE(cell(worker, 7777, 0, group, Monday).toInt(), 11);
        // Each of the two lines stored price 100.
        QCOMPARE(value(QStringLiteral("select string_agg(price::text, ',') from accounts_dep.fatigue where id_p=%1").arg(worker)).toString(),
                 QStringLiteral("100,100"));
        agreesWithTheRebuild();
    }

    void pricesOfTheLine_data()
    {
        // The holiday factor is 2, the night factor 1.2 and both together 2.4: 150 × 2.4 = 360,
        // and 157 × 1.2 = 188.4.
        QTest::addColumn<double>("norm");
        QTest::addColumn<bool>("holiday");
        QTest::addColumn<bool>("night");
        QTest::addColumn<QString>("price");
        QTest::newRow("holiday night") << 150.0 << true << true << "360";
        QTest::newRow("weekday night") << 150.0 << false << true << "180";
        QTest::newRow("holiday") << 150.0 << true << false << "300";
        QTest::newRow("157 at night") << 157.0 << false << true << "188.4";
        QTest::newRow("day") << 150.0 << false << false << "150";
    }

    void pricesOfTheLine()
    {
        QFETCH(double, norm);
        QFETCH(bool, holiday);
        QFETCH(bool, night);
        QFETCH(QString, price);
        // hourlyPrice returns text, so the comparison is between strings.
        QCOMPARE(fatigue::hourlyPrice(norm, holiday, night), price);
    }

    void nightLineOnAHoliday()
    {
        onList(Saturday, [&] {
            QVERIFY(Form25->CBox1->isChecked());
            // A 4-hour night line of kind 7778 on the Saturday.
            saveCard(other, group, 7778, QStringLiteral("4"), true, [] { Form25->addLine(); });
            Form25->fatigue->last();
            QCOMPARE(Form25->fatigue->asString(QStringLiteral("s_holiday")), QStringLiteral("+"));
            QCOMPARE(Form25->fatigue->asString(QStringLiteral("s_night")), QStringLiteral("+"));
            // 4 hours at 360 = 1440, the holiday-night price for a norm of 150.
            QCOMPARE(Form25->fatigue->asString(QStringLiteral("summ")), QStringLiteral("1440"));
        });
        QCOMPARE(value(QStringLiteral("select price from accounts_dep.fatigue where id_p=%1 and d_date='09.03.2024'").arg(other)).toDouble(), 360.0);
        QCOMPARE(cell(other, 7778, 1, group, Saturday).toInt(), 4);
    }

    void refusalsWriteNothing_data()
    {
        QTest::addColumn<qint64>("who");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("message");
        // A who of -1 means no worker is given; the other rows give the worker but zero or empty
        // hours.
        QTest::newRow("no worker") << qint64(-1) << "8" << "Все поля должны быть заполнены!";
        QTest::newRow("zero hours") << qint64(0) << "0" << "Нужно завести количество!";
        QTest::newRow("no hours") << qint64(0) << "" << "Укажите часы целым числом, например 8.";
    }

    void refusalsWriteNothing()
    {
        QFETCH(qint64, who);
        QFETCH(QString, hours);
        QFETCH(QString, message);
        const int before = lines();
        onList(Monday, [&] {
            // Cleared before saveCard, so that a zero worker leaves the card without one.
            Form24->workerId = 0;
            saveCard(who < 0 ? 0 : worker, group, 7777, hours, false, [] { Form25->addLine(); });
        });
        QCOMPARE(program->dialogs.texts().last(), message);
        // The refusal wrote no fatigue line.
        QCOMPARE(lines(), before);
    }

    void kindWithoutAPriceIsRefused()
    {
        const int before = lines();
        // Without a norm row, kind 7778 has no hourly price.
        execSql(*db, QStringLiteral("delete from accounts_dep.norm where o_id=7778"));
        onList(Monday, [&] { saveCard(worker, group, 7778, QStringLiteral("8"), false, [] { Form25->addLine(); }); });
        QVERIFY(program->dialogs.texts().last().startsWith(QStringLiteral("У вида работ нет цены за час")));
        QCOMPARE(lines(), before);
        // The norm row is put back with price 150 for the later slots.
        execSql(*db, QStringLiteral("insert into accounts_dep.norm (o_id, norma, prize, price) values (7778, 1, 0, 150)"));
    }

    // A change moves the line to another worker and group with other hours:
    // the cell it leaves and the one it joins both count right.
    void movedLineLeavesBothCellsRight()
    {
        onList(Monday, [&] {
            // The 3-hour line that hoursOfADayAddUp saved.
            QVERIFY(Form25->fatigue->locate(QStringLiteral("cnt"), 3));
            saveCard(other, secondGroup, 7777, QStringLiteral("5"), false, [] { Form25->changeLine(); });
        });
        // The old cell drops to 11 − 3 = 8 and the new one holds 5.
        QCOMPARE(cell(worker, 7777, 0, group, Monday).toInt(), 8);
        QCOMPARE(cell(other, 7777, 0, secondGroup, Monday).toInt(), 5);
        agreesWithTheRebuild();
    }

    void deletingLines()
    {
        onList(Monday, [&] {
            QVERIFY(Form25->fatigue->locate(QStringLiteral("id_p"), other));
            // The first deleteLine is answered No and keeps the line; the second call gets no such
            // answer and removes it.
            program->dialogs.answers = {dialogs::Answer::No};
            Form25->deleteLine();
            QCOMPARE(cell(other, 7777, 0, secondGroup, Monday).toInt(), 5);
            Form25->deleteLine();
        });
        // The last line of a key gone: no row is left holding its hours.
        QVERIFY(!cell(other, 7777, 0, secondGroup, Monday).isValid());
        QCOMPARE(cell(worker, 7777, 0, group, Monday).toInt(), 8);
        agreesWithTheRebuild();
    }

    void saveAndCellAreOneUnit()
    {
        const int before = lines();
        const QVariant cellBefore = cell(worker, 7777, 0, group, Monday);
        // Throws right after the fatigue insert runs, in the middle of the save.
        DataModule6->ADO_DB->setAfterStatementHook([](const QString &text) {
            if (text.startsWith(QLatin1String("INSERT INTO accounts_dep.fatigue")))
                throw DbError(QStringLiteral("отказ посреди записи"));
        });
        onList(Monday, [&] { saveCard(worker, group, 7777, QStringLiteral("2"), false, [] { Form25->addLine(); }); });
        // The hook is removed before the checks, so their queries run normally.
        DataModule6->ADO_DB->setAfterStatementHook({});
        // The error text is shown, and neither the line count nor the cell changed, so the insert
        // and the cell update are undone together.
        QCOMPARE(program->dialogs.texts().last(), QStringLiteral("отказ посреди записи"));
        QCOMPARE(lines(), before);
        QCOMPARE(cell(worker, 7777, 0, group, Monday), cellBefore);
    }

    // A worker with 40 hours of records in a month earning 6000.
    void averagePieceworkPrice()
    {
        // w gets shift records in both December 2025 and January 2026, so the check below shows
        // which month counts.
        const qint64 w = value(QStringLiteral("insert into accounts_dep.person (fio) values ('Средний С.С.') returning id")).toLongLong();
        const QString op = QStringLiteral("(select min(id) from accounts_dep.oper where id<7777)");
        // Five 8-hour records per month, quantity 100 in December and 50 in January, 4 rejected,
        // price 12.5, dated day.month.
        for (const QString &month : {QStringLiteral("12.2025"), QStringLiteral("01.2026")})
            for (int day = 1; day <= 5; ++day)
                execSql(*db, QStringLiteral("insert into accounts_dep.smena (w_id, o_id, i_id, cena, kol_vo, brak, data, smena, time, ok) "
                                            "select %1, o.id, o.i_id, 12.5, %2, 4, '%3.%4', 1, 8, 'no' from accounts_dep.oper o where o.id=%5")
                                 .arg(w).arg(month.startsWith(QLatin1String("12")) ? 100 : 50).arg(day).arg(month, op));
        // idle has a fatigue line but no shift records.
        const qint64 idle = value(QStringLiteral("insert into accounts_dep.person (fio) values ('Без записей Б.Б.') returning id")).toLongLong();
        struct Flags { int holiday, night; const char *price; };
        // One kind-7778 line of w for each holiday and night combination, each stored at price 1
        // before the repricing.
        for (const Flags &f : {Flags{0, 0, "150.00"}, Flags{0, 1, "180.00"}, Flags{1, 0, "300.00"}, Flags{1, 1, "360.00"}})
            execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_holiday, i_night) "
                                        "values (%1, 7778, %2, '10.12.2025', 12, 2025, 1, 1, %3, %4)").arg(group).arg(w).arg(f.holiday).arg(f.night));
        // idle's kind-7778 line at 77 and w's kind-7777 line at 99.
        execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price) "
                                    "values (%1, 7778, %2, '10.12.2025', 12, 2025, 1, 77), (%1, 7777, %3, '10.12.2025', 12, 2025, 1, 99)")
                         .arg(group).arg(idle).arg(w));
        // The list on 31 December 2025 reprices its month.
        onList(QDate(2025, 12, 31), [&] { Form25->priceAveragePiecework(); });
        // December only: 5 × 8 h earning 5 × 96 × 12.5 = 6000.
        QCOMPARE(value(QStringLiteral("select string_agg(price::text, ',' order by i_holiday, i_night) from accounts_dep.fatigue "
                                      "where id_p=%1 and id_o=7778").arg(w)).toString(),
                 QStringLiteral("150.00,180.00,300.00,360.00"));
        // 6000 / 40 = 150 an hour, times 1, 1.2, 2 and 2.4; with no records idle's price becomes
        // 0, and w's kind-7777 line keeps its 99.
        QCOMPARE(value(QStringLiteral("select price from accounts_dep.fatigue where id_p=%1").arg(idle)).toDouble(), 0.0);
        QCOMPARE(value(QStringLiteral("select price from accounts_dep.fatigue where id_p=%1 and id_o=7777").arg(w)).toDouble(), 99.0);
    }
    // The list's date field: a whole date typed and a day moved to in the
    // calendar are the day of the lines and "Выходной" at once, without Enter.
    void listShowsTheDayOfItsField()
    {
        const QDate friday = Saturday.addDays(-1);
        showActive(program->journal);
        program->dialogs.whenShown(Form25, [&] {
            // Typed without separators and without Enter; the parameter and the day-off box follow
            // at once.
            typeDate(Form25->DTPcker1, friday.toString("ddMMyyyy"));
            QCOMPARE(Form25->fatigue->param("d_date").toDate(), friday);
            QVERIFY(!Form25->CBox1->isChecked());
            // The Right arrow in the open calendar moves to Saturday, and clicking the grid closes
            // it.
            openCalendar(Form25->DTPcker1);
            pressKey(Qt::Key_Right);
            clickAway(Form25->DBGrid1);
            QCOMPARE(Form25->DTPcker1->date(), Saturday);
            QCOMPARE(Form25->fatigue->param("d_date").toDate(), Saturday);
            QVERIFY(Form25->CBox1->isChecked());
        });
        click(program->journal->Button5);
        program->journal->hide();
    }

    // The list acts on the date it shows, however the date was set, and the
    // card shows the price and sum that a save stores.
    void typedDateAndTheCardsPrice()
    {
        const QDate sunday(2024, 4, 7), tuesday(2024, 4, 9);
        // Hourly norm of the operation of kind 7777.
        const double norm = value(QStringLiteral("select n.price from accounts_dep.norm n join accounts_dep.oper o on o.id=n.o_id "
                                                 "where o.vid=7777")).toDouble();
        // Formats a number as the card does, up to 15 significant digits with a decimal comma.
        const auto shown = [](double v) { return QString::number(v, 'g', 15).replace('.', ','); };
        // The card filled as the pickers would, hours typed, night as asked; it
        // says what it will store.
        QStringList cardShowed;
        const auto fillCard = [&](bool night) {
            Form24->workerId = worker;
            Form24->groupId = group;
            // selectAll makes the typed 4 replace whatever the field held.
            Form24->Edit6->selectAll();
            QTest::keyClicks(Form24->Edit6, QStringLiteral("4"));
            if (night)
                click(Form24->CBox1);
            // Records what the card shows before saving, as "price x 4 = sum".
            cardShowed << Form24->DBEdit1->text() + " x 4 = " + Form24->DBEdit2->text();
            screenshot(Form24, night ? QStringLiteral("household-card-night") : QStringLiteral("household-card-holiday"));
            click(Form24->Button1);
        };
        // Cleared, so the final check sees only this slot's messages.
        program->dialogs.messages.clear();
        showActive(program->journal);
        program->dialogs.whenShown(Form25, [&] {
            // A Sunday chosen with Enter, then a Tuesday typed over it, then "Добавить".
            typeDate(Form25->DTPcker1, sunday.toString("dd.MM.yyyy"));
            // Enter applies the Sunday, so the day-off box is ticked.
            QTest::keyClick(Form25->DTPcker1, Qt::Key_Return);
            QVERIFY(Form25->CBox1->isChecked());
            // The Tuesday is typed but not confirmed; the line added next must still use it.
            typeDate(Form25->DTPcker1, tuesday.toString("dd.MM.yyyy"));
            program->dialogs.whenShown(Form24, [&] { fillCard(true); });
            click(Form25->Button5);
            QVERIFY(!Form25->CBox1->isChecked());
            QCOMPARE(Form25->fatigue->param("d_date").toDate(), tuesday);
            QVERIFY(Form25->fatigue->locate("id_p", worker)); // the list shows what was stored

            // Back to the Sunday: a holiday line, priced double, day work.
            typeDate(Form25->DTPcker1, sunday.toString("dd.MM.yyyy"));
            program->dialogs.whenShown(Form24, [&] { fillCard(false); });
            click(Form25->Button5);
            QVERIFY(Form25->CBox1->isChecked());
            QVERIFY(Form25->fatigue->locate("id_p", worker));
            screenshot(Form25, QStringLiteral("household-list-typed-date"));
        });
        click(program->journal->Button5);
        program->journal->hide();
        QVERIFY2(program->dialogs.messages.isEmpty(), qPrintable(program->dialogs.texts().join('|')));
        // Tuesday night costs norm × 1.2 an hour and the Sunday holiday day norm × 2, each for 4
        // hours.
        QCOMPARE(cardShowed, (QStringList{shown(norm * 1.2) + " x 4 = " + shown(norm * 1.2 * 4),
                                          shown(norm * 2) + " x 4 = " + shown(norm * 2 * 4)}));
        // Newest first: the Tuesday with flags 01 (holiday 0, night 1), then the Sunday with 10.
        QCOMPARE(value(QStringLiteral("select string_agg(to_char(d_date, 'DD.MM')||' '||(price*cnt)::float8||' '||i_holiday||i_night, "
                                      "'; ' order by d_date desc) from accounts_dep.fatigue where id_p=%1 and i_mnth=4 and i_year=2024")
                           .arg(worker)).toString(),
                 QStringLiteral("09.04 %1 01; 07.04 %2 10").arg(norm * 1.2 * 4).arg(norm * 2 * 4));
    }
};

QTEST_MAIN(TestHousehold)
#include "tst_household.moc"
