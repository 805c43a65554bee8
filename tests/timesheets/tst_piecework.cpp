// The piece-work timesheet window in its four views, opened from the menu of a
// signed-in program on the demo database.
#include "TestSupport.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "journal/ShiftJournal.h"
#include "reports/ExcelWriter.h"
#include "timesheets/PieceworkTimesheet.h"
#include "widgets/DBGrid.h"
#include "widgets/LookupCombo.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

// Each slot opens the window through the signed-in program and makes its checks inside the
// callback, while the window is shown. The checks written after the callback see what closing the
// window left behind.
class TestPiecework : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // Signed in once in initTestCase and shared by every slot. Its recorded dialogs are read by
    // rebuildKeepsTheCellsAndNeedsAYear and aViewAsPeopleUseIt.
    std::unique_ptr<SignedIn> program;
    // Receives the files written by ExcelWriter during the run. exportOfTheView reads the last
    // saved workbook back from it.
    QTemporaryDir exports;
    // Fixed when the test object is built. Each view opens on this month and year, so several
    // expected widths depend on this month's length.
    QDate today = QDate::currentDate();

    // Returns the single value that a query yields on the test database.
    QVariant value(const QString &text) { return queryValue(*db, text); }

    void openFromMenu(const char *item, const std::function<void()> &check)
    {
        // The check runs only while the window is shown. A slot that must know the check ran sets
        // its own flag, as fourViewsFromTheMenu does.
        whileShownFromMenu(*program, item, Form27, check);
    }

    // The view shown for another month, as the user would choose it.
    void chooseMonth(int month, int year)
    {
        // Month indexes start at zero, so month 12 selects index 11.
        Form27->ComboBox1->setCurrentIndex(month - 1);
        Form27->cb_year->offerKey(year);
        // The year is offered before it is set, so the key value set next is one the year combo
        // holds.
        Form27->cb_year->setKeyValue(year);
        // Called directly after both combos are set, so the view reloads once with the new month
        // and year together.
        Form27->monthChanged();
    }

    QHeaderView *header() { return Form27->DBGrid->horizontalHeader(); }
    // Day columns start at FirstDayColumn. Day 1 is that column itself, and day 31 is
    // FirstDayColumn + 30.
    bool dayShown(int day) { return !Form27->DBGrid->isColumnHidden(TForm27::FirstDayColumn + day - 1); }
    bool dayRed(int day)
    {
        // A day counts as red only when the header's foreground colour is exactly Qt::red; any
        // other colour, or none, counts as not red.
        return Form27->DBGrid->model()->headerData(TForm27::FirstDayColumn + day - 1, Qt::Horizontal, Qt::ForegroundRole)
                   .value<QColor>() == QColor(Qt::red);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(exports.isValid());
        ExcelWriter::setExportFolder(exports.path());
        // Both export settings are fixed before the database and the signed-in program exist, so
        // every later export in the run uses them.
        ExcelWriter::setHandOver(false);
        db = std::make_unique<TestDatabase>();
        // Every slot relies on this program existing, so it must come last in the setup.
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
    }

    // One row per view. The columns hold the menu item, the expected title, the dataset, the name
    // column's width for a 31-day month, and whether the night and hour-price columns are shown.
    void fourViewsFromTheMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<int>("nameWidth");
        QTest::addColumn<bool>("night");
        QTest::addColumn<bool>("hourPrice");
        // The night and hour-price flags say which columns stay visible in this view.
        QTest::newRow("piece work") << "N9" << "Табель сделка (27)" << "H_Tabel0" << 238 << false << true;
        QTest::newRow("household works") << "N20" << "Табель хоз. работы (27)" << "H_Tabel7777" << 208 << true << true;
        QTest::newRow("average piecework") << "N18" << "Табель ср. сдельная (27)" << "H_Tabel7778" << 208 << true << true;
        // This view's name column is the widest, because it hides both the night and the
        // hour-price columns.
        QTest::newRow("general") << "N17" << "Общий табель (27)" << "H_Tabel_all" << 304 << false << false;
    }

    void fourViewsFromTheMenu()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, dataset);
        QFETCH(int, nameWidth);
        QFETCH(bool, night);
        QFETCH(bool, hourPrice);
        bool shown = false;
        openFromMenu(item.toLatin1().constData(), [&] {
            shown = true;
            QCOMPARE(Form27->windowTitle(), caption);
            QCOMPARE(Form27->current()->objectName(), dataset);
            QVERIFY(Form27->current()->isActive());
            QCOMPARE(Form27->ComboBox1->currentIndex(), today.month() - 1);
            QCOMPARE(Form27->cb_year->key(), qint64(today.year()));
            QCOMPARE(Form27->DBGrid->isColumnHidden(TForm27::NightColumn), !night);
            QCOMPARE(Form27->DBGrid->isColumnHidden(TForm27::HourPriceColumn), !hourPrice);
            // Each day the month lacks hides one day column, and the name column grows by 20 for
            // it. April, for example, has 30 days, so the first view's width becomes 238 + 20 =
            // 258.
            const int hidden = 31 - today.daysInMonth();
            QCOMPARE(Form27->DBGrid->columnWidth(TForm27::NameColumn), nameWidth + 20 * hidden);
            // Checks the grid's model against Qt's model rules for as long as the tester lives,
            // and reports any breach as a test failure.
            QAbstractItemModelTester tester(Form27->DBGrid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            QVERIFY(Form27->current()->recordCount() > 0);
            // The month's hours from the records agree with the day cells.
            Dataset *d = Form27->current();
            // Every record's i_time must equal the sum of d1 to d31. The cells of days past the
            // month's end take part in the sum too.
            for (d->first(); !d->eof(); d->next()) {
                qint64 cells = 0;
                for (int day = 1; day <= 31; ++day)
                    cells += d->asInt(QStringLiteral("d%1").arg(day));
                QCOMPARE(d->asInt(QStringLiteral("i_time")), cells);
            }
            QVERIFY(!Form27->all_priceText->text().isEmpty());
            Form27->show();
            // The data tag names the picture, with spaces turned into hyphens; "piece work", for
            // example, becomes "timesheet-piece-work".
            screenshot(Form27, QStringLiteral("timesheet-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
            Form27->hide();
        });
        // Fails if the window never showed and the callback never ran. Otherwise the row would
        // pass without any of its checks.
        QVERIFY(shown);
        // Tidied up for the next view.
        QCOMPARE(Form27->DBGrid->columnWidth(TForm27::NameColumn), 208);
        QVERIFY(!Form27->DBGrid->isColumnHidden(TForm27::NightColumn));
        QVERIFY(!Form27->DBGrid->isColumnHidden(TForm27::HourPriceColumn));
        // Closing the window also closes both datasets.
        QVERIFY(!Form27->current()->isActive());
        QVERIFY(!Form27->q_year->isActive());
    }

    void monthsAndTheirDays()
    {
        openFromMenu("N20", [&] {
            // December runs into January of the next year.
            chooseMonth(12, 2026);
            // d_date2 holds the chosen month's first day and d_date1 the first day of the
            // following month. For December 2026, d_date1 therefore falls in 2027.
            QCOMPARE(Form27->current()->param(QStringLiteral("d_date2")).toDate(), QDate(2026, 12, 1));
            QCOMPARE(Form27->current()->param(QStringLiteral("d_date1")).toDate(), QDate(2027, 1, 1));
            QCOMPARE(Form27->price->param(QStringLiteral("d_date1")).toDate(), QDate(2027, 1, 1));
            // February of a leap year: 29 days, the name column takes two days' room.
            chooseMonth(2, 2024);
            QVERIFY(dayShown(29));
            QVERIFY(!dayShown(30) && !dayShown(31));
            // February 2024 has 29 days, so two day columns are hidden and the name column takes 2
            // × 20 more.
            QCOMPARE(Form27->DBGrid->columnWidth(TForm27::NameColumn), 208 + 40);
            // June 2024 starts on a Saturday; the width never creeps.
            chooseMonth(6, 2024);
            // The width is worked out from 208 for each month and not from the previous width.
            // After February's 248, June's 30 days give 208 + 20.
            QCOMPARE(Form27->DBGrid->columnWidth(TForm27::NameColumn), 208 + 20);
            QList<int> red;
            for (int day = 1; day <= 30; ++day)
                if (dayRed(day))
                    red.append(day);
            // The expected red days are exactly June 2024's Saturdays and Sundays.
            QCOMPARE(red, (QList<int>{1, 2, 8, 9, 15, 16, 22, 23, 29, 30}));
            QVERIFY(dayShown(30) && !dayShown(31));
            chooseMonth(1, 2024);
            QVERIFY(dayShown(31));
            // A 31-day month hides no day column, so the name column is back to 208.
            QCOMPARE(Form27->DBGrid->columnWidth(TForm27::NameColumn), 208);
        });
    }

    // March 2024: one worker with day and night household works, one with a
    // timesheet row but no hours.
    void workersOfAMonth()
    {
        // The lowest person id works both shifts, and the highest has a timesheet row but no
        // hours.
        const qint64 both = value(QStringLiteral("select min(id) from accounts_dep.person")).toLongLong();
        const qint64 idle = value(QStringLiteral("select max(id) from accounts_dep.person")).toLongLong();
        const qint64 group = value(QStringLiteral("select min(id) from cmn_classifier.item where id<>7777 and id_level=2")).toLongLong();
        for (int night : {0, 1})
            execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night) "
                                        "values (%1, 7777, %2, '04.03.2024', 3, 2024, %3, 120.5, %4)").arg(group).arg(both).arg(4 + night).arg(night));
        // A bare timesheet row with no day cells set.
        execSql(*db, QStringLiteral("insert into accounts_dep.h_tabel (smena, w_id, month, year) values (1, %1, 3, 2024)").arg(idle));
        openFromMenu("N20", [&] {
            chooseMonth(3, 2024);
            // The rebuild runs before the rows are read; the hidden PB shows it has finished.
            Form27->rebuildMonth();
            QVERIFY(Form27->PB->isHidden());
            Dataset *d = Form27->current();
            QStringList marks;
            for (d->first(); !d->eof(); d->next())
                if (d->asInt(QStringLiteral("id")) == both)
                    marks.append(d->asString(QStringLiteral("s_night")) + QLatin1Char(':') + d->asString(QStringLiteral("d4")) + QLatin1Char(':')
                                 + d->asString(QStringLiteral("f_price")));
            // Sorted so that the comparison does not depend on the order of the rows.
            marks.sort();
            // Money is exact, with its two decimals.
            QCOMPARE(marks, (QStringList{QStringLiteral("дн.:4:482,00"), QStringLiteral("ноч.:5:602,50")}));
            // The total for the kind is the sum of both lines: 482.00 + 602.50 = 1084.50.
            QCOMPARE(Form27->price7Text->text(), QStringLiteral("1084,50"));
        });
        openFromMenu("N17", [&] {
            chooseMonth(3, 2024);
            Dataset *d = Form27->current();
            QVERIFY(d->locate(QStringLiteral("id"), both));
            // The general view adds day and night for the same day: 4 + 5 = 9.
            QCOMPARE(d->asString(QStringLiteral("d4")), QStringLiteral("9"));
            QVERIFY(d->locate(QStringLiteral("id"), idle));
            // Here the worker without hours shows 0, while the view opened next leaves i_time and
            // f_price null for the same worker.
            QCOMPARE(d->asString(QStringLiteral("i_time")), QStringLiteral("0"));
        });
        openFromMenu("N9", [&] {
            chooseMonth(3, 2024);
            Dataset *d = Form27->current();
            QVERIFY(d->locate(QStringLiteral("id"), idle));
            QVERIFY(d->isNull(QStringLiteral("i_time")));
            QVERIFY(d->isNull(QStringLiteral("f_price")));
            QCOMPARE(d->asString(QStringLiteral("average_price")), QStringLiteral("0"));
        });
    }

    void rebuildKeepsTheCellsAndNeedsAYear()
    {
        // The rows with smena 0 are captured as text, each beginning with its id, before the
        // rebuild rewrites them.
        const QString before = value(QStringLiteral("select string_agg(t::text, '|' order by t::text) from accounts_dep.h_tabel t where smena=0")).toString();
        openFromMenu("N18", [&] {
            Form27->rebuildMonth();
            // Without a year nothing starts and nothing is deleted.
            Form27->cb_year->setCurrentIndex(-1);
            Form27->rebuildMonth();
            // The last recorded dialog must start with the year-not-chosen message.
            QVERIFY(program->dialogs.texts().last().startsWith(QStringLiteral("Год не выбран")));
        });
        const QString after = value(QStringLiteral("select string_agg(t::text, '|' order by t::text) from accounts_dep.h_tabel t where smena=0")).toString();
        // Same keys and cells, only the row ids are new.
        const auto withoutIds = [](const QString &rows) {
            // Removes each "(digits," so the leading id of every row drops out. The list is sorted
            // because new ids can change the order of the rows.
            QStringList list = QString(rows).remove(QRegularExpression(QStringLiteral("\\(\\d+,"))).split(QLatin1Char('|'));
            list.sort();
            return list;
        };
        QCOMPARE(withoutIds(after), withoutIds(before));
    }

    void exportOfTheView()
    {
        openFromMenu("N20", [&] {
            const int rows = Form27->current()->recordCount();
            QVERIFY(rows > 0);
            Form27->exportToExcel();
            // The button counts written rows against all rows, and both numbers equal the record
            // count once the export ends.
            QCOMPARE(Form27->Button2->text(), QStringLiteral("Excel (%1 из %1)").arg(rows));
            const QJsonArray sheet = workbookRows(sharedExcelWriter().savedFiles().last());
            // The sheet holds one title row, one header row and then one row per record.
            QCOMPARE(sheet.size(), rows + 2);
            // The title is the month's name as shown in the combo, followed by the year.
            QCOMPARE(sheet.at(0).toArray().at(0).toString(), Form27->ComboBox1->currentText() + QLatin1Char(' ') + QString::number(today.year()));
            QCOMPARE(sheet.at(1).toArray().at(0).toString(), QStringLiteral("Фамилия И.О."));
            // The header's third column holds the number 1, for day 1. The day columns therefore
            // start at column 2.
            QCOMPARE(sheet.at(1).toArray().at(2).toInt(), 1);
            QCOMPARE(sheet.at(1).toArray().at(35).toString(), QStringLiteral("Час (р.)"));
            Dataset *d = Form27->current();
            d->first();
            const QJsonArray first = sheet.at(2).toArray();
            QCOMPARE(first.at(0).toString(), d->asString(QStringLiteral("fio")));
            QCOMPARE(first.at(1).toString(), d->asString(QStringLiteral("s_night")));
            // Numbers are stored as numbers.
            QVERIFY(first.at(33).isDouble());
            // f_price is shown with a decimal comma; swapping it for a dot lets the text be read
            // as the number stored in the sheet.
            QCOMPARE(first.at(34).toDouble(), d->asString(QStringLiteral("f_price")).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
        });
        // Once the window has closed, the button's text no longer shows a count.
        QCOMPARE(Form27->Button2->text(), QStringLiteral("Excel"));
    }
    // What a person meets around a view: the name column keeps its width when
    // the window is shown, after a month change and on "Обновить"; closing the
    // window during an export leaves the button "Excel"; "Перестроить" says
    // what it changed.
    void aViewAsPeopleUseIt()
    {
        const qint64 worker = value(QStringLiteral("select min(id) from accounts_dep.person")).toLongLong();
        const qint64 group = value(QStringLiteral("select min(id) from cmn_classifier.item where id_level=2 and b_excluded=0")).toLongLong();
        // A February line for the current year whose cell is not yet in the timesheet. Because of
        // it, the first rebuild changes exactly one cell.
        execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night) "
                                    "values (%1, 7777, %2, '03.02.%3', 2, %3, 5, 100, 0)").arg(group).arg(worker).arg(today.year()));
        // The days hidden in the month the view opens on.
        const int hidden = 31 - QDate(today.year(), today.month(), 1).daysInMonth();
        // February hides three days in a common year (304 + 60 = 364) and two in a leap year
        // (344).
        const int february = 31 - QDate(today.year(), 2, 1).daysInMonth();
        QList<int> widths;
        QStringList said;
        // The callback only records values. They are checked after the trigger, outside the
        // window's lifetime.
        program->dialogs.whenShown(Form27, [&] {
            widths << Form27->DBGrid->columnWidth(TForm27::NameColumn);
            // Index 2 is March. The Up key moves to index 1, February, through the keyboard as a
            // person would.
            Form27->ComboBox1->setCurrentIndex(2);
            Form27->ComboBox1->setFocus();
            QTest::keyClick(Form27->ComboBox1, Qt::Key_Up); // February
            widths << Form27->DBGrid->columnWidth(TForm27::NameColumn);
            click(Form27->Button5);
            widths << Form27->DBGrid->columnWidth(TForm27::NameColumn);
            // Cleared so that the list holds only the messages from the two rebuilds.
            program->dialogs.messages.clear();
            click(Form27->Button3);
            // The second rebuild finds the timesheet already matching the records, so its message
            // differs from the first.
            click(Form27->Button3);
            said = program->dialogs.texts();
            // Closed with the close box while the export writes its rows.
            QVERIFY(Form27->current()->recordCount() > 0);
            // The zero-delay timer fires once the export lets events run, so the window closes
            // while the rows are still being written.
            QTimer::singleShot(0, Form27, [] { Form27->close(); });
            click(Form27->Button2);
            QVERIFY(!Form27->isVisible());
        });
        // The trigger opens the window, which runs the callback above. Every value compared below
        // was captured there.
        program->journal->N17->trigger();
        // Button5 keeps February's width, so the second and third widths are equal.
        QCOMPARE(widths, (QList<int>{304 + 20 * hidden, 304 + 20 * february, 304 + 20 * february}));
        QCOMPARE(said, (QStringList{QStringLiteral("Перестроено: изменено ячеек — 1."),
                                    QStringLiteral("Перестроено: табель уже совпадал с записями, ничего не изменено.")}));
        QCOMPARE(Form27->Button2->text(), QStringLiteral("Excel"));
    }
};

QTEST_MAIN(TestPiecework)
#include "tst_piecework.moc"
