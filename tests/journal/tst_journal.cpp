// The shift journal on real rows: approval toggle, deletion with the hours
// upkeep, the day-off box, shift choice, activation and refused statements.
#include "TestSupport.h"

#include "widgets/Widgets.h"

#include "app/LoginWindow.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"
#include "journal/RecordEditor.h"
#include "widgets/DBGrid.h"
#include "widgets/DatePicker.h"
#include "widgets/NumberEdits.h"
#include "widgets/DayOffBox.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QWheelEvent>
#include <QScreen>
#include <QtTest>

using namespace testsupport;

namespace {
// A Monday and a Saturday long before the demo data.
const QDate Monday(2020, 3, 2);
const QDate Saturday(2020, 3, 7);
} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<SignedIn> program;
    ScriptedDialogs *dialogs = nullptr;
    TForm1 *journal = nullptr;

    int addRecord(int worker, int shift, const QDate &day, int hours, const QString &mark, int product = 101)
    {
        execSql(*db, QStringLiteral(
            "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize) "
            "values (%1, %6, (select min(id) from accounts_dep.oper where i_id=%6 and vid=3), 2.5, 10, 1, '%2', %3, 0, %4, '%2', '%5', 0)")
            .arg(worker).arg(day.toString("dd.MM.yyyy")).arg(shift).arg(hours).arg(mark).arg(product));
        return queryValue(*db, "select max(id) from accounts_dep.smena").toInt();
    }
    void showDay(const QDate &day)
    {
        journal->DateT->setDate(day);
        journal->changeDate();
    }
    QString markOf(int id)
    {
        return queryValue(*db, QStringLiteral("select ok from accounts_dep.smena where id=%1").arg(id)).toString();
    }
    QVariant cell(int worker, int shift, int day)
    {
        return queryValue(*db, QStringLiteral("select d%3 from accounts_dep.h_tabel where w_id=%1 and smena=%2 "
                                              "and month=3 and year=2020").arg(worker).arg(shift).arg(day));
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo);
    }
    void init()
    {
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
        dialogs = &program->dialogs;
        journal = program->journal;
    }
    void cleanup() { program.reset(); }
    void cleanupTestCase() { db.reset(); }

    void approvalToggle()
    {
        const int ok = addRecord(104, 1, Monday, 8, "ok");
        const int da = addRecord(105, 1, Monday, 8, "да");
        const int no = addRecord(106, 1, Monday, 8, "no");
        const int other = addRecord(107, 1, Monday, 8, "xx");
        showDay(Monday);
        Dataset *list = journal->ShiftData();
        QCOMPARE(list->recordCount(), 4);

        DatasetModel *model = journal->DBGrid2->datasetModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int okColumn = model->columnOf("ok");
        const QColor green(0, 128, 0);
        const QColor red(255, 0, 0);

        const struct { int id; QString after; QColor before; } cases[] = {
            {ok, "no", green}, {da, "no", green}, {no, "ok", red}, {other, "ok", red}};
        for (const auto &c : cases) {
            QVERIFY(list->locate("id", c.id));
            const int row = list->currentRow();
            QCOMPARE(model->data(model->index(row, okColumn), Qt::ForegroundRole).value<QColor>(), c.before);
            QVERIFY(model->data(model->index(row, okColumn), Qt::FontRole).value<QFont>().bold());
            journal->toggleApproval();
            QCOMPARE(markOf(c.id), c.after);
            QCOMPARE(list->currentRow(), row); // back on the same row number
        }

        // The mark keeps its colour on the selected row too.
        journal->show(); // shows today; back to the day of the test
        showDay(Monday);
        QVERIFY(list->locate("id", ok)); // now "no": red
        const QRect cellRect = journal->DBGrid2->visualRect(model->index(list->currentRow(), okColumn));
        const QImage cellImage = journal->DBGrid2->viewport()->grab(cellRect).toImage();
        bool redText = false;
        for (int y = 0; y < cellImage.height() && !redText; ++y)
            for (int x = 0; x < cellImage.width() && !redText; ++x) {
                const QColor c = cellImage.pixelColor(x, y);
                redText = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        QVERIFY(redText);
        journal->hide();

        // The foreman cannot approve.
        journal->UserRole = QStringLiteral("brovink");
        journal->SignedInRole = Role::Foreman;
        QVERIFY(list->locate("id", no));
        journal->toggleApproval();
        QCOMPARE(markOf(no), QStringLiteral("ok"));
    }

    void emptyListIgnoresActions()
    {
        showDay(QDate(2019, 1, 1));
        QCOMPARE(journal->ShiftData()->recordCount(), 0);
        journal->toggleApproval();
        journal->changeRecord();
        journal->deleteRecord();
        QVERIFY(dialogs->messages.isEmpty());
        QVERIFY(dialogs->shownDialogs.isEmpty());
    }

    void deleteKeepsTheHoursTimesheet()
    {
        // Worker 108 worked two records on the 2nd and one on the 3rd in shift 2.
        const int first = addRecord(108, 2, Monday, 5, "no");
        const int second = addRecord(108, 2, Monday, 3, "no", 102);
        const int third = addRecord(108, 2, Monday.addDays(1), 7, "no");
        execSql(*db, "insert into accounts_dep.h_tabel (w_id, month, year, smena, d2, d3) values (108, 3, 2020, 2, 8, 7)");
        journal->RadioButton2->setChecked(true);
        showDay(Monday);
        Dataset *list = journal->ShiftData();

        // No: nothing changes.
        dialogs->answers = {dialogs::Answer::No};
        QVERIFY(list->locate("id", first));
        journal->deleteRecord();
        // The question says which record goes.
        QCOMPARE(dialogs->messages.last().text,
                 QStringLiteral("Удалить позицию из списка?\nСоколов О.И., 02.03.2020, смена 2: ШК-800, Сборка, 10 шт."));
        QCOMPARE(dialogs->messages.last().caption, QStringLiteral("Удаление"));
        QCOMPARE(dialogs->messages.last().icon, dialogs::Icon::Question);
        QCOMPARE(dialogs->messages.last().buttons, dialogs::Buttons::YesNo);
        QCOMPARE(list->recordCount(), 2);
        QCOMPARE(cell(108, 2, 2).toInt(), 8);

        // Yes: the day keeps the hours that remain.
        QVERIFY(list->locate("id", first));
        journal->deleteRecord();
        QCOMPARE(list->recordCount(), 1);
        QCOMPARE(cell(108, 2, 2).toInt(), 3);
        QCOMPARE(cell(108, 2, 3).toInt(), 7);

        // The last record of the day empties the cell; the other day stays.
        QVERIFY(list->locate("id", second));
        journal->deleteRecord();
        QVERIFY(cell(108, 2, 2).isNull());
        QCOMPARE(cell(108, 2, 3).toInt(), 7);

        // The last record of the month removes the row, as a rebuild would.
        showDay(Monday.addDays(1));
        QVERIFY(journal->ShiftData()->locate("id", third));
        journal->deleteRecord();
        QCOMPARE(queryValue(*db, "select count(*) from accounts_dep.h_tabel where w_id=108 and year=2020").toInt(), 0);
    }

    void refusedStatementShowsTheServerMessage()
    {
        addRecord(109, 1, Monday, 8, "no");
        // Only the database's superuser may add a trigger to the records.
        superExec(*db, "create function refuse() returns trigger language plpgsql as $$ "
                       "begin raise exception 'Запись заблокирована бухгалтерией'; end $$");
        superExec(*db, "create trigger refuse before delete on accounts_dep.smena for each row execute function refuse()");
        showDay(Monday);
        const int rows = journal->ShiftData()->recordCount();
        journal->Button3->click();
        superExec(*db, "drop trigger refuse on accounts_dep.smena");
        QCOMPARE(dialogs->messages.size(), 2); // the question, then the error
        QVERIFY2(dialogs->messages[1].text.contains(QStringLiteral("Запись заблокирована бухгалтерией")),
                 qPrintable(dialogs->messages[1].text));
        QCOMPARE(dialogs->messages[1].icon, dialogs::Icon::Error);
        QCOMPARE(journal->ShiftData()->recordCount(), rows);
    }

    void dayOffFollowsTheDate()
    {
        showDay(Saturday);
        QVERIFY(journal->CBox1->isChecked());
        QVERIFY(journal->CBox1->styleSheet().contains("255, 0, 0"));
        QVERIFY(journal->CBox1->styleSheet().contains("bold"));
        showDay(Monday);
        QVERIFY(!journal->CBox1->isChecked());
        QVERIFY(!journal->CBox1->styleSheet().contains("255, 0, 0"));
        // In the window's font either way, its caption whole.
        showActive(journal);
        QCOMPARE(journal->CBox1->font().pointSizeF(), journal->font().pointSizeF());
        QVERIFY(journal->CBox1->width() >= journal->CBox1->sizeHint().width());
        journal->hide();
        // Checked by hand on a weekday, it stays until the date changes.
        journal->CBox1->setChecked(true);
        journal->reload();
        QVERIFY(journal->CBox1->isChecked());
    }

    void shiftButtonsBindTheGrid()
    {
        QRadioButton *buttons[] = {journal->RadioButton1, journal->RadioButton2, journal->RadioButton3,
                                   journal->RadioButton4};
        for (int shift = 1; shift <= 4; ++shift) {
            buttons[shift - 1]->click();
            QCOMPARE(journal->ShiftNo, shift);
            QCOMPARE(journal->DBGrid2->dataset(), DataModule6->shiftList(shift));
            QCOMPARE(journal->ShiftData(), DataModule6->shiftList(shift));
            for (int i = 0; i < 4; ++i)
                QCOMPARE(buttons[i]->styleSheet().contains("0, 128, 0"), i == shift - 1);
        }
    }

    void addPreparesTheEditor()
    {
        // The editor last showed a record with its prices.
        const int earlier = addRecord(110, 1, Monday, 6, "no");
        showDay(Monday);
        QVERIFY(journal->ShiftData()->locate("id", earlier));
        journal->changeRecord();
        QCOMPARE(Form11->Edit7->text(), QStringLiteral("2,5"));
        showDay(Monday); // the editor's closing brought the journal back to today
        Form11->Edit1->setText(QStringLiteral("old"));
        journal->addRecord();
        // No operation picked yet: no price of the record shown before.
        for (QLineEdit *price : {Form11->Edit7, Form11->Edit8, Form11->Edit9})
            QCOMPARE(price->text(), QString());
        QCOMPARE(Form11->price, 0.0);
        QCOMPARE(Form11->Tag, int(TForm11::Add));
        QCOMPARE(Form11->windowTitle(), QStringLiteral("Заведение новой позиции (11)"));
        QCOMPARE(Form11->DTimeP->date(), Monday);
        QCOMPARE(Form11->Edit1->text(), QString());
        QCOMPARE(Form11->Edit4->text(), QStringLiteral("0"));
        QCOMPARE(Form11->Edit6->text(), QStringLiteral("0"));
    }

    // Where a window goes so that it and its frame stay within the free part
    // of the screen.
    void windowsFitTheScreen_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        // On a 1280 x 1024 screen less a 40 px panel, a frame with a 30 px title bar.
        QTest::newRow("fits already") << QRect(100, 100, 400, 300) << QSize() << QRect(100, 100, 400, 300);
        QTest::newRow("a preview into the panel") << QRect(190, 12, 900, 1000) << QSize(200, 200) << QRect(190, 30, 900, 950);
        QTest::newRow("wider than the screen") << QRect(0, 30, 1284, 610) << QSize(800, 600) << QRect(4, 30, 1272, 610);
        QTest::newRow("off to the right") << QRect(1200, 100, 300, 200) << QSize() << QRect(976, 100, 300, 200);
        QTest::newRow("never below its minimum") << QRect(10, 40, 1400, 400) << QSize(1300, 300) << QRect(4, 40, 1300, 400);
    }
    void windowsFitTheScreen()
    {
        QFETCH(QRect, window);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(widgets::fittedGeometry(window, QMargins(4, 30, 4, 4), QRect(0, 0, 1280, 984), minimum), fitted);
    }
    // The journal, wider than a 1280 px screen as laid out, shows whole on it.
    void journalFitsTheScreen()
    {
        showActive(journal);
        const QRect free = journal->screen()->availableGeometry();
        const QRect frame = journal->frameGeometry();
        journal->hide();
        QVERIFY2(free.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    }

    // Every window the journal opens, however it is closed, leaves the journal
    // on today's records, and "Добавить" then presets today.
    void backOnTodayFromEveryWindow_data()
    {
        QTest::addColumn<QString>("opener"); // a menu item or a button of the journal
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("closeBox"); // the close box; otherwise Esc
        const struct { const char *opener, *window; bool closeBox; } rows[] = {
            {"N1", "Form5", false},   {"N4", "Form4", true},    {"N9", "Form27", false}, {"N13", "Form19", true},
            {"N20", "Form27", true},  {"N22", "Form31", false}, {"N18", "Form27", false}, {"N19", "Form31", true},
            {"N17", "Form27", true},  {"N23", "Form30", false}, {"N10", "Form18", true},  {"Button5", "Form25", false},
            {"Button1", "Form11", true},
        };
        for (const auto &r : rows)
            QTest::newRow(r.opener) << QString::fromLatin1(r.opener) << QString::fromLatin1(r.window) << r.closeBox;
    }
    void backOnTodayFromEveryWindow()
    {
        QFETCH(QString, opener);
        QFETCH(QString, window);
        QFETCH(bool, closeBox);
        showActive(journal);
        typeDate(journal->DateT, Monday.toString("dd.MM.yyyy"));
        QTest::keyClick(journal->DateT, Qt::Key_Return);
        QCOMPARE(journal->ShiftData()->param("data").toDate(), Monday);

        auto *shown = journal->findChild<QDialog *>(window);
        QVERIFY(shown);
        bool wasShown = false;
        dialogs->whenShown(shown, [&] {
            wasShown = shown->isVisible();
            if (closeBox)
                shown->close();
            else
                QTest::keyClick(shown, Qt::Key_Escape);
            QVERIFY(!shown->isVisible());
        });
        if (auto *item = journal->findChild<QAction *>(opener))
            item->trigger();
        else
            click(journal->findChild<QPushButton *>(opener));
        QVERIFY(wasShown);
        QCOMPARE(journal->DateT->date(), QDate::currentDate());
        QCOMPARE(journal->ShiftData()->param("data").toDate(), QDate::currentDate());

        QDate preset;
        dialogs->whenShown(Form11, [&] { preset = Form11->DTimeP->date(); });
        click(journal->Button1);
        QCOMPARE(preset, QDate::currentDate());
        journal->hide();
    }

    // However the journal's date changes, the lists and "Выходной" follow it
    // before anything else reads it: "Добавить" right after typing a date
    // presets that date, with that date's day-off flag.
    void dateChangesHoweverItIsMade_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QDate>("shown");
        QTest::newRow("typed, then Добавить") << "add" << Saturday;
        QTest::newRow("typed and Enter") << "enter" << Saturday;
        QTest::newRow("typed, then the grid") << "grid" << Saturday;
        QTest::newRow("typed without separators") << "digits" << Saturday;
        QTest::newRow("arrow key") << "up" << Saturday;
        QTest::newRow("mouse wheel") << "wheel" << Saturday;
        QTest::newRow("typed back to a weekday") << "weekday" << Monday;
        // Only the day typed: the date is not whole until the field reports it.
        QTest::newRow("day typed, then the grid") << "day, grid" << Saturday;
        QTest::newRow("day typed, then Копия from the keyboard") << "day, copy" << Saturday;
        QTest::newRow("day typed, then a window from the menu") << "day, menu" << Saturday;
    }
    void dateChangesHoweverItIsMade()
    {
        QFETCH(QString, how);
        QFETCH(QDate, shown);
        addRecord(111, 1, shown, 4, "no");
        const auto tidy = qScopeGuard([&] { execSql(*db, QStringLiteral("delete from accounts_dep.smena where w_id=111")); });
        showActive(journal);
        typeDate(journal->DateT, Saturday.addDays(-1).toString("dd.MM.yyyy"));
        QTest::keyClick(journal->DateT, Qt::Key_Return);
        QVERIFY(!journal->CBox1->isChecked()); // a Friday
        QDate preset;
        bool dayOffWhenAdding = false;
        QDate listed;
        int worker = 0;
        dialogs->whenShown(Form11, [&] {
            preset = Form11->DTimeP->date();
            dayOffWhenAdding = journal->CBox1->isChecked();
            listed = journal->ShiftData()->param("data").toDate();
            worker = Form11->workerId;
        });
        if (how.startsWith("day, ")) {
            typeDate(journal->DateT, shown.toString("dd"));
            QVERIFY(journal->DateT->isPending());
        }
        if (how == "day, copy" || how == "day, menu") {
            // The focus stays in the field, as when a menu opened from the
            // keyboard runs the item: the item's own action takes the date.
            if (how == "day, copy") {
                journal->N21->trigger();
                QCOMPARE(worker, 111); // the record of the day typed
            } else {
                auto *window = journal->findChild<QDialog *>(QStringLiteral("Form27"));
                dialogs->whenShown(window, [&] { listed = journal->ShiftData()->param("data").toDate(); });
                journal->findChild<QAction *>(QStringLiteral("N9"))->trigger();
            }
            QCOMPARE(listed, shown);
            journal->hide();
            return; // back from the window the journal shows today
        } else if (how == "day, grid") {
            click(journal->DBGrid2->viewport());
        } else if (how == "add") {
            typeDate(journal->DateT, shown.toString("dd.MM.yyyy"));
            click(journal->Button1);
            QCOMPARE(preset, shown);
            QCOMPARE(listed, shown);
            QVERIFY(dayOffWhenAdding);
            journal->hide();
            return; // back from the editor the journal shows today
        } else if (how == "enter") {
            typeDate(journal->DateT, shown.toString("dd.MM.yyyy"));
            QTest::keyClick(journal->DateT, Qt::Key_Return);
        } else if (how == "grid") {
            typeDate(journal->DateT, shown.toString("dd.MM.yyyy"));
            click(journal->DBGrid2->viewport());
        } else if (how == "digits") {
            typeDate(journal->DateT, shown.toString("ddMMyyyy"));
            QTest::keyClick(journal->DateT, Qt::Key_Enter);
        } else if (how == "up") {
            click(journal->DateT->findChild<QLineEdit *>(), QPoint(6, journal->DateT->height() / 2));
            QTest::keyClick(journal->DateT, Qt::Key_Up);
        } else if (how == "wheel") {
            click(journal->DateT->findChild<QLineEdit *>(), QPoint(6, journal->DateT->height() / 2));
            const QPointF at(journal->DateT->rect().center());
            QWheelEvent wheel(at, journal->DateT->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(journal->DateT, &wheel);
        } else if (how == "weekday") {
            typeDate(journal->DateT, Saturday.toString("dd.MM.yyyy"));
            QTest::keyClick(journal->DateT, Qt::Key_Return);
            QVERIFY(journal->CBox1->isChecked());
            typeDate(journal->DateT, shown.toString("dd.MM.yyyy"));
            click(journal->Button8); // "Обновить"
        }
        QCOMPARE(journal->DateT->date(), shown);
        QCOMPARE(journal->ShiftData()->param("data").toDate(), shown);
        QVERIFY(journal->ShiftData()->locate("w_id", 111));
        QCOMPARE(journal->CBox1->isChecked(), shown.dayOfWeek() >= 6);
        journal->hide();
    }

    // The calendar drop-down driven by the keyboard: its arrow keys move the
    // field, Enter or a click elsewhere takes the day moved to, Esc goes back
    // to the day before it opened. However it closes, the lists, "Выходной"
    // and "Добавить" are on the field's day.
    void calendarKeys_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<QDate>("shown");
        QTest::newRow("Enter") << "enter" << Saturday;
        QTest::newRow("Esc") << "escape" << Saturday.addDays(-1);
        QTest::newRow("a click elsewhere") << "away" << Saturday;
    }
    void calendarKeys()
    {
        QFETCH(QString, close);
        QFETCH(QDate, shown);
        addRecord(111, 1, Saturday, 4, "no");
        const auto tidy = qScopeGuard([&] { execSql(*db, QStringLiteral("delete from accounts_dep.smena where w_id=111")); });
        showActive(journal);
        typeDate(journal->DateT, Saturday.addDays(-1).toString("dd.MM.yyyy"));
        QTest::keyClick(journal->DateT, Qt::Key_Return);
        QWidget *calendar = openCalendar(journal->DateT);
        QVERIFY(calendar->isVisible());
        pressKey(Qt::Key_Right);
        QCOMPARE(journal->DateT->date(), Saturday);
        if (close == "enter")
            pressKey(Qt::Key_Return);
        else if (close == "escape")
            pressKey(Qt::Key_Escape);
        else
            clickAway(journal->DBGrid2);
        QVERIFY(!calendar->isVisible());
        QCOMPARE(journal->DateT->date(), shown);
        QCOMPARE(journal->ShiftData()->param("data").toDate(), shown);
        QCOMPARE(journal->ShiftData()->locate("w_id", 111), shown == Saturday);
        QCOMPARE(journal->CBox1->isChecked(), shown.dayOfWeek() >= 6);
        QDate preset;
        dialogs->whenShown(Form11, [&] { preset = Form11->DTimeP->date(); });
        click(journal->Button1);
        QCOMPARE(preset, shown);
        journal->hide();
    }

    // A whole date typed is the journal's day at once, without Enter: from a
    // Sunday, the Friday typed lists its records and clears "Выходной".
    void wholeTypedDateShowsAtOnce_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("eight digits") << "ddMMyyyy";
        QTest::newRow("with dots") << "dd.MM.yyyy";
    }
    void wholeTypedDateShowsAtOnce()
    {
        QFETCH(QString, format);
        const QDate friday = Saturday.addDays(-1);
        addRecord(111, 1, friday, 4, "no");
        const auto tidy = qScopeGuard([&] { execSql(*db, QStringLiteral("delete from accounts_dep.smena where w_id=111")); });
        showActive(journal);
        showDay(Saturday.addDays(1));
        QVERIFY(journal->CBox1->isChecked());
        typeDate(journal->DateT, friday.toString(format));
        QCOMPARE(journal->DateT->date(), friday);
        QCOMPARE(journal->ShiftData()->param("data").toDate(), friday);
        QVERIFY(journal->ShiftData()->locate("w_id", 111));
        QVERIFY(!journal->CBox1->isChecked());
        journal->hide();
    }

    void changeAndCopyPrepareTheEditor()
    {
        const int id = addRecord(110, 1, Saturday, 6, "no");
        showDay(Saturday);
        QVERIFY(journal->ShiftData()->locate("id", id));
        journal->changeRecord();
        QCOMPARE(Form11->Tag, int(TForm11::Change));
        QCOMPARE(Form11->windowTitle(), QStringLiteral("Изменение данных о позиции (11)"));
        QCOMPARE(Form11->Edit7->text(), QStringLiteral("2,5"));
        QCOMPARE(Form11->Edit9->text(), QStringLiteral("25"));
        QCOMPARE(Form11->Edit3->text(), QStringLiteral("10"));
        QCOMPARE(Form11->Edit4->text(), QStringLiteral("1"));
        QCOMPARE(Form11->Edit6->text(), QStringLiteral("6"));
        QCOMPARE(Form11->DTimeP->date(), Saturday);
        QCOMPARE(Form11->workerId, 110);
        QVERIFY(Form11->Edit2->text().endsWith(QStringLiteral("; Сборка; Готовая продукция")));
        QVERIFY(!Form11->Edit5->isEnabled()); // not a painting operation
        QCOMPARE(DataModule6->Oper->filter(), QStringLiteral("id=%1").arg(Form11->operId));
        // "Цена база" is the operation's price in the price list.
        const double base = queryValue(*db, QStringLiteral("select min(price) from accounts_dep.norm where o_id=%1").arg(Form11->operId)).toDouble();
        QCOMPARE(Form11->Edit8->text(), QString::number(base).replace('.', ','));

        // Copy is a change in copy mode, which the change leaves as it is.
        Form11->Tag = TForm11::Copy;
        journal->changeRecord();
        QCOMPARE(Form11->Tag, int(TForm11::Copy));
        QCOMPARE(Form11->windowTitle(), QStringLiteral("Изменение данных о позиции (11)"));
        journal->copyRecord();
        QCOMPARE(Form11->Tag, int(TForm11::None));
    }

    // The lists show the rows the statements promise, in their order: every
    // record of the day and shift, approved ones too once signed in, shift 1
    // by name, product, kind, mark and colour, the others by name.
    void listsShowTheirRows()
    {
        const QDate busiest = queryValue(*db, "select data from accounts_dep.smena group by data order by count(*) desc limit 1").toDate();
        showDay(busiest);
        for (int shift = 1; shift <= 4; ++shift) {
            // What the order promises, as keys: ties may come in any order.
            const QString key = shift == 1 ? QStringLiteral("p.s_caption || '|' || i.marka || '|' || v.vid || '|' || o.naimen || '|' || s.color")
                                           : QStringLiteral("p.s_caption");
            const QString order = shift == 1 ? QStringLiteral("p.s_caption, i.marka, v.vid, o.naimen, s.color")
                                             : QStringLiteral("p.s_caption");
            const QString expected = queryValue(*db, QStringLiteral(
                "select string_agg(%2, '~' order by %3) from accounts_dep.smena s join cmn_contractor.person p on p.id=s.w_id "
                "join accounts_dep.izdel i on i.id=s.i_id join accounts_dep.oper o on o.id=s.o_id "
                "join accounts_dep.vid_oper v on v.id=o.vid where s.smena=%1 and s.data='%4'")
                .arg(shift).arg(key, order, busiest.toString("dd.MM.yyyy"))).toString();
            Dataset *list = DataModule6->shiftList(shift);
            QStringList shown;
            for (list->first(); !list->eof(); list->next())
                shown.append(shift == 1 ? QStringList{list->asString("fio"), list->asString("marka"), list->asString("vid"),
                                                      list->asString("naimen"), list->asString("color")}.join(QLatin1Char('|'))
                                        : list->asString("fio"));
            QVERIFY2(shown.size() > 1, "the busiest day has records in every shift");
            QCOMPARE(shown.join(QLatin1Char('~')), expected);
        }
        // Before a role is known, shift 1 leaves the approved records out.
        const int notApproved = queryValue(*db, QStringLiteral("select count(*) from accounts_dep.smena where smena=1 and data='%1' and ok<>'ok'")
                                                    .arg(busiest.toString("dd.MM.yyyy"))).toInt();
        Dataset *first = DataModule6->Smena1;
        QVERIFY(first->recordCount() > notApproved);
        const QVariant mark = first->param("ok");
        first->close();
        first->setParam("ok", QStringLiteral("ok"));
        first->open();
        QCOMPARE(first->recordCount(), notApproved);
        first->close();
        first->setParam("ok", mark);
        first->open();
    }

    // "Изменить" on a painting record: the colour is there to change.
    void changeOfAPaintingRecordKeepsItsColour()
    {
        const int id = addRecord(110, 2, Saturday, 6, "no");
        execSql(*db, QStringLiteral("update accounts_dep.smena set o_id=(select min(o.id) from accounts_dep.oper o "
                                    "join accounts_dep.vid_oper v on v.id=o.vid where upper(v.vid) like '%КРАСКА%'), "
                                    "color=7 where id=%1").arg(id));
        execSql(*db, QStringLiteral("update accounts_dep.smena s set i_id=o.i_id from accounts_dep.oper o where o.id=s.o_id and s.id=%1").arg(id));
        journal->RadioButton2->click();
        showDay(Saturday);
        QVERIFY(journal->ShiftData()->locate("id", id));
        QVERIFY(journal->ShiftData()->asString("vid").toUpper().contains(QStringLiteral("КРАСКА")));
        journal->changeRecord();
        QVERIFY(Form11->Edit5->isEnabled());
        QCOMPARE(Form11->Edit5->text(), QStringLiteral("7"));
        journal->RadioButton1->click();
    }
};

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
