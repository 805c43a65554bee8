// Closed months and the history of changes: every write path refused in a
// closed month with nothing half-written, a close in the middle of eight
// saving stations, and a history row for every write.
#include "TestSupport.h"
#include "Workload.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "journal/RecordEditor.h"
#include "journal/RecordStore.h"
#include "journal/ShiftJournal.h"
#include "timesheets/ChangeHistory.h"
#include "timesheets/HistoryWindow.h"
#include "timesheets/HouseholdWorksCard.h"
#include "timesheets/HouseholdWorksList.h"
#include "timesheets/MonthClosing.h"
#include "timesheets/MonthClosingWindow.h"
#include "timesheets/MonthRebuild.h"
#include "widgets/DBGrid.h"
#include "widgets/DatePicker.h"
#include "widgets/NumberEdits.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QMessageBox>
#include <QTimer>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {
// The closing tests close March 2030, so this day puts a record inside the closed month, and
// Day.addMonths(1) puts one in April, just outside it.
const QDate Day(2030, 3, 12); // a Tuesday of the month the tests close
// The refused check accepts this text from either path a refusal can take: the what() of a thrown
// exception or the text of a recorded message box.
const QString Refusal = QStringLiteral("Месяц закрыт для изменений: 03.2030.");
} // namespace

// All test functions share one signed-in program on one demo database. Each function inserts its
// own records and leaves them behind, so a function that depends on a month's content uses a month
// no other function writes into.
class TestClosing : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The program owns the ScriptedDialogs and the journal. The raw pointers below point into it
    // and are valid only between initTestCase and cleanupTestCase.
    std::unique_ptr<SignedIn> program;
    ScriptedDialogs *dialogs = nullptr;
    TForm1 *journal = nullptr;

    // Goes through queryValue's own connection, so set-up and checks bypass the code under test.
    QVariant value(const QString &text) { return queryValue(*db, text); }
    // Everything a write of March 2030 could touch, as one fingerprint.
    QString march()
    {
        // For each of the four queries, the rows' text is sorted, joined with '|' and hashed. The
        // order by makes the hash independent of scan order, and coalesce gives an empty part for
        // an empty result. person_temp is taken whole, not only March's rows.
        QString all;
        for (const QString &q : {QStringLiteral("select t::text from accounts_dep.smena t where data>='01.03.2030' and data<'01.04.2030'"),
                                 QStringLiteral("select t::text from accounts_dep.fatigue t where d_date>='01.03.2030' and d_date<'01.04.2030'"),
                                 QStringLiteral("select t::text from accounts_dep.h_tabel t where year=2030 and month=3"),
                                 QStringLiteral("select t::text from accounts_dep.person_temp t")})
            all += value(QStringLiteral("select coalesce(md5(string_agg(x, '|' order by x)), '') from (%1) r(x)").arg(q)).toString();
        return all;
    }
    // The month chosen in the closing window as a person does, and a button pressed.
    void inClosingWindow(QPushButton *MonthClosingWindow::*button)
    {
        // The script must be registered before the menu action runs, because whenShown acts on the
        // next modal opening of FormCloseMonth. Index 1 followed by one Down key lands on index 2.
        // The other test reads the month as currentIndex()+1, so index 2 is March.
        dialogs->whenShown(FormCloseMonth, [&] {
            FormCloseMonth->ComboBox1->setCurrentIndex(1);
            FormCloseMonth->ComboBox1->setFocus();
            QTest::keyClick(FormCloseMonth->ComboBox1, Qt::Key_Down); // March
            // Selecting first makes the typed digits replace the spin box's current year instead
            // of adding to it.
            FormCloseMonth->SpinYear->selectAll();
            QTest::keyClicks(FormCloseMonth->SpinYear, QStringLiteral("2030"));
            screenshot(FormCloseMonth, QStringLiteral("close-month"));
            // Reopening needs a reason in EditReason. Closing does not, so only the reopen path
            // types one.
            if (button == &MonthClosingWindow::ButtonReopen)
                typeText(FormCloseMonth->EditReason, QStringLiteral("исправить выработку"));
            // The button comes through the pointer to member, so the same script serves
            // ButtonClose and ButtonReopen.
            click(FormCloseMonth->*button);
        });
        // Opening the closing window from the journal's menu item runs the script registered above
        // while the window is modal.
        journal->N25->trigger();
    }

