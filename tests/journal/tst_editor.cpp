// The production record editor on a real database: add, change and copy with
// their checks, the hours timesheet cell of each save, and the brigade.
#include "TestSupport.h"

#include "app/LoginWindow.h"
#include "data/Dataset.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"
#include "journal/RecordEditor.h"
#include "journal/RecordStore.h"
#include "journal/BrigadeHoursDialog.h"
#include "journal/TypeAhead.h"
#include "reference/PriceList.h"
#include "reference/WorkerList.h"
#include "widgets/DBGrid.h"
#include "widgets/DatePicker.h"
#include "widgets/DayOffBox.h"
#include "widgets/NumberEdits.h"
#include "widgets/RadioGroup.h"
#include "widgets/SuggestionList.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QtTest>

using namespace testsupport;

namespace {
const QDate Day(2020, 3, 31); // a Tuesday, the last of the month
}

class TestEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<SignedIn> program;
    ScriptedDialogs *dialogs = nullptr;
    TForm1 *journal = nullptr;

    QVariant value(const QString &text) { return queryValue(*db, text); }
    int operationOf(int product, int kind)
    {
        return value(QStringLiteral("select id from accounts_dep.oper where i_id=%1 and vid=%2 and naimen=0").arg(product).arg(kind)).toInt();
    }
    QVariant cell(int worker, int shift, const QDate &day)
    {
        return value(QStringLiteral("select d%4 from accounts_dep.h_tabel where w_id=%1 and smena=%2 and month=%3 and year=%5")
                         .arg(worker).arg(shift).arg(day.month()).arg(day.day()).arg(day.year()));
    }
    // Fills the editor as the pickers and the keyboard would.
    void fill(int worker, int product, int kind, double price, const QString &quantity, const QString &hours,
              const QString &rejects = QStringLiteral("0"))
    {
        Form11->workerId = worker;
        Form11->Edit1->setText(value(QStringLiteral("select fio from accounts_dep.person where id=%1").arg(worker)).toString());
        Form11->itemId = product;
        Form11->operId = operationOf(product, kind);
        Form11->price = price;
        Form11->Edit2->setText(value(QStringLiteral("select marka || '; ' || (select vid from accounts_dep.vid_oper where id=%2) "
                                                    "|| '; Готовая продукция' from accounts_dep.izdel where id=%1")
                                         .arg(product).arg(kind)).toString());
        Form11->Edit3->setText(quantity);
        Form11->Edit4->setText(rejects);
        Form11->Edit6->setText(hours);
        // The editor opens on the journal's day.
        journal->DateT->setDate(Day);
        Form11->DTimeP->setDate(Day);
    }
    // Opens the editor from the journal's "Добавить" and acts in it.
    void addThrough(std::function<void()> act)
    {
        dialogs->onExec = [act](QDialog *d) {
            if (d == Form11)
                act();
            return int(QDialog::Rejected);
        };
        journal->addRecord();
        dialogs->onExec = {};
    }

    // The journal on screen on a day, reached by typing the date and Enter.
    void journalOn(const QDate &day)
    {
        showActive(journal);
        typeDate(journal->DateT, day.toString("dd.MM.yyyy"));
        QTest::keyClick(journal->DateT, Qt::Key_Return);
        QCOMPARE(journal->ShiftData()->param("data").toDate(), day);
    }
    // A click on a record of the journal's list.
    void clickRecord(int id)
    {
        Dataset *list = journal->ShiftData();
        QVERIFY(list->locate("id", id));
        DBGrid *grid = journal->DBGrid2;
        click(grid->viewport(), grid->visualRect(grid->model()->index(list->currentRow(), 0)).center());
        QCOMPARE(list->asInt("id"), id);
    }

    // Keys pressed as a person presses them, written as README "A foreman's
    // day" writes them: {Name} is one key, any other character one typed
    // key; blanks only separate.
    QStringList keys;
    int pressed = 0;
    static QStringList keystrokes(const QString &sequence)
    {
        QStringList out;
        for (const QString &group : sequence.split(' ', Qt::SkipEmptyParts)) {
            if (group.startsWith('{'))
                out.append(group);
            else
                for (const QChar c : group)
                    out.append(QString(c));
        }
        return out;
    }
    // The window takes the keys that follow for as long as it is shown; a
    // window it opens meanwhile takes them in its turn (see driveEach).
    void drive(QWidget *window)
    {
        static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> named = {
            {"{Insert}", {Qt::Key_Insert, Qt::NoModifier}}, {"{Enter}", {Qt::Key_Return, Qt::NoModifier}},
            {"{F6}", {Qt::Key_F6, Qt::NoModifier}},         {"{F9}", {Qt::Key_F9, Qt::NoModifier}},
            {"{Ctrl+Enter}", {Qt::Key_Return, Qt::ControlModifier}}};
        while (pressed < keys.size() && window->isVisible()) {
            // As on a desktop, the window under one that closed has the keyboard again.
            QApplication::processEvents();
            if (QApplication::activeWindow() != window)
                QApplication::setActiveWindow(window);
            QWidget *target = window->focusWidget() ? window->focusWidget() : window;
            const QString key = keys.at(pressed++);
            if (named.contains(key))
                QTest::keyClick(target, named[key].first, named[key].second);
            else if (key.startsWith('{'))
                QFAIL(qPrintable("no such key " + key));
            else
                typeText(target, key);
        }
    }
    // Each time window is shown it takes its keys; after them, atEnd.
    void driveEach(QDialog *window, std::function<void()> atEnd = {})
    {
        dialogs->whenShown(window, [this, window, atEnd] {
            driveEach(window, atEnd);
            drive(window);
            if (atEnd && pressed == keys.size() && window->isVisible())
                atEnd();
        });
    }