private slots:
    // The code 0482 is also the administrator code the command-line runs below get through
    // SMENA_ACCESS_CODE. The history test expects this session's writes under the role
    // "администратор".
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo);
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
        dialogs = &program->dialogs;
        journal = program->journal;
    }
    // The program is destroyed before the database, since the database is dropped in
    // TestDatabase's destructor while the program's connection points at it.
    void cleanupTestCase()
    {
        program.reset();
        db.reset();
    }

    // Two records are inserted first. kept is in March and is used by the delete, the move out,
    // the brigade and the direct SQL refusals. april is moved into March by the move-in refusal.
    void closedMonthRefusesEveryWrite()
    {
        const int kept = insertRecord(*db, 104, Day, 8);
        const int april = insertRecord(*db, 105, Day.addMonths(1), 6);
        // Rebuilding March before the close leaves the unapproved record as the only problem the
        // closing question reports, which the check below expects.
        rebuild::rebuildBoth(*DataModule6, 3, 2030);
        // The first level-2 classifier item not excluded serves as the household-works group for
        // the card.
        const qint64 group = value("select min(id) from cmn_classifier.item where id_level=2 and b_excluded=0").toLongLong();

        // Closing shows what is unfinished first: the record is not approved.
        dialogs->messages.clear();
        inClosingWindow(&MonthClosingWindow::ButtonClose);
        QVERIFY(closing::isClosed(*DataModule6, 3, 2030));
        // Two messages are expected. The first is the Yes/No question, defaulting to No, that
        // lists the one unapproved record. ScriptedDialogs answers Yes when answers is empty, so
        // the close goes ahead, and the second message confirms it.
        QVERIFY2(dialogs->messages.size() == 2 && dialogs->messages.first().buttons == dialogs::Buttons::YesNoDefaultNo
                     && dialogs->messages.first().text.contains(QStringLiteral("Не подтверждено записей (нет «ok»): 1.")),
                 qPrintable(dialogs->texts().join('|')));
        QCOMPARE(dialogs->messages.last().text, QStringLiteral("Месяц 03.2030 закрыт для изменений."));

        // Every refusal below must leave this fingerprint of March unchanged, which is how a
        // half-written refusal would show.
        const QString before = march();
        // A write may be refused by an exception or by a message box, so both texts are joined
        // before the search. Each case runs with an empty message list, so only its own messages
        // count.
        const auto refused = [&](const char *what, const std::function<void()> &write) {
            dialogs->messages.clear();
            QString thrown;
            try {
                write();
            } catch (const std::exception &e) {
                thrown = QString::fromUtf8(e.what());
            }
            const QString said = thrown + dialogs->texts().join('|');
            QVERIFY2(said.contains(Refusal) && said.contains(QStringLiteral("Обратитесь к администратору.")),
                     qPrintable(QString::fromLatin1(what) + ": " + said));
            QVERIFY2(march() == before, what);
        };
        // The editor, through the journal as a person adds a record: it says
        // at once that the month is closed, and "Запись" is refused.
        QString notice;
        // Entering the March date and pressing Enter moves the journal to that day, and its
        // Button1 opens the editor modally. The script records the closed-month label if it is
        // visible, fills a complete record for worker 106 and presses the editor's Button1.
        refused("editor", [&] {
            showActive(journal);
            typeDate(journal->DateT, Day.toString("dd.MM.yyyy"));
            QTest::keyClick(journal->DateT, Qt::Key_Return);
            dialogs->whenShown(Form11, [&] {
                notice = Form11->LabelClosed->isVisible() ? Form11->LabelClosed->text() : QString();
                Form11->workerId = 106;
                Form11->Edit1->setText(QStringLiteral("Попов Е.Д."));
                Form11->itemId = 101;
                Form11->operId = value("select min(id) from accounts_dep.oper where i_id=101 and vid=3").toInt();
                Form11->price = 2.5;
                Form11->Edit2->setText(QStringLiteral("ШК-800; Сборка; Готовая продукция"));
                Form11->Edit3->setText(QStringLiteral("5"));
                Form11->Edit6->setText(QStringLiteral("4"));
                click(Form11->Button1);
            });
            click(journal->Button1);
            // The journal is hidden after each journal-driven case, so the next case shows and
            // activates it again before typing into it.
            journal->hide();
        });
        QVERIFY2(notice.startsWith(QStringLiteral("Месяц 03.2030 закрыт для изменений")), qPrintable(notice));
        // The journal's delete.
        refused("delete", [&] {
            showActive(journal);
            typeDate(journal->DateT, Day.toString("dd.MM.yyyy"));
            QTest::keyClick(journal->DateT, Qt::Key_Return);
            // Locating the kept record makes it the current row, so Button3 targets it and not
            // some other record of the day.
            QVERIFY(journal->ShiftData()->locate("id", kept));
            click(journal->Button3);
            journal->hide();
        });
        // A change moving a record out of the month, and one moving a record in.
        refused("move out", [&] {
            // Only the date differs from kept's content, moving it into April. The source month
            // being closed must be enough to refuse the change.
            records::Record r{104, 101, value("select o_id from accounts_dep.smena where id=" + QString::number(kept)).toInt(),
                              QStringLiteral("2.5"), 10, 0, 8, 0, 1, Day.addMonths(1)};
            records::change(*DataModule6, kept, r, *Form11->SmenaIU);
        });
        refused("move in", [&] {
            // The reverse direction: an April record given Day as its date must be refused because
            // the target month is closed.
            records::Record r{105, 101, value("select o_id from accounts_dep.smena where id=" + QString::number(april)).toInt(),
                              QStringLiteral("2.5"), 10, 0, 6, 0, 1, Day};
            records::change(*DataModule6, april, r, *Form11->SmenaIU);
        });
        refused("brigade", [&] {
            // This goes through the test's own connection, so the refusal can only come from the
            // server and arrives as an exception from execSql.
            execSql(*db, QStringLiteral("insert into accounts_dep.person_temp (id_smena, id_person, f_count, f_time) values (%1, 107, 2, 1)").arg(kept));
        });
        refused("brigade shares", [&] {
            // Brigade shares for worker 107 on Day go through the records layer with the editor's
            // SmenaIU.
            records::addBrigadeShares(*DataModule6, {{107, QStringLiteral("2"), QStringLiteral("1"), 0}}, 101, Day, 1, 0,
                                      *Form11->SmenaIU);
        });
        // Household works through the list and its card.
        refused("household works", [&] {
            // The scripts are nested. The list's script registers the card's script before its
            // Button5 opens the card, and the list's own script is registered before the journal's
            // Button5 opens the list.
            dialogs->whenShown(Form25, [&] {
                dialogs->whenShown(Form24, [&] {
                    Form24->workerId = 104;
                    Form24->groupId = group;
                    Form24->Edit6->setText(QStringLiteral("3"));
                    click(Form24->Button1);
                });
                click(Form25->Button5);
            });
            showActive(journal);
            typeDate(journal->DateT, Day.toString("dd.MM.yyyy"));
            QTest::keyClick(journal->DateT, Qt::Key_Return);
            click(journal->Button5);
            journal->hide();
        });
        // Rebuilding the timesheets of a closed month is a write as well and must be refused.
        refused("rebuild", [&] { rebuild::run(*DataModule6, rebuild::Kind::Shift, 3, 2030); });
        // A plain update from outside the program is refused too, so the close is enforced by the
        // database itself and not only by the client.
        refused("psql", [&] { execSql(*db, QStringLiteral("update accounts_dep.smena set time=1 where id=%1").arg(kept)); });
        // Deleting March's timesheet rows directly must be refused just as writing the production
        // rows is.
        refused("timesheet row", [&] { execSql(*db, QStringLiteral("delete from accounts_dep.h_tabel where year=2030 and month=3")); });

        // Reading goes on: the month checks clean.
        QVERIFY(rebuild::check(*DataModule6, 3, 2030).isEmpty());

        // Opened again, the month takes writes.
        dialogs->messages.clear();
        // After the reopen, the update succeeds only if the month takes writes again. execSql
        // throws on a refused statement, as the refused cases above rely on.
        inClosingWindow(&MonthClosingWindow::ButtonReopen);
        QVERIFY(!closing::isClosed(*DataModule6, 3, 2030));
        execSql(*db, QStringLiteral("update accounts_dep.smena set ok='ok' where id=%1").arg(kept));
    }

    // "Закрыть месяц…" opens on the month before today's; closing lists the
    // records not approved and the cells that differ, and Enter answers "Нет".
    void closingAsksAboutTheMonthBefore()
    {
        // This is the first day of the month before today's, through addMonths. For example, 15
        // January 2031 gives 1 January 2031, and then 1 December 2030, so the year rolls back too.
        const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
        // The record is both unapproved and missing from the timesheet, so the question must
        // contain both of its sections.
        insertRecord(*db, 104, first, 8); // not approved, not in the timesheet
        int shownMonth = 0, shownYear = 0;
        QString question, byDefault;
        dialogs->whenShown(FormCloseMonth, [&] {
            shownMonth = FormCloseMonth->ComboBox1->currentIndex() + 1;
            shownYear = FormCloseMonth->SpinYear->value();
            // The question as the program shows it, answered with Enter.
            dialogs::setSeam(nullptr);
            const auto back = qScopeGuard([&] { dialogs::setSeam(dialogs); });
            // A modal box runs its own event loop, so a timer firing every 50 ms is what finds the
            // box and acts in it.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                // The first box met is the question. Any box after it is accepted without being
                // inspected, so that it cannot block the test.
                if (!question.isEmpty()) { // what follows a "Да"
                    box->accept();
                    return;
                }
                question = box->text();
                // The default button is recorded before Enter is pressed, so the check can show
                // that Enter chose "Нет".
                byDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
                QTest::keyClick(box, Qt::Key_Return);
            });
            poll.start(50);
            click(FormCloseMonth->ButtonClose);
        });
        // Triggering the menu item opens the closing window, and the script above runs in it.
        journal->N25->trigger();
        QCOMPARE(shownMonth, first.month());
        QCOMPARE(shownYear, first.year());
        QCOMPARE(byDefault, QStringLiteral("Нет"));
        // Enter chose No, so the month must still be open.
        QVERIFY(!closing::isClosed(*DataModule6, first.month(), first.year()));
        // The listed record line is built from insertRecord's fixed content: shift 1, product
        // 101's assembly, 10 pieces, and the name of worker 104.
        const QString record = QStringLiteral("  %1, смена 1: Кузнецов Н.Н. — ШК-800, Сборка, 10 шт.").arg(first.toString("dd.MM.yyyy"));
        QVERIFY2(question.contains(QStringLiteral("Не подтверждено записей (нет «ok»): ")) && question.contains(record),
                 qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("Табель расходится с записями")) && question.contains(QStringLiteral("работник 104 (Кузнецов Н.Н.): день 1: ")),
                 qPrintable(question));
        // Removes the record inserted above, so no unapproved record stays in the month before
        // today.
        execSql(*db, QStringLiteral("delete from accounts_dep.smena where w_id=104 and data='%1'").arg(first.toString("dd.MM.yyyy")));
    }

    // Every write leaves one history row: when, station, role, before and
    // after; the window shows a record's, and the history cannot be edited.
    void historyOfEveryWrite()
    {
        const QDate day(2030, 5, 14);
        const int id = insertRecord(*db, 108, day, 8);
        // Compared with insertRecord's values, this changes count 10 to 12, reject 0 to 1 and
        // hours 8 to 10, which the expected change text spells out.
        records::Record r{108, 101, value("select o_id from accounts_dep.smena where id=" + QString::number(id)).toInt(),
                          QStringLiteral("2.5"), 12, 1, 10, 0, 1, day};
        QCOMPARE(records::change(*DataModule6, id, r, *Form11->SmenaIU).outcome, records::Outcome::Saved);
        records::remove(*DataModule6, QStringLiteral("delete from accounts_dep.smena where id=%1").arg(id));
        // The log is read in id order. The insert comes from insertRecord, the update from change
        // and the delete from remove. The check after it expects this machine's host name as the
        // station, and the entry date changed to today by the change.
        QCOMPARE(value(QStringLiteral("select string_agg(action, '' order by id) from accounts_dep.change_log "
                                      "where table_name='smena' and row_id=%1").arg(id)).toString(),
                 QStringLiteral("IUD"));
        // The change by this station, under the administrator's role.
        QCOMPARE(value(QStringLiteral("select station||'|'||role||'|'||accounts_dep.change_text(old_values, new_values) "
                                      "from accounts_dep.change_log where table_name='smena' and row_id=%1 and action='U'").arg(id)).toString(),
                 QSysInfo::machineHostName() + QStringLiteral("|администратор|кол-во: 10 → 12; брак: 0 → 1; часы: 8 → 10; заведен: 14.05.2030 → ")
                     + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

        // The journal's record history, from the list's context menu.
        const int shown = insertRecord(*db, 109, day, 7);
        // A second write from the test's own connection gives the record two history rows: its
        // insert and this update.
        execSql(*db, QStringLiteral("update accounts_dep.smena set time=6 where id=%1").arg(shown));
        int rows = 0;
        QString first;
        // The script reads the history window's dataset while the window is modal. The first row
        // is the newest, so it must be the update to hours.
        dialogs->whenShown(FormHistory, [&] {
            rows = FormHistory->history->recordCount();
            FormHistory->history->first();
            first = FormHistory->history->asString("action") + ' ' + FormHistory->history->asString("change");
            screenshot(FormHistory, QStringLiteral("history"));
        });
        showActive(journal);
        typeDate(journal->DateT, day.toString("dd.MM.yyyy"));
        QTest::keyClick(journal->DateT, Qt::Key_Return);
        QVERIFY(journal->ShiftData()->locate("id", shown));
        // The action opens the history of the record located just above.
        journal->RecordHistory->trigger();
        journal->hide();
        QCOMPARE(rows, 2);
        QCOMPARE(first, QStringLiteral("изменено часы: 7 → 6")); // newest first

        // Names and marks for ids, dates day first, amounts with a decimal comma.
        execSql(*db, QStringLiteral("update accounts_dep.smena set w_id=108, cena=3.75, i_id=102, "
                                    "o_id=(select min(id) from accounts_dep.oper where i_id=102 and vid=3) where id=%1").arg(shown));
        // Returns the newest log row of a table, rendered by the server's change_text function,
        // which shows names instead of ids and uses day-first dates.
        const auto lastChange = [&](const char *table) {
            return value(QStringLiteral("select accounts_dep.change_text(old_values, new_values) from accounts_dep.change_log "
                                        "where table_name='%1' order by id desc limit 1").arg(QLatin1String(table))).toString();
        };
        QCOMPARE(lastChange("smena"), QStringLiteral("работник: Михайлов Г.К. → Соколов О.И.; изделие: ШК-800 → ШК-1200; "
                                                     "операция: Сборка (ШК-800) → Сборка (ШК-1200); цена: 2,5 → 3,75"));

        // Household lines are in it too, and the history stays as written.
        const qint64 group = value("select min(id) from cmn_classifier.item where id_level=2 and b_excluded=0").toLongLong();
        // 7777 is the id_o value that the data rows of historyOfEachAction name a household line.
        execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price) "
                                    "values (%1, 7777, 108, '14.05.2030', 5, 2030, 3, 100)").arg(group));
        // The insert is dated 14.05.2030, so it gives exactly one fatigue history row for that
        // day.
        QCOMPARE(value("select count(*) from accounts_dep.change_log where table_name='fatigue' and day='14.05.2030'").toInt(), 1);
        const QString groupName = value(QStringLiteral("select s_caption from cmn_classifier.item where id=%1").arg(group)).toString();
        QCOMPARE(lastChange("fatigue"), QStringLiteral("работник: Соколов О.И.; дата: 14.05.2030; смена: 1; вид работ: Хоз. работы; "
                                                       "группа: %1; часы: 3; цена: 100; ночь: нет; выходной: нет; месяц: 5; год: 2030")
                                            .arg(groupName));
        // Each of update, delete and truncate on the history must throw from execSql. A statement
        // that goes through fails the check under its own text.
        for (const char *edit : {"update accounts_dep.change_log set role='склад'", "delete from accounts_dep.change_log",
                                 "truncate accounts_dep.change_log"}) {
            bool refusedEdit = false;
            try {
                execSql(*db, QString::fromLatin1(edit));
            } catch (const std::exception &) {
                refusedEdit = true;
            }
            QVERIFY2(refusedEdit, edit);
        }

        // From the command line: the month's changes as tab-separated text.
        const ProgramResult history =
            runProgram({QStringLiteral("--history"), QStringLiteral("5"), QStringLiteral("2030"), db->name(), db->socket()});
        // Skipping empty parts drops the empty string after the final newline.
        const QStringList lines = history.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(history.code, 0);
        QCOMPARE(lines.size(), 1 + 7); // header, I U D of one record, I U U of another, one line
        QVERIFY(lines.first().startsWith(QStringLiteral("Когда\tРабочее место\tРоль")));
        // The first line after the header must be the household line's insert.
        QVERIFY(lines.at(1).contains(QStringLiteral("\tхоз. работы\tдобавлено\t")));
    }

    // Each kind of row the history keeps leaves a row for its insert, its
    // update and its delete, whoever writes: the row after, both, the row before.
    void historyOfEachAction_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("update");
        // %1 is the id_o value. Each data row fills it with its own value, so both kinds of
        // fatigue line use the same insert.
        const QString line = QStringLiteral(
            "insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price) values ((select min(id) "
            "from cmn_classifier.item where id_level=2 and b_excluded=0), %1, 110, '11.06.2030', 6, 2030, 3, 100)");
        QTest::newRow("production record")
            << "smena"
            << "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize) "
               "values (110, 101, (select min(id) from accounts_dep.oper where i_id=101 and vid=3), 2.5, 10, 0, '11.06.2030', 1, 0, "
               "8, '11.06.2030', 'no', 0)"
            << "update accounts_dep.smena set time=5 where id=%1";
        QTest::newRow("household line") << "fatigue" << line.arg(7777) << "update accounts_dep.fatigue set cnt=4 where id=%1";
        QTest::newRow("average piecework line") << "fatigue" << line.arg(7778) << "update accounts_dep.fatigue set cnt=4 where id=%1";
    }
    void historyOfEachAction()
    {
        QFETCH(QString, table);
        QFETCH(QString, insert);
        QFETCH(QString, update);
        // The returning clause makes queryValue give the new row's id, which the update and the
        // delete then use.
        const int id = value(insert + QStringLiteral(" returning id")).toInt();
        execSql(*db, update.arg(id));
        execSql(*db, QStringLiteral("delete from accounts_dep.%1 where id=%2").arg(table).arg(id));
        QCOMPARE(value(QStringLiteral("select string_agg(action || ' ' || (old_values is not null)::int || (new_values is not null)::int "
                                      "|| ' ' || coalesce(worker, old_worker) || ' ' || to_char(coalesce(day, old_day), 'DD.MM.YYYY'), "
                                      "', ' order by id) from accounts_dep.change_log where table_name='%1' and row_id=%2")
                           .arg(table).arg(id)).toString(),
                 QStringLiteral("I 01 110 11.06.2030, U 11 110 11.06.2030, D 10 110 11.06.2030"));
    }

    // A month's history, and a worker's month, hold the changes dated in the
    // month, from its first day to its last, and a record moved out of it;
    // not the last day before it nor the first after it.
    void historyKeepsToItsMonth()
    {
        // The four days are the last day of July, the first and last of August, and the first of
        // September. Only the two August records belong to August's history.
        QVector<int> ids;
        for (const QDate &day : {QDate(2030, 7, 31), QDate(2030, 8, 1), QDate(2030, 8, 31), QDate(2030, 9, 1)})
            ids.append(insertRecord(*db, 111, day, 8));
        // The moved record starts on 31 August in shift 2 and is moved to 1 September. Its insert
        // and its update, which still has an August old day, must both be listed.
        const int moved = insertRecord(*db, 111, QDate(2030, 8, 31), 4, 2);
        execSql(*db, QStringLiteral("update accounts_dep.smena set data='01.09.2030' where id=%1").arg(moved));
        QStringList expected = {QStringLiteral("%1 добавлено").arg(ids.at(1)), QStringLiteral("%1 добавлено").arg(ids.at(2)),
                                QStringLiteral("%1 добавлено").arg(moved), QStringLiteral("%1 изменено").arg(moved)};
        expected.sort();
        // Both the month's statement and worker 111's statement must list exactly the same set.
        // The lists are sorted, so their order does not matter.
        for (const QString &statement : {history::ofMonth(8, 2030), history::ofWorker(111, 8, 2030)}) {
            Dataset rows(DataModule6->ADO_DB);
            rows.setSql(statement);
            rows.open();
            QStringList listed;
            for (rows.first(); !rows.eof(); rows.next())
                listed.append(rows.asString("row_id") + ' ' + rows.asString("action"));
            listed.sort();
            QCOMPARE(listed, expected);
        }
    }

    // A close waits for a save that has begun and not committed: the save
    // lands in the month before the close, whole.
    void closeWaitsForASaveInFlight()
    {
        // The connection is named after the database so it is distinct from the program's. The
        // insert stays uncommitted inside an open transaction, which holds the save in flight.
        QSqlDatabase station = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("station_") + db->name());
        station.setDatabaseName(db->connectionString());
        QVERIFY(station.open());
        QVERIFY(station.transaction());
        QSqlQuery save(station);
        QVERIFY(save.exec(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                                         "time, vvod, ok, prize) values (112, 101, (select min(id) from accounts_dep.oper where "
                                         "i_id=101 and vid=3), 2.5, 10, 0, '16.07.2030', 1, 0, 8, '16.07.2030', 'ok', 0)")));

        // The close runs as a separate program, signing in with the administrator code passed
        // through its environment.
        RunOptions administrator;
        administrator.environment = {QStringLiteral("SMENA_ACCESS_CODE=0482")};
        StartedProgram closer({QStringLiteral("--close"), QStringLiteral("7"), QStringLiteral("2030"), db->name(), db->socket(),
                               QStringLiteral("--force")},
                              administrator);
        // The close queues on the row every save holds to its commit.
        QElapsedTimer waited;
        waited.start();
        // The loop waits for an ungranted lock in this database, which means the close is queued.
        // It stops early if the closer ends or 30 seconds pass.
        while (value(QStringLiteral("select count(*) from pg_locks l join pg_stat_activity a on a.pid=l.pid "
                                    "where not l.granted and a.datname=current_database()")).toInt() == 0
               && closer.running() && waited.elapsed() < 30000)
            QTest::qWait(20);
        // This is read before the commit. A closer that had already ended did not wait for the
        // save.
        const bool queued = closer.running();
        QVERIFY(station.commit());
        // The query is released before its connection is closed, and only then does finish wait
        // for the closer.
        save = QSqlQuery();
        station.close();
        const ProgramResult closed = closer.finish();
        QVERIFY2(closed.code == 0, qPrintable(closed.err));
        QVERIFY2(queued, "the close did not wait for the save in flight");
        QVERIFY(closing::isClosed(*DataModule6, 7, 2030));
        // The committed save must be present once, whole, in the month that is now closed.
        QCOMPARE(value("select count(*) from accounts_dep.smena where w_id=112 and data='16.07.2030'").toInt(), 1);
        // Reopens July, which this test closed.
        closing::reopen(*DataModule6, 7, 2030, QStringLiteral("сохранение перед закрытием проверено"));
    }

    // An administrator closes a month while eight stations save into it: each
    // save lands before the close or is refused whole, and nothing of the
    // month changes after it.
    void closeWhileStationsSave()
    {
        // The concurrency run gets its own schema-only database with the workload fixture. The
        // fixture module is scoped so its connection is closed before ServerDeadlocks counts
        // sessions.
        TestDatabase load(TestDatabase::Content::Schema);
        {
            auto module = connectedDataModule(load);
            workload::createFixture(*module);
        }
        const ServerDeadlocks deadlocks(load);
        workload::Run run;
        run.database = load.name();
        run.socket = load.socket();
        run.stations = 8;
        run.operations = 300;
        // The stations work on 30 November and 1 December 2026; November is
        // closed from another process while they run.
        // It waits until the stations have written into November, then closes it.
        int closed = -1;
        QString closerSaid;
        // The closer thread polls November's history up to 200 times, 50 ms apart, until it has
        // more than 40 lines, which shows the stations have written into November. Then it closes
        // November with --force. closerSaid keeps the errors of the last run.
        std::unique_ptr<QThread> closer(QThread::create([&] {
            RunOptions administrator;
            administrator.environment = {QStringLiteral("SMENA_ACCESS_CODE=0482")};
            const auto program = [&](const QStringList &args) {
                const ProgramResult r = runProgram(args + QStringList{load.name(), load.socket()}, administrator);
                closerSaid = r.err;
                return r;
            };
            for (int i = 0; i < 200; ++i) {
                if (program({QStringLiteral("--history"), QStringLiteral("11"), QStringLiteral("2026")}).out.count('\n') > 40)
                    break;
                QThread::msleep(50);
            }
            closed = program({QStringLiteral("--close"), QStringLiteral("11"), QStringLiteral("2026"), QStringLiteral("--force")}).code;
        }));
        closer->start();
        // runStations blocks this thread while the closer thread runs beside it.
        const workload::Counts counts = workload::runStations(run);
        QVERIFY(closer->wait(60000));
        QVERIFY2(closed == 0, qPrintable(closerSaid));
        // At least one station operation must be counted in closed, which shows the close landed
        // while the stations were still saving.
        QVERIFY2(counts.closed > 0, qPrintable(counts.line()));
        // The close queued behind the saves and the saves behind it.
        QCOMPARE(deadlocks.count(), 0);
        // A fresh module after the run checks the fixture's integrity.
        auto module = connectedDataModule(load);
        const workload::Integrity integrity = workload::check(*module);
        QVERIFY2(integrity.sound(), qPrintable(integrity.line()));
        // Nothing dated in November was written after the close.
        QCOMPARE(queryValue(load, QStringLiteral("select count(*) from accounts_dep.change_log c, accounts_dep.closed_month m "
                                                 "where m.year=2026 and m.month=11 and c.changed_at > m.closed_at and c.table_name <> 'closed_month' "
                                                 "and (c.day between '01.11.2026' and '30.11.2026' or c.old_day between '01.11.2026' and '30.11.2026')"))
                     .toInt(),
                 0);
    }
};

// The concurrency test starts its stations as processes of this same executable. A station call is
// handled before any QApplication or test object is made.
int main(int argc, char *argv[])
{
    // The stations of the concurrency test are processes of this program.
    if (workload::isStationCall(argc, argv))
        return workload::stationMain(argc, argv);
    // A QApplication is needed because the tests drive real widgets and message boxes.
    QApplication app(argc, argv);
    TestClosing test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_closing.moc"