private slots:
    void initTestCase() { db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo); }
    void init()
    {
        program = std::make_unique<SignedIn>(*db, QStringLiteral("brovink"));
        dialogs = &program->dialogs;
        journal = program->journal;
    }
    void cleanup() { program.reset(); }
    void cleanupTestCase() { db.reset(); }

    void addWithBothPickers()
    {
        journal->RadioButton2->click();
        bool fieldsLocked = false, brigadeOffered = false, listed = false;
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form5) {
                DataModule6->Workers->locate("id", 103);
                Form5->takeRow();
                return Form5->result();
            }
            if (d == Form4) {
                DataModule6->Oper->locate("id", operationOf(101, 3));
                Form4->takeRow();
                return Form4->result();
            }
            if (d == Form11) {
                Form11->pickWorker();
                Form11->pickOperation();
                Form11->DTimeP->setDate(Day);
                typeText(Form11->Edit3, QStringLiteral("12x"));
                Form11->Edit6->setText(QStringLiteral("7"));
                // The journal shows the day the record is saved on.
                journal->DateT->setDate(Day);
                journal->changeDate();
                Form11->save();
                // The save itself refreshed the journal's list.
                listed = journal->ShiftData()->locate("id", Form11->currentRecordId);
                fieldsLocked = !Form11->Edit3->isEnabled() && !Form11->Button1->isEnabled();
                brigadeOffered = Form11->CheckBox1->isEnabled();
                Form11->reject();
            }
            return int(QDialog::Rejected);
        };
        journal->addRecord();
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QVERIFY(fieldsLocked);
        QVERIFY(brigadeOffered);
        QVERIFY(listed);
        QCOMPARE(Form11->Edit1->text(), QStringLiteral("Сидоров С.В."));
        QCOMPARE(Form11->Edit2->text(), QStringLiteral("ШК-800; Сборка; Готовая продукция"));
        const double least = value(QStringLiteral("select min(price) from accounts_dep.norm where o_id=%1").arg(operationOf(101, 3))).toDouble();
        QCOMPARE(Form11->Edit8->text(), QString::number(least).replace('.', ','));
        const QString row = value(QStringLiteral(
            "select w_id||'|'||i_id||'|'||cena||'|'||kol_vo||'|'||brak||'|'||time||'|'||smena||'|'||ok||'|'||color||'|'||prize"
            "||'|'||(vvod::date=current_date) from accounts_dep.smena where id=%1").arg(Form11->currentRecordId)).toString();
        QCOMPARE(row, QStringLiteral("103|101|%1|12|0|7|2|no|0|0|true").arg(least));
        QCOMPARE(cell(103, 2, Day).toInt(), 7); // the first record of the month makes the row
        QVERIFY(cell(103, 2, Day.addDays(-1)).isNull());
        // Closing returns the window to editing.
        QVERIFY(Form11->Edit3->isEnabled() && Form11->Button1->isEnabled());
    }

    void checksAndTimesheet()
    {
        journal->RadioButton1->click();
        // Missing fields.
        addThrough([&] {
            fill(104, 102, 3, 2.5, QString(), QStringLiteral("8"));
            Form11->save();
        });
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Все поля должны быть заполнены!"));
        // Two records of one day: the cell holds both.
        addThrough([&] {
            fill(104, 102, 3, 2.5, "10", "5");
            Form11->save();
            Form11->reject();
        });
        addThrough([&] {
            fill(104, 102, 4, 2.5, "10", "3");
            Form11->save();
            Form11->reject();
        });
        QCOMPARE(cell(104, 1, Day).toInt(), 8);
        // The same key again is refused; shift 2 leaves the shift 1 row alone.
        addThrough([&] {
            fill(104, 102, 4, 2.5, "1", "1");
            Form11->save();
        });
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Позиция с такими параметрами уже заведена!"));
        journal->RadioButton2->click();
        addThrough([&] {
            fill(104, 102, 4, 2.5, "1", "2");
            Form11->save();
            Form11->reject();
        });
        QCOMPARE(cell(104, 2, Day).toInt(), 2);
        QCOMPARE(cell(104, 1, Day).toInt(), 8);
        // 0 hours still make the row.
        addThrough([&] {
            fill(105, 102, 4, 2.5, "1", "0");
            Form11->save();
            Form11->reject();
        });
        QCOMPARE(cell(105, 2, Day).toInt(), 0);
    }

    void changeAndCopy()
    {
        journal->RadioButton1->click();
        addThrough([&] {
            fill(106, 103, 3, 3, "10", "6");
            Form11->save();
            Form11->reject();
        });
        const int id = Form11->currentRecordId;
        execSql(*db, QStringLiteral("update accounts_dep.smena set ok='ok', prize=15, vvod='01.01.2020' where id=%1").arg(id));
        journal->DateT->setDate(Day);
        journal->changeDate();
        QVERIFY(journal->ShiftData()->locate("id", id));

        // Change: not its own duplicate; keeps ok, prize 0, vvod today; moves the day.
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form11) {
                Form11->DTimeP->setDate(Day.addDays(-1));
                Form11->Edit6->setText(QStringLiteral("4"));
                Form11->save();
                Form11->reject();
            }
            return int(QDialog::Rejected);
        };
        journal->changeRecord();
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(value(QStringLiteral("select ok||'|'||prize||'|'||(vvod::date=current_date)||'|'||time||'|'||to_char(data,'DD.MM') "
                                      "from accounts_dep.smena where id=%1").arg(id)).toString(),
                 QStringLiteral("ok|0|true|4|30.03"));
        QCOMPARE(cell(106, 1, Day.addDays(-1)).toInt(), 4);
        QVERIFY(cell(106, 1, Day).isNull()); // the day it left keeps no hours

        // Copy of a record onto the same key is refused.
        journal->DateT->setDate(Day.addDays(-1));
        journal->changeDate();
        QVERIFY(journal->ShiftData()->locate("id", id));
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form11)
                Form11->save();
            return int(QDialog::Rejected);
        };
        journal->copyRecord();
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Позиция с такими параметрами уже заведена!"));
    }

    void paintingNeedsAColour()
    {
        journal->RadioButton1->click();
        addThrough([&] {
            fill(107, 104, 5, 2, "10", "8"); // Окраска
            Form11->Edit2->setText(Form11->Edit2->text().toLower()); // any letter case
            Form11->Edit5->setEnabled(true);
            Form11->save();
        });
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Все поля должны быть заполнены!"));
        addThrough([&] {
            fill(107, 104, 5, 2, "10", "8");
            Form11->Edit5->setText(QStringLiteral("3"));
            Form11->save();
            Form11->reject();
        });
        QCOMPARE(value(QStringLiteral("select color from accounts_dep.smena where id=%1").arg(Form11->currentRecordId)).toInt(), 3);
        // Another operation empties and disables the colour; saved with 0.
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form4) {
                DataModule6->Oper->locate("id", operationOf(104, 6));
                Form4->takeRow();
            }
            return int(QDialog::Rejected);
        };
        Form11->Edit5->setText(QStringLiteral("5"));
        Form11->Edit5->setEnabled(true);
        Form11->pickOperation();
        QVERIFY(Form11->Edit5->text().isEmpty());
        QVERIFY(!Form11->Edit5->isEnabled());
        QVERIFY(!Form11->Label6->isEnabled());
    }

    void pricesRoundHalfToEven()
    {
        journal->RadioButton1->click();
        addThrough([&] {
            fill(108, 105, 3, 1.03125, "2", "8");
            Form11->recalculate();
            QCOMPARE(Form11->Edit7->text(), QStringLiteral("1,0312"));
            Form11->save();
            Form11->reject();
        });
        QCOMPARE(value(QStringLiteral("select cena from accounts_dep.smena where id=%1").arg(Form11->currentRecordId)).toDouble(), 1.0312);
        Form11->price = 1.09375;
        Form11->recalculate();
        QCOMPARE(Form11->Edit7->text(), QStringLiteral("1,0938"));
        QCOMPARE(Form11->Edit9->text(), QStringLiteral("2,1875"));
    }

    void brigade_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("rejects");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("memberHours");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("amount");
        QTest::newRow("auxiliary worker") << 2.0 << "100" << "4" << "8" << 0 << 5 << 16.8 << 84.0;
        QTest::newRow("painting operator") << 2.0 << "100" << "4" << "8" << 1 << 5 << 28.8 << 144.0;
        QTest::newRow("rate rounded first") << 1.0 << "7" << "0" << "3" << 0 << 3 << 1.63 << 4.89;
    }
    void brigade()
    {
        QFETCH(double, price);
        QFETCH(QString, quantity);
        QFETCH(QString, rejects);
        QFETCH(QString, hours);
        QFETCH(int, kind);
        QFETCH(int, memberHours);
        QFETCH(double, rate);
        QFETCH(double, amount);
        journal->RadioButton1->click();
        static int worker = 110;
        ++worker;
        double listed = -1;
        int result = -1;
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form5) {
                DataModule6->Workers->locate("id", 125);
                Form5->takeRow();
                return Form5->result();
            }
            if (d == Form132) {
                Form132->Edit1->setText(QString::number(memberHours));
                Form132->confirm();
                return Form132->result();
            }
            if (d == Form11) {
                fill(worker, 106, 3, price, quantity, hours, rejects);
                Form11->save();
                Form11->CheckBox1->setChecked(true);
                Form11->RadioGroup1->setItemIndex(kind);
                Form11->addMember();
                listed = Form11->person->asFloat("f_count");
                Form11->saveBrigade();
                result = Form11->result();
            }
            return int(QDialog::Rejected);
        };
        journal->addRecord();
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(Form11->memberRate, rate);
        QCOMPARE(listed, amount);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(value(QStringLiteral("select cena||'|'||kol_vo||'|'||brak||'|'||time||'|'||i_id||'|'||ok||'|'||to_char(data,'DD.MM.YYYY') "
                                      "from accounts_dep.smena where o_id=7779 and w_id=125 and data='31.03.2020' and cena=%1").arg(amount)).toString(),
                 QStringLiteral("%1|1|0|%2|106|no|31.03.2020").arg(amount).arg(memberHours));
        QCOMPARE(value("select count(*) from accounts_dep.person_temp").toInt(), 0);
        execSql(*db, "delete from accounts_dep.smena where o_id=7779");
    }

    // The typical day for the README: the editor filled in, the journal with
    // the new record, the record approved.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("SMENA_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("SMENA_SCREENSHOTS not set");
        journal->RadioButton1->click();
        journal->show();
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form5) { // a brigade member
                DataModule6->Workers->locate("id", 125);
                Form5->takeRow();
                return Form5->result();
            }
            if (d == Form132) {
                Form132->Edit1->setText(QStringLiteral("4"));
                Form132->confirm();
                return Form132->result();
            }
            if (d == Form11) {
                Form11->show();
                typeText(Form11->Edit2, QStringLiteral("кр"));
                Form11->grab().save(folder + "/day-1-typing.png");
                QTest::keyClick(Form11->Edit2, Qt::Key_Escape);
                fill(101, 109, 3, 26.75, "14", "8", "1");
                Form11->recalculate();
                Form11->grab().save(folder + "/day-1-editor.png");
                Form11->save();
                Form11->CheckBox1->setChecked(true);
                Form11->addMember();
                Form11->grab().save(folder + "/day-2-saved.png");
                Form11->hide();
                Form11->reject();
            }
            return int(QDialog::Rejected);
        };
        journal->addRecord();
        journal->DateT->setDate(Day);
        journal->changeDate();
        journal->ShiftData()->locate("id", Form11->currentRecordId);
        journal->grab().save(folder + "/day-3-journal.png");
        journal->UserRole = QStringLiteral("0482");
        journal->toggleApproval();
        journal->grab().save(folder + "/day-4-approved.png");
        journal->hide();
    }

    void closingWithoutSavingTheBrigade()
    {
        journal->RadioButton1->click();
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form5) {
                DataModule6->Workers->locate("id", 126);
                Form5->takeRow();
                return Form5->result();
            }
            if (d == Form132) {
                Form132->Edit1->setText(QStringLiteral("2"));
                Form132->confirm();
                return Form132->result();
            }
            if (d == Form11) {
                fill(120, 107, 3, 1, "10", "0");
                Form11->save();
                Form11->CheckBox1->setChecked(true);
                Form11->addMember(); // 0 hours on the record: refused
                Form11->Edit6->setEnabled(true);
                Form11->Edit6->setText(QStringLiteral("4"));
                Form11->addMember();
                Form11->reject();
            }
            return int(QDialog::Rejected);
        };
        journal->addRecord();
        QVERIFY(dialogs->texts().contains(QStringLiteral("У записи 0 часов: доплату бригаде рассчитать нельзя. Укажите время записи.")));
        QCOMPARE(value("select count(*) from accounts_dep.person_temp").toInt(), 0);
        QCOMPARE(value("select count(*) from accounts_dep.smena where o_id=7779").toInt(), 0);
    }

    // "Изменить" on a record another workstation deletes meanwhile: the first
    // "Запись" says so, the second writes nothing, least of all into the
    // record the journal's list now stands on.
    void changeOfARecordDeletedElsewhere()
    {
        program.reset(); // an administrator changes records
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
        dialogs = &program->dialogs;
        journal = program->journal;
        const QDate day(2020, 4, 14);
        const int gone = insertRecord(*db, 104, day, 5);
        const int kept = insertRecord(*db, 105, day, 6);
        journalOn(day);
        clickRecord(gone);
        bool locked = false;
        dialogs->whenShown(Form11, [&] {
            execSql(*db, QStringLiteral("delete from accounts_dep.smena where id=%1").arg(gone));
            Form11->Edit3->selectAll();
            QTest::keyClicks(Form11->Edit3, QStringLiteral("99"));
            click(Form11->Button1);
            click(Form11->Button1);
            QTest::keyClick(Form11, Qt::Key_Return); // the default button
            locked = !Form11->Button1->isEnabled() && !Form11->Edit3->isEnabled();
        });
        click(journal->Button2);
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("Позиция уже удалена на другом рабочем месте: изменения не "
                                                              "записаны. Список обновлён.")});
        QVERIFY(locked);
        QCOMPARE(value(QStringLiteral("select w_id||'|'||kol_vo||'|'||time from accounts_dep.smena where id=%1").arg(kept)).toString(),
                 QStringLiteral("105|10|6"));
        QCOMPARE(value("select count(*) from accounts_dep.smena where kol_vo=99").toInt(), 0);
        // The next opening writes again.
        QVERIFY(Form11->Button1->isEnabled());
        journal->hide();
    }

    // "Изменить" writes the record it was opened on, and no other, wherever
    // the journal's list has moved meanwhile.
    void changeWritesTheRecordItOpened()
    {
        program.reset(); // an administrator changes records
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
        dialogs = &program->dialogs;
        journal = program->journal;
        const QDate day(2020, 4, 21);
        const int opened = insertRecord(*db, 104, day, 5);
        const int other = insertRecord(*db, 105, day, 6);
        journalOn(day);
        clickRecord(opened);
        dialogs->whenShown(Form11, [&] {
            QVERIFY(journal->ShiftData()->locate("id", other));
            Form11->Edit3->selectAll();
            QTest::keyClicks(Form11->Edit3, QStringLiteral("42"));
            click(Form11->Button1);
        });
        click(journal->Button2);
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
        const auto record = [&](int id) {
            return value(QStringLiteral("select w_id||'|'||kol_vo||'|'||time from accounts_dep.smena where id=%1").arg(id)).toString();
        };
        QCOMPARE(record(opened), QStringLiteral("104|42|5"));
        QCOMPARE(record(other), QStringLiteral("105|10|6"));
        journal->hide();
    }

    // A record is a duplicate only when every column of the check is the
    // same: worker, operation, product, day, shift and colour. A stored
    // record that differs in any one of them, such as one whose operation
    // was later moved to another product, leaves an add or a change free.
    void duplicateCheckWeighsEveryColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("every column the same") << "" << true;
        for (const char *column : {"worker", "operation", "product", "day", "shift", "colour"})
            QTest::newRow(column) << column << false;
    }
    void duplicateCheckWeighsEveryColumn()
    {
        QFETCH(QString, column);
        QFETCH(bool, duplicate);
        const QDate day(2020, 7, 14);
        records::Record stored{104, 101, operationOf(101, 3), QStringLiteral("2.5"), 10, 0, 8, 3, 1, day};
        records::Record other = stored;
        if (column == "worker")
            other.workerId = 105;
        else if (column == "operation")
            other.operId = operationOf(101, 4);
        else if (column == "product")
            other.itemId = 102; // the stored record's operation now belongs to another product
        else if (column == "day")
            other.day = day.addDays(1);
        else if (column == "shift")
            other.shift = 2;
        else if (column == "colour")
            other.colour = 5;
        const auto tidy = qScopeGuard([&] { execSql(*db, QStringLiteral("delete from accounts_dep.smena where data between '14.07.2020' and '15.07.2020'")); });
        QCOMPARE(records::add(*DataModule6, stored, *Form11->ins_smena).outcome, records::Outcome::Saved);
        const records::Outcome expected = duplicate ? records::Outcome::Duplicate : records::Outcome::Saved;
        // Added, and a third record changed into it.
        records::Record third = stored;
        third.workerId = 106;
        const int id = records::add(*DataModule6, third, *Form11->ins_smena).id;
        QCOMPARE(records::change(*DataModule6, id, other, *Form11->SmenaIU).outcome, expected);
        execSql(*db, QStringLiteral("delete from accounts_dep.smena where id=%1").arg(id));
        QCOMPARE(records::add(*DataModule6, other, *Form11->ins_smena).outcome, expected);
    }

    // A save refused as a duplicate writes nothing, not even the timesheet
    // row it locked to check.
    void refusedDuplicateWritesNothing()
    {
        const QDate day(2020, 5, 12);
        insertRecord(*db, 108, day, 8);
        const auto rows = [&] { return value("select count(*) from accounts_dep.h_tabel where w_id=108 and month=5 and year=2020").toInt(); };
        QCOMPARE(rows(), 0);
        journalOn(day);
        dialogs->whenShown(Form11, [&] {
            fill(108, 101, 3, 2.5, "10", "0");
            journal->DateT->setDate(day);
            typeDate(Form11->DTimeP, day.toString("dd.MM.yyyy"));
            Form11->Edit6->selectAll();
            QTest::keyClicks(Form11->Edit6, QStringLiteral("8"));
            click(Form11->Button1);
        });
        click(journal->Button1);
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("Позиция с такими параметрами уже заведена!")});
        QCOMPARE(rows(), 0);
        journal->hide();
    }

    // The keyboard alone: Insert opens the editor; Enter after "Кол-во"
    // goes on to "Время" instead of saving; a Tab one short of "Брак" never
    // lands in the date (a digit there would move the record to another
    // month); Enter in "Брак" saves.
    void keyboardCannotStoreWrongData()
    {
        const QDate day(2020, 4, 14);
        journalOn(day);
        const auto saved = [&] { return value("select count(*) from accounts_dep.smena where w_id=104 and data='14.04.2020'").toInt(); };
        int afterFirstEnter = -1;
        QWidget *focusAfterEnter = nullptr;
        QDate dateAfterDigit;
        dialogs->whenShown(Form11, [&] {
            fill(104, 101, 3, 2.5, QString(), QString());
            journal->DateT->setDate(day);
            Form11->DTimeP->setDate(day);
            Form11->Edit3->setFocus();
            QTest::keyClicks(Form11->Edit3, QStringLiteral("10"));
            QTest::keyClick(Form11->Edit3, Qt::Key_Return);
            afterFirstEnter = saved();
            focusAfterEnter = QApplication::focusWidget();
            QTest::keyClicks(Form11->Edit6, QStringLiteral("8"));
            // "Цвет" is off for assembly: one Tab from "Время" is "Брак".
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
            dateAfterDigit = Form11->DTimeP->date();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(Form11, Qt::Key_Escape);
        });
        QTest::keyClick(journal, Qt::Key_Insert);
        QCOMPARE(afterFirstEnter, 0);
        QCOMPARE(focusAfterEnter, static_cast<QWidget *>(Form11->Edit6));
        QCOMPARE(dateAfterDigit, day);
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(value("select kol_vo||'|'||time||'|'||brak||'|'||data from accounts_dep.smena where w_id=104 and data='14.04.2020'").toString(),
                 QStringLiteral("10|8|2|2020-04-14"));
        journal->hide();
    }

    // What is hardly ever meant is asked before it is saved, "Нет" first: a
    // record of 0 hours, of 0 pieces, or dated in another month than the
    // journal's day.
    void unlikelyRecordsAsk_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("asks");
        QTest::addColumn<int>("worker");
        QTest::newRow("0 hours") << "10" << "0" << QDate(2020, 4, 15) << "В записи 0 часов." << 105;
        QTest::newRow("0 pieces") << "0" << "8" << QDate(2020, 4, 15) << "В записи 0 штук." << 107;
        QTest::newRow("another month") << "10" << "8" << QDate(2020, 2, 15) << "Дата записи 15.02.2020 — в другом месяце" << 105;
    }
    void unlikelyRecordsAsk()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, hours);
        QFETCH(QDate, date);
        QFETCH(QString, asks);
        QFETCH(int, worker);
        const QDate journalDay(2020, 4, 15);
        journalOn(journalDay);
        const auto saved = [&] {
            return value(QStringLiteral("select count(*) from accounts_dep.smena where w_id=%1 and data='%2'")
                             .arg(worker)
                             .arg(date.toString("dd.MM.yyyy")))
                .toInt();
        };
        const int before = saved();
        for (const dialogs::Answer answer : {dialogs::Answer::No, dialogs::Answer::Yes}) {
            dialogs->messages.clear();
            dialogs->answers = {answer};
            dialogs->whenShown(Form11, [&] {
                fill(worker, 101, 3, 2.5, quantity, hours);
                journal->DateT->setDate(journalDay);
                Form11->DTimeP->setDate(date);
                QTest::keyClick(Form11->Edit4, Qt::Key_Return, Qt::ControlModifier);
                QTest::keyClick(Form11, Qt::Key_Escape);
            });
            QTest::keyClick(journal, Qt::Key_Insert);
            QVERIFY2(dialogs->messages.size() == 1 && dialogs->messages[0].text.startsWith(asks), qPrintable(dialogs->texts().join('|')));
            QCOMPARE(dialogs->messages[0].buttons, dialogs::Buttons::YesNoDefaultNo);
            QCOMPARE(saved(), before + (answer == dialogs::Answer::Yes ? 1 : 0));
        }
        journal->hide();
    }

    // The journal's keys: Insert adds, Enter on a focused "Добавить" too;
    // Enter or F2 in the list changes the record, Delete deletes it after
    // the question, F5 reloads; Enter in the date field only applies the
    // date. Each does nothing where the role disabled its button.
    void journalKeys()
    {
        const QDate day(2020, 4, 16);
        const int id = insertRecord(*db, 106, day, 8);
        for (const char *code : {"brovink", "0482"}) {
            // One program at a time: the windows are the program's own.
            program.reset();
            program = std::make_unique<SignedIn>(*db, QLatin1String(code));
            dialogs = &program->dialogs;
            journal = program->journal;
            const bool administrator = QLatin1String(code) == QLatin1String("0482");
            journalOn(day);
            QStringList opened;
            dialogs->onExec = [&](QDialog *d) {
                if (d == Form11)
                    opened.append(Form11->Tag == TForm11::Add ? QStringLiteral("add") : QStringLiteral("change"));
                return int(QDialog::Rejected);
            };
            QTest::keyClick(journal->DateT, Qt::Key_Return);
            QTest::keyClick(journal, Qt::Key_Insert);
            journal->Button1->setFocus();
            QTest::keyClick(journal->Button1, Qt::Key_Return);
            // The editor, closed, leaves the journal on its day.
            journalOn(day);
            clickRecord(id);
            QTest::keyClick(journal->DBGrid2, Qt::Key_Return);
            journalOn(day);
            clickRecord(id);
            QTest::keyClick(journal, Qt::Key_F2);
            const QStringList expected = administrator ? QStringList{"add", "add", "change", "change"} : QStringList{"add", "add"};
            QVERIFY2(opened == expected, qPrintable(QLatin1String(code) + QStringLiteral(": ") + opened.join(',')));
            QVERIFY(journal->Button2->toolTip().contains(QStringLiteral("F2")));
            dialogs->onExec = {};
            journalOn(day);
            clickRecord(id);
            QTest::keyClick(journal->DBGrid2, Qt::Key_Delete);
            QCOMPARE(value(QStringLiteral("select count(*) from accounts_dep.smena where id=%1").arg(id)).toInt(), administrator ? 0 : 1);
            QCOMPARE(dialogs->messages.size(), administrator ? 1 : 0);
            QTest::keyClick(journal, Qt::Key_F5);
            journal->hide();
        }
    }

    // The type-ahead's matching, on lists of its own: every typed word names
    // the row (the beginning of a word of the name, the mark or the kind, or
    // of a code), best first; an operation's words may run on ("кр9ш").
    void typeAheadFinds_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found"); // ids, best first
        QTest::newRow("personnel number, whole first") << "workers" << "104" << "104,1040";
        QTest::newRow("surname begun") << "workers" << "куз" << "104";
        QTest::newRow("surname and initial") << "workers" << "Куз н" << "104";
        QTest::newRow("an initial not his") << "workers" << "куз п" << "";
        QTest::newRow("ё as е") << "workers" << "ФЕД" << "111";
        QTest::newRow("apostrophe") << "workers" << "д'арт" << "130";
        QTest::newRow("apostrophe left out") << "workers" << "дарт" << "130";
        QTest::newRow("ERP personnel code") << "workers" << "т77" << "1040";
        QTest::newRow("initials do not run on") << "workers" << "кн" << "";
        QTest::newRow("nothing") << "workers" << "zzz" << "";
        QTest::newRow("mark and kind") << "operations" << "кр90 шл" << "1";
        QTest::newRow("kind and mark") << "operations" << "шл кр-90" << "1";
        QTest::newRow("one word running on") << "operations" << "кр9ш" << "1";
        QTest::newRow("two marks, list order") << "operations" << "кр шл" << "1,4";
        QTest::newRow("semi-finished") << "operations" << "кр90 кр заг" << "3";
        QTest::newRow("operation code (scanner)") << "operations" << "37" << "37";
        QTest::newRow("operation code before product code") << "operations" << "110" << "110,1,2,3";
        QTest::newRow("product code and kind") << "operations" << "110 шл" << "1";
        QTest::newRow("mark of three parts") << "operations" << "обед окр" << "110";
        QTest::newRow("kind the mark has not") << "operations" << "кр90 сб" << "";
    }
    void typeAheadFinds()
    {
        QFETCH(QString, list);
        QFETCH(QString, typed);
        QFETCH(QString, found);
        const QVector<typeahead::Worker> workers = {
            {101, "Иванов А.А.", "101"},        {1040, "Ёлкин П.П.", "Т-77"}, {104, "Кузнецов Н.Н.", "104"},
            {111, "Фёдоров А.А.", "111"},       {130, "Д'Артаньян Л.Ф.", "130"},
        };
        const QVector<typeahead::Operation> operations = {
            {1, 110, 0, 10, "КР-90", "Шлифовка"},  {2, 110, 0, 10, "КР-90", "Кромление"},
            {3, 110, 1, 10, "КР-90", "Кромление"}, {4, 109, 0, 10, "КР-160", "Шлифовка"},
            {37, 101, 0, 10, "ШК-800", "Сборка"},  {110, 104, 0, 10, "СТ-ОБЕД-90", "Окраска"},
        };
        QStringList ids;
        if (list == "workers")
            for (int row : typeahead::findWorkers(workers, typed))
                ids.append(QString::number(workers.at(row).id));
        else
            for (int row : typeahead::findOperations(operations, typed))
                ids.append(QString::number(operations.at(row).operId));
        QCOMPARE(ids.join(','), found);
    }

    // In the editor: a text that names nobody says so under the field and
    // keeps the keyboard there, without a box; Enter takes the first match;
    // a scanned operation code and Enter take that operation with its price
    // for the day (a Saturday: doubled); text typed over a choice is no
    // choice: its price goes, and "Запись" says how to choose.
    void typeAheadInTheEditor()
    {
        const QDate saturday(2020, 4, 25);
        journalOn(saturday);
        QVERIFY(journal->CBox1->isChecked());
        const int oper = operationOf(110, 4);
        const double base = value(QStringLiteral("select min(price) from accounts_dep.norm where o_id=%1").arg(oper)).toDouble();
        QString noMatch, afterWorker, afterOperation, priceShown, priceAfterTypingOver;
        bool stayed = false, boxesWhileTyping = true;
        dialogs->whenShown(Form11, [&] {
            typeText(Form11->Edit1, QStringLiteral("zzz"));
            QTest::keyClick(Form11->Edit1, Qt::Key_Return);
            stayed = Form11->Edit1->hasFocus() && Form11->WorkerSuggestions->isVisible();
            noMatch = Form11->WorkerSuggestions->count() == 1 ? Form11->WorkerSuggestions->item(0)->text() : QString();
            boxesWhileTyping = !dialogs->messages.isEmpty();
            Form11->Edit1->selectAll();
            typeText(Form11->Edit1, QStringLiteral("куз"));
            screenshot(Form11, QStringLiteral("editor-typing-worker"));
            QTest::keyClick(Form11->Edit1, Qt::Key_Return);
            afterWorker = Form11->Edit1->text() + '|' + QString::number(Form11->workerId) + '|' + Form11->focusWidget()->objectName();
            // A scanner types the code and Enter.
            typeText(Form11->Edit2, QString::number(oper));
            QTest::keyClick(Form11->Edit2, Qt::Key_Enter);
            afterOperation = Form11->Edit2->text() + '|' + QString::number(Form11->operId) + '|' + Form11->focusWidget()->objectName();
            priceShown = Form11->Edit7->text();
            typeText(Form11->Edit3, QStringLiteral("5"));
            QTest::keyClick(Form11->Edit3, Qt::Key_Return);
            typeText(Form11->Edit6, QStringLiteral("8"));
            Form11->Edit2->setFocus();
            typeText(Form11->Edit2, QStringLiteral(" х"));
            priceAfterTypingOver = Form11->Edit7->text() + Form11->Edit8->text() + Form11->Edit9->text();
            QTest::keyClick(Form11->Edit3, Qt::Key_Return, Qt::ControlModifier);
        });
        QTest::keyClick(journal, Qt::Key_Insert);
        QVERIFY(stayed);
        QVERIFY(!boxesWhileTyping);
        QVERIFY2(noMatch.startsWith(QStringLiteral("Нет работника «zzz»")), qPrintable(noMatch));
        QCOMPARE(afterWorker, QStringLiteral("Кузнецов Н.Н.|104|Edit2"));
        QCOMPARE(afterOperation, QStringLiteral("КР-90; Шлифовка; Готовая продукция|%1|Edit3").arg(oper));
        QCOMPARE(priceShown, QString::number(base * 2).replace('.', ','));
        QCOMPARE(priceAfterTypingOver, QString());
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("Операция не выбрана: введите марку и операцию или код и "
                                                              "нажмите Enter, или выберите её кнопкой «...».")});
        QCOMPARE(value("select count(*) from accounts_dep.smena where data='25.04.2020' and w_id=104").toInt(), 0);
        journal->hide();
    }

    // README "A foreman's day", by keyboard: a record from the journal to
    // saved and ready for the next in 15 keys, and the next one of the same
    // operation in 9. Each record as typed, the next one on the same day
    // and shift, with the operation and its price kept and nothing else.
    void foremansRecordByKeys()
    {
        const QDate day(2020, 4, 22);
        journalOn(day);
        journal->RadioButton2->click();
        const int oper = operationOf(110, 4);
        const QString price = value(QStringLiteral("select min(price) from accounts_dep.norm where o_id=%1").arg(oper)).toString();
        keys = keystrokes(QStringLiteral("{Insert} 104 {Enter} кр9ш {Enter} 12 {Enter} 8 {F9}"));
        QCOMPARE(keys.size(), 15);
        const QStringList next = keystrokes(QStringLiteral("105 {Enter} {Enter} 7 {Enter} 6 {F9}"));
        QCOMPARE(next.size(), 9);
        keys += next;
        pressed = 0;
        QString ready;
        driveEach(Form11, [&] {
            ready = QStringList{Form11->windowTitle(), Form11->focusWidget()->objectName(), Form11->Edit1->text(),
                                Form11->Edit2->text(), Form11->Edit7->text(), Form11->Edit3->text(), Form11->Edit6->text(),
                                QString::number(Form11->Edit5->isEnabled())}.join('|');
            screenshot(Form11, QStringLiteral("editor-next-record"));
        });
        drive(journal);
        QCOMPARE(pressed, keys.size());
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(ready, QStringLiteral("Заведение новой позиции (11)|Edit1||КР-90; Шлифовка; Готовая продукция|%1||0|0")
                            .arg(QString(price).replace('.', ',')));
        QCOMPARE(value(QStringLiteral("select string_agg(w_id||':'||i_id||':'||o_id||':'||cena||':'||kol_vo||':'||brak||':'||time||':'||smena||':'||color, ' ' order by w_id) "
                                      "from accounts_dep.smena where data='22.04.2020'")).toString(),
                 QStringLiteral("104:110:%1:%2:12:0:8:2:0 105:110:%1:%2:7:0:6:2:0").arg(oper).arg(price));
        QCOMPARE(cell(105, 2, day).toInt(), 6);
        journal->hide();
    }

    // README "A foreman's day", a brigade by keyboard: the record saved
    // (15 keys), then four members and their shares written and the editor
    // ready for the next record in 26.
    void foremansBrigadeByKeys()
    {
        const QDate day(2020, 4, 23);
        journalOn(day);
        journal->RadioButton1->click();
        keys = keystrokes(QStringLiteral("{Insert} 106 {Enter} шк8с {Enter} 20 {Enter} 8 {Ctrl+Enter}"));
        QCOMPARE(keys.size(), 15);
        const QStringList brigade = keystrokes(QStringLiteral("{F6} {Insert} ив {Enter} 4 {Enter} {Insert} пе {Enter} 4 {Enter} "
                                                              "{Insert} см {Enter} 6 {Enter} {Insert} ко {Enter} 8 {Enter} {F9}"));
        QCOMPARE(brigade.size(), 26);
        keys += brigade;
        pressed = 0;
        QString ready;
        driveEach(Form5);
        driveEach(Form132);
        driveEach(Form11, [&] {
            ready = QStringList{Form11->focusWidget()->objectName(), Form11->Edit1->text(),
                                QString::number(Form11->CheckBox1->isChecked()), QString::number(Form11->CheckBox1->isEnabled()),
                                QString::number(Form11->Button1->isEnabled())}.join('|');
        });
        drive(journal);
        QCOMPARE(pressed, keys.size());
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(ready, QStringLiteral("Edit1||0|0|1"));
        QCOMPARE(value("select w_id||':'||kol_vo||':'||time||':'||cena from accounts_dep.smena where data='23.04.2020' and o_id<>7779").toString(),
                 QStringLiteral("106:20:8:16.75"));
        // Auxiliary workers: 0.7 × 16.75 × 20 / 8 = 29.31 an hour.
        QCOMPARE(value("select string_agg(w_id||':'||i_id||':'||kol_vo||':'||brak||':'||time||':'||cena||':'||smena, ' ' order by w_id) "
                       "from accounts_dep.smena where data='23.04.2020' and o_id=7779").toString(),
                 QStringLiteral("101:101:1:0:4:117.24:1 102:101:1:0:4:117.24:1 105:101:1:0:6:175.86:1 119:101:1:0:8:234.48:1"));
        QCOMPARE(value("select count(*) from accounts_dep.person_temp").toInt(), 0);
        journal->hide();
    }

    // README "A foreman's day", by mouse: 7 clicks (two of them double
    // clicks on a list's row), the numbers typed where the focus lands
    // (after a picker, the next field with its text selected).
    void foremansRecordByMouse()
    {
        const QDate day(2020, 4, 24);
        journalOn(day);
        journal->RadioButton1->click();
        int clicks = 0;
        const auto clickOn = [&](QWidget *w) {
            click(w);
            ++clicks;
        };
        const auto doubleClickRow = [&](DBGrid *grid, int row) {
            // As the desktop sends a double click: press, release, double click, release.
            const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            ++clicks;
        };
        int worker = 0, oper = 0;
        QString quantity, hours;
        dialogs->whenShown(Form5, [&] {
            worker = int(DataModule6->Workers->asInt("id")); // the list's first row
            doubleClickRow(Form5->DBGrid1, 0);
        });
        dialogs->whenShown(Form4, [&] {
            oper = int(DataModule6->Oper->asInt("id")); // the list's first row
            doubleClickRow(Form4->DBGrid1, 0);
        });
        dialogs->whenShown(Form11, [&] {
            clickOn(Form11->Button3);
            clickOn(Form11->Button4);
            typeText(Form11->focusWidget(), QStringLiteral("12"));
            quantity = Form11->Edit3->text();
            clickOn(Form11->Edit6);
            typeText(Form11->focusWidget(), QStringLiteral("8"));
            hours = Form11->Edit6->text();
            clickOn(Form11->ButtonNext);
        });
        clickOn(journal->Button1);
        QCOMPARE(clicks, 7);
        QCOMPARE(quantity, QStringLiteral("12"));
        QCOMPARE(hours, QStringLiteral("8"));
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(value("select w_id||':'||o_id||':'||kol_vo||':'||time from accounts_dep.smena where data='24.04.2020'").toString(),
                 QStringLiteral("%1:%2:12:8").arg(worker).arg(oper));
        journal->hide();
    }
};

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
