// The reference windows on the demo data: search, picker modes, cards with
// their checks, reserved rows and the delete paths.
#include "TestSupport.h"

#include "app/LoginWindow.h"
#include "data/Dataset.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"
#include "journal/BrigadeHoursDialog.h"
#include "reference/WorkerCard.h"
#include "reference/GroupList.h"
#include "reference/GroupCard.h"
#include "reference/ProductList.h"
#include "reference/WorkerList.h"
#include "reference/ProductCard.h"
#include "reference/OperationKindList.h"
#include "reference/OperationKindCard.h"
#include "widgets/DBGrid.h"
#include "widgets/LookupCombo.h"
#include "widgets/NumberEdits.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QFontMetrics>
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

using namespace testsupport;

// Qt Test runs each private slot below as one test, calling init before and cleanup after each;
// initTestCase and cleanupTestCase run once around the whole class. Windows are reached through
// the global form objects, and modal ones are driven by handlers that the dialogs object runs in
// place of exec.
class TestReference : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // Rebuilt by init for every test and dropped in cleanup, so each test starts from a fresh
    // sign-in.
    std::unique_ptr<SignedIn> program;
    // Points into program, so it is reassigned in init and is valid only between init and cleanup.
    ScriptedDialogs *dialogs = nullptr;

    // Runs a scalar query on the test database and converts it to int, for before-and-after row
    // counts.
    int count(const QString &text) { return queryValue(*db, text).toInt(); }
    // Runs a modal window's part of a test while it is "shown".
    void onShow(const QString &window, std::function<int(QDialog *)> act)
    {
        // Handlers chain: the one registered last is checked first, so registering again for the
        // same window hides the earlier handler while other windows still reach theirs.
        auto previous = dialogs->onExec;
        // Captured by copy, so the closure keeps both act and the previous handler after onShow
        // returns.
        dialogs->onExec = [=](QDialog *d) {
            // The match is on objectName, so the window argument must equal the dialog's object
            // name exactly.
            if (d->objectName() == window)
                return act(d);
            // A dialog no handler claims is rejected, like a cancelled window.
            return previous ? previous(d) : int(QDialog::Rejected);
        };
    }

private slots:
    // The database object lives across all tests; only the signed-in program is rebuilt per test.
    void initTestCase() { db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo); }
    void init()
    {
        // Signs in on the shared database with the given code before each test.
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
        // Scripted dialogs belong to the new program, so the pointer must be refreshed on every
        // init.
        dialogs = &program->dialogs;
    }
    // Ends the sign-in; dialogs is not used again until the next init sets it.
    void cleanup() { program.reset(); }
    void cleanupTestCase() { db.reset(); }

    // Opens the worker list through the journal's N1 action and scripts the search field inside
    // the Form5 handler. The results are stored in locals and checked only after trigger returns.
    void workersSearch()
    {
        Dataset *workers = DataModule6->Workers;
        // Filled inside the handler, which runs during the window's exec, and compared once the
        // window has closed.
        int found = 0, all = 0, afterDown = 0, afterUp = 0, pastedFound = 0;
        bool tabLeft = false;
        QString name, text, pasted;
        onShow("Form5", [&](QDialog *) {
            // The typed prefix filters the list down to a single record in the demo data.
            typeText(Form5->Edit1, QStringLiteral("Ива"));
            found = workers->recordCount();
            name = workers->asString("fio");
            // Three backspaces remove the three typed letters, so the full list of 30 returns.
            QTest::keyClick(Form5->Edit1, Qt::Key_Backspace);
            QTest::keyClick(Form5->Edit1, Qt::Key_Backspace);
            QTest::keyClick(Form5->Edit1, Qt::Key_Backspace);
            all = workers->recordCount();
            // Arrow keys in the search field move the dataset cursor. From record 1, two Downs
            // reach 3 and one Up returns to 2.
            QTest::keyClick(Form5->Edit1, Qt::Key_Down);
            QTest::keyClick(Form5->Edit1, Qt::Key_Down);
            afterDown = workers->recNo();
            QTest::keyClick(Form5->Edit1, Qt::Key_Up);
            afterUp = workers->recNo();
            typeText(Form5->Edit1, QStringLiteral("ab"));
            // With the cursor at the start, Delete would remove 'a' in a plain line edit; the text
            // staying "ab" shows the key is ignored here.
            Form5->Edit1->setCursorPosition(0);
            QTest::keyClick(Form5->Edit1, Qt::Key_Delete); // does nothing in this field
            text = Form5->Edit1->text();
            // Ctrl+V pastes, and the list follows what was pasted.
            Form5->Edit1->clear();
            // Sets the application clipboard so that Ctrl+V has a known text to paste.
            QGuiApplication::clipboard()->setText(QStringLiteral("Ива"));
            QTest::keyClick(Form5->Edit1, Qt::Key_V, Qt::ControlModifier);
            pasted = Form5->Edit1->text();
            pastedFound = workers->recordCount();
            // Tab leaves the field.
            Form5->show();
            Form5->activateWindow();
            Form5->Edit1->setFocus();
            QTest::keyClick(Form5->Edit1, Qt::Key_Tab);
            tabLeft = !Form5->Edit1->hasFocus();
            Form5->hide();
            // Rejecting closes the list as Cancel would.
            return int(QDialog::Rejected);
        });
        // The handler runs synchronously inside this call, so every captured local is set by the
        // time it returns.
        program->journal->N1->trigger();
        QCOMPARE(found, 1);
        QVERIFY(name.startsWith(QStringLiteral("Ива")));
        QCOMPARE(all, 30);
        QCOMPARE(afterDown, 3);
        QCOMPARE(afterUp, 2);
        QCOMPARE(text, QStringLiteral("ab"));
        QCOMPARE(pasted, QStringLiteral("Ива"));
        QCOMPARE(pastedFound, 1);
        QVERIFY(tabLeft);
        // Only the list itself was shown; the search steps opened no other dialog.
        QCOMPARE(dialogs->shownDialogs, QStringList{"Form5"});
        // In the management list the second button is labelled for changing and the first button
        // is visible, unlike the picker modes below.
        QCOMPARE(Form5->Button2->text(), QStringLiteral("Изменить"));
        QVERIFY(!Form5->Button1->isHidden());
        // The list's dataset is left closed once the window is done.
        QVERIFY(!workers->isActive()); // closed after the list
        // Form5 is shared by later tests, so its search field is left empty.
        Form5->Edit1->clear();
    }

    void workerPickers()
    {
        // Modes 1 and 24 take the trimmed name and id and close at once.
        for (TForm5::Mode mode : {TForm5::RecordWorker, TForm5::FatigueWorker}) {
            // Each pass registers a new handler that hides the previous pass's handler for Form5.
            onShow("Form5", [](QDialog *) {
                DataModule6->Workers->locate("id", 105);
                // takeRow sets the dialog's result, and returning it lets choose see the pick as
                // accepted.
                Form5->takeRow();
                return Form5->result();
            });
            // The mode decides what the list shows and does. In these two modes a pick returns the
            // row's id and name at once.
            const auto pick = Form5->choose(mode);
            QVERIFY(pick);
            QCOMPARE(pick->id, 105);
            QCOMPARE(pick->fio, QStringLiteral("Смирнов В.М."));
            // After a pick the window hides the first button, labels the second for choosing and
            // makes it the default.
            QVERIFY(!DataModule6->Workers->isActive());
            QCOMPARE(Form5->picked, 1);
            QVERIFY(Form5->Button1->isHidden());
            QCOMPARE(Form5->Button2->text(), QStringLiteral("Выбрать"));
            QVERIFY(Form5->Button2->isDefault());
        }

        // Mode 11 asks the hours; a cancelled dialog keeps the list open.
        int hoursAsked = 0;
        QString title;
        // Form132 is asked twice: 0 the first time, which is refused, and 8 the second time.
        onShow("Form132", [&](QDialog *) {
            ++hoursAsked;
            // The hours window's label carries the chosen worker's name, checked below.
            title = Form132->Label1->text();
            Form132->Edit1->setText(hoursAsked == 1 ? QString("0") : QString("8"));
            Form132->confirm();
            return Form132->result();
        });
        bool stillOpen = false;
        onShow("Form5", [&](QDialog *) {
            DataModule6->Workers->locate("id", 106);
            // Clears any Accepted result left over from the earlier picks, so the check after the
            // refused take means something.
            Form5->setResult(QDialog::Rejected);
            Form5->takeRow(); // 0 hours: refused, list stays
            // A refused hours entry must leave nothing picked and the dialog not accepted.
            stillOpen = Form5->picked == 0 && Form5->result() != QDialog::Accepted;
            Form5->takeRow(); // 8 hours
            return Form5->result();
        });
        // In the brigade mode the pick also carries the hours entered in the second Form132 run.
        const auto member = Form5->choose(TForm5::BrigadeMember);
        QVERIFY(stillOpen);
        QVERIFY(member);
        QCOMPARE(hoursAsked, 2);
        QCOMPARE(title, QStringLiteral("Попов Е.Д."));
        QCOMPARE(member->id, 106);
        QCOMPARE(member->hours, 8);
        // The zero entry produced the error message about needing a value above 0.
        QVERIFY(dialogs->texts().contains(QStringLiteral("Значение должно быть больше 0!")));

        // Nothing matching the search: taking does nothing.
        onShow("Form5", [](QDialog *) {
            // A search that matches no row leaves takeRow with nothing to take, so choose returns
            // empty.
            typeText(Form5->Edit1, QStringLiteral("Яяя"));
            Form5->takeRow();
            return int(QDialog::Rejected);
        });
        QVERIFY(!Form5->choose(TForm5::RecordWorker));
    }

    // Each row runs hoursDialog once with typed, shown, accepted and message fetched by column
    // name.
    void hoursDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::newRow("eight") << "8" << "8" << true << "";
        QTest::newRow("zero") << "0" << "0" << false << "Значение должно быть больше 0!";
        // An empty field is refused, and the message quotes the empty text between «».
        QTest::newRow("empty") << "" << "" << false << "«» — не целое число. Введите его цифрами, без букв и пробелов.";
        // The field stops at nine digits, which always fit.
        QTest::newRow("too long") << "99999999999" << "999999999" << true << "";
    }
    // Drives Form132 directly, without exec. A letter is appended to every input to check that the
    // field drops it.
    void hoursDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        // Form132 keeps its text between rows, so it is cleared first.
        Form132->Edit1->clear();
        typeText(Form132->Edit1, typed + QStringLiteral("ч"));
        QCOMPARE(Form132->Edit1->text(), shown); // letters cannot be typed
        Form132->confirm();
        QCOMPARE(Form132->result() == QDialog::Accepted, accepted);
        // Accepted values come back as int, for example 999999999 for the long row.
        if (accepted)
            QCOMPARE(Form132->hours(), shown.toInt());
        else
            QCOMPARE(dialogs->messages.last().text, message);
    }

    // Adds a worker through the card with a blank name and then with an apostrophe, then changes
    // that worker in management mode.
    void workerCard()
    {
        // addWorker works on the open Workers dataset.
        DataModule6->Workers->open();
        // Empty name: refused, nothing written.
        onShow("Form2", [](QDialog *) {
            Form2->Edit1->setText(QStringLiteral("   "));
            Form2->save();
            return Form2->result();
        });
        // Counted before the refused add, so an unchanged count shows nothing was written.
        const int before = count("select count(*) from accounts_dep.person");
        Form5->addWorker();
        QCOMPARE(dialogs->texts().last(), QStringLiteral("ФИО нужно заполнить!"));
        QCOMPARE(count("select count(*) from accounts_dep.person"), before);

        // A name with an apostrophe and no department.
        onShow("Form2", [](QDialog *) {
            // The card trims the spaces, and index -1 leaves no department, stored as an empty
            // s_staffpos_hl. In the SQL literal below, two quotes stand for the apostrophe.
            Form2->Edit1->setText(QStringLiteral(" Д'Артаньян Ш. "));
            Form2->LCB_department->setCurrentIndex(-1);
            Form2->save();
            return Form2->result();
        });
        Form5->addWorker();
        QCOMPARE(count("select count(*) from accounts_dep.person where fio='Д''Артаньян Ш.' and s_staffpos_hl=''"), 1);

        // Change keeps the list on the row and stores the department shown.
        Form5->Tag = TForm5::Manage;
        Dataset *workers = DataModule6->Workers;
        QVERIFY(workers->locate("fio", QStringLiteral("Д'Артаньян Ш.")));
        // Remembered so the list can be checked to come back to the same row after the save.
        const int row = workers->recNo();
        const int id = int(workers->asInt("id"));
        onShow("Form2", [](QDialog *) {
            // Index 1 of the department list is stored as its text, here the painting section of
            // the demo data.
            Form2->LCB_department->setCurrentIndex(1);
            Form2->Edit1->setText(Form2->Edit1->text() + QStringLiteral("Б."));
            Form2->save();
            return Form2->result();
        });
        Form5->takeRow();
        QCOMPARE(workers->recNo(), row);
        QCOMPARE(queryValue(*db, QStringLiteral("select fio || '|' || s_staffpos_hl from accounts_dep.person where id=%1").arg(id)).toString(),
                 QStringLiteral("Д'Артаньян Ш.Б.|Малярный участок"));
        // Closes the dataset opened at the start of this test.
        workers->close();
    }

    // "Изменить" › "Записать" on a worker changes nothing; a department
    // chosen in the card is what is stored.
    void unchangedWorkerCardChangesNothing()
    {
        // Reads worker 101's stored name and s_staffpos_hl as one text joined by '|'.
        const auto stored = [&] { return queryValue(*db, "select fio || '|' || s_staffpos_hl from accounts_dep.person where id=101").toString(); };
        QCOMPARE(stored(), QStringLiteral("Иванов А.А.|Сборщик мебели"));
        QString positionShown;
        // Goes through the whole interface: the N1 list, a search, the change button on Form5,
        // then the save button on the card. The card's handler is registered inside the list's
        // handler, before the click that opens the card.
        const auto change = [&](const std::function<void()> &inCard) {
            dialogs->whenShown(Form5, [&] {
                typeText(Form5->Edit1, QStringLiteral("Иванов"));
                dialogs->whenShown(Form2, [&] {
                    // Records what the card shows in its position combo, to compare with what is
                    // stored.
                    positionShown = Form2->LCB_staffpos->currentText();
                    inCard();
                    click(Form2->Button1);
                });
                click(Form5->Button2);
            });
            program->journal->N1->trigger();
        };
        // Saving with no edits must leave the stored text as it was.
        change([] {});
        QCOMPARE(positionShown, QStringLiteral("Сборщик мебели"));
        QCOMPARE(stored(), QStringLiteral("Иванов А.А.|Сборщик мебели"));

        // Down in the department combo moves to another department; that department's text is what
        // ends up in s_staffpos_hl.
        change([] {
            Form2->LCB_department->setFocus();
            QTest::keyClick(Form2->LCB_department, Qt::Key_Down);
        });
        // Form2 still holds its combo after closing, so its current text gives the expected stored
        // value.
        QCOMPARE(stored(), QStringLiteral("Иванов А.А.|") + Form2->LCB_department->currentText());
        QVERIFY(!Form2->LCB_department->currentText().isEmpty());
        // Neither pass raised any message; the joined texts are printed if one did.
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->texts().join('|')));
    }

    // Deletes a worker through the list: one with records is refused, and a new one is kept on No
    // and removed on the next try.
    void workerDelete()
    {
        Dataset *workers = DataModule6->Workers;
        workers->open();
        // A worker with records: the server refuses, nothing is lost.
        QVERIFY(workers->locate("id", 101));
        // The click goes through the button's delete path. The refusal text contains
        // "используется" and the worker stays.
        Form5->Button3->click();
        QVERIFY(dialogs->messages.last().text.contains(QStringLiteral("используется")));
        QCOMPARE(count("select count(*) from accounts_dep.person where id=101"), 1);
        // After the refusal the list is still open and still has rows.
        QVERIFY(workers->isActive() && workers->recordCount() > 0);

        // A new worker without records goes; No keeps it.
        execSql(*db, "insert into accounts_dep.person (fio, s_staffpos_hl) values ('Яковлев Я.Я.', '')");
        // Reopened so the inserted worker is in the list; last() then moves onto it.
        workers->close();
        workers->open();
        workers->last();
        // One scripted No for the first question; the second deleteWorker, with the queue used up,
        // goes ahead, as the count of 0 shows.
        dialogs->answers = {dialogs::Answer::No};
        Form5->deleteWorker();
        QCOMPARE(count("select count(*) from accounts_dep.person where fio='Яковлев Я.Я.'"), 1);
        Form5->deleteWorker();
        QCOMPARE(dialogs->messages.last().text, QStringLiteral("Удалить работника?"));
        QCOMPARE(count("select count(*) from accounts_dep.person where fio='Яковлев Я.Я.'"), 0);
        // After the delete the cursor sits on the last remaining row, so recNo equals the record
        // count.
        QCOMPARE(workers->recNo(), workers->recordCount()); // on a remaining row
        workers->close();
    }

    // Covers the product card's number field, the checks before adding, renaming, and reserved
    // rows.
    void productCard()
    {
        Dataset *izdel = DataModule6->Izdel;
        izdel->open();
        Form3->Tag = TForm3::Manage;
        // Inserted directly in group 11, then the list is reopened so the product appears in
        // izdel.
        execSql(*db, "insert into cmn_gds_and_srv.gds_and_srv (s_caption, s_description, id_msm_bs, massa, id_class_item) "
                     "values ('ПЛ-100', '', 6, 1, 11)");
        izdel->close();
        izdel->open();

        // The factor field enters a comma as a point and drops letters.
        Form7->Edit2->clear();
        // 'x' is dropped and the comma becomes a point: "1x2,5" gives "12.5".
        typeText(Form7->Edit2, QStringLiteral("1x2,5"));
        QCOMPARE(Form7->Edit2->text(), QStringLiteral("12.5"));
        // One separator only: a list of numbers would reach the statement raw.
        Form7->Edit2->clear();
        // After the first separator further commas are dropped: "1,2,3" gives "1.23".
        typeText(Form7->Edit2, QStringLiteral("1,2,3"));
        QCOMPARE(Form7->Edit2->text(), QStringLiteral("1.23"));

        // group: a group id to choose, 0 for none, -1 to keep the last choice.
        const auto addAs = [&](const QString &marka, const QString &factor, int groupIndex) {
            // Registers the card's handler and then opens the card through addProduct.
            onShow("Form7", [=](QDialog *) {
                Form7->Edit1->setText(marka);
                Form7->Edit2->setText(factor);
                if (groupIndex == 0)
                    Form7->cb_item->setCurrentIndex(-1);
                else if (groupIndex > 0)
                    Form7->cb_item->setKeyValue(groupIndex);
                Form7->save();
                return Form7->result();
            });
            Form3->addProduct();
        };
        // Lowercase "пл-100" clashes with the stored "ПЛ-100", so the duplicate check ignores
        // case.
        addAs(QStringLiteral("пл-100"), QStringLiteral("2"), 11);
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Такая марка изделия уже заведена!"));
        // Group index 0 leaves no group chosen, which gives the all-fields message.
        addAs(QStringLiteral("ПЛ-200"), QStringLiteral("2"), 0);
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Все поля должны быть заполнены!"));
        // A pasted or listed text that is not a number is refused before any statement.
        addAs(QStringLiteral("ПЛ-200"), QStringLiteral("."), 11);
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Расценка должна быть числом, например 1,5."));
        QCOMPARE(queryValue(*db, "select count(*) from accounts_dep.izdel where marka='ПЛ-200'").toInt(), 0);
        // The factor lands in massa, and group 13 is stored as its name in nom.
        addAs(QStringLiteral("Полка O'NEIL"), QStringLiteral("2.5"), 13);
        QCOMPARE(queryValue(*db, "select nom || '|' || massa from accounts_dep.izdel where marka='Полка O''NEIL'").toString(),
                 QStringLiteral("Стулья|2.5"));
        // The next product starts with the previous group chosen.
        addAs(QStringLiteral("ПЛ-300"), QStringLiteral("1"), -1);
        QCOMPARE(queryValue(*db, "select nom from accounts_dep.izdel where marka='ПЛ-300'").toString(), QStringLiteral("Стулья"));

        // Renaming to itself in other letters is allowed and keeps the id.
        QVERIFY(izdel->locate("marka", QStringLiteral("ПЛ-100")));
        // The id is kept to check that the rename changes this same row and does not add a new
        // one.
        const int id = int(izdel->asInt("id"));
        onShow("Form7", [](QDialog *) {
            Form7->Edit1->setText(QStringLiteral("пл-100"));
            Form7->save();
            return Form7->result();
        });
        Form3->takeRow();
        QCOMPARE(queryValue(*db, QStringLiteral("select marka from accounts_dep.izdel where id=%1").arg(id)).toString(),
                 QStringLiteral("пл-100"));
        // In change mode the card's title is the one for changing a product.
        QCOMPARE(Form7->windowTitle(), QStringLiteral("Изменение данных изделия (7)"));

        // The reserved products are neither changed nor deleted.
        dialogs->shownDialogs.clear();
        const int messages = dialogs->messages.size();
        QVERIFY(izdel->locate("id", 7777));
        Form3->takeRow();
        Form3->deleteProduct();
        QVERIFY(dialogs->shownDialogs.isEmpty());
        QCOMPARE(dialogs->messages.size(), messages);
        izdel->close();
    }

    void productDelete()
    {
        // The month in the second result has no leading zero.
        QCOMPARE(TForm3::recordsSinceText(QDate(2027, 1, 15)), QStringLiteral("01.12.2000"));
        QCOMPARE(TForm3::recordsSinceText(QDate(2026, 7, 1)), QStringLiteral("01.6.2000"));

        Dataset *izdel = DataModule6->Izdel;
        izdel->open();
        // 111 (КМ-4) has prices and no records; 104 has both.
        QVERIFY(count("select count(*) from accounts_dep.smena where i_id=111") == 0);
        QVERIFY(izdel->locate("id", 111));
        // Answers are used in order: No to the price warning, Yes to the delete question.
        dialogs->answers = {dialogs::Answer::No, dialogs::Answer::Yes};
        Form3->Button3->click();
        QStringList asked = dialogs->texts();
        // The last three texts are the warning, the question and then the server's refusal; mid
        // takes the first two.
        QCOMPARE(asked.mid(asked.size() - 3, 2),
                 (QStringList{"По изделию есть расценки они будут удалены!!!", "Удалить изделие? "}));
        QVERIFY(asked.last().contains(QStringLiteral("используется в расценках"))); // the server keeps it
        // Answering No kept the prices, and with them the product.
        QVERIFY(count("select count(*) from accounts_dep.oper where i_id=111") > 0);
        QCOMPARE(count("select count(*) from accounts_dep.izdel where id=111"), 1);

        QVERIFY(izdel->locate("id", 111));
        // With Yes to both, the prices are removed first and then the product.
        dialogs->answers = {dialogs::Answer::Yes, dialogs::Answer::Yes};
        Form3->deleteProduct();
        QCOMPARE(count("select count(*) from accounts_dep.oper where i_id=111"), 0);
        QCOMPARE(count("select count(*) from accounts_dep.izdel where id=111"), 0);

        // Product 104 has shift records. Deleting it ends on the message about operations, and the
        // records and the product are both gone.
        QVERIFY(izdel->locate("id", 104));
        dialogs->answers = {dialogs::Answer::Yes, dialogs::Answer::Yes};
        Form3->deleteProduct();
        QVERIFY(dialogs->texts().last().startsWith(QStringLiteral("По изделию есть операции в текущем")));
        QCOMPARE(count("select count(*) from accounts_dep.smena where i_id=104"), 0);
        QCOMPARE(count("select count(*) from accounts_dep.izdel where id=104"), 0);
        // The deleted row is no longer found in the open list.
        QVERIFY(!izdel->locate("id", 104));
        izdel->close();
    }

    // Opens the product picker. Its search field is visible only while choosing and is hidden
    // again afterwards.
    void productPicker()
    {
        bool searchShown = false;
        onShow("Form3", [&](QDialog *) {
            searchShown = !Form3->Edit1->isHidden();
            // The lowercase prefix finds "ШК-1200", so the search ignores case.
            typeText(Form3->Edit1, QStringLiteral("шк-12"));
            Form3->takeRow();
            return Form3->result();
        });
        const auto pick = Form3->choose();
        QVERIFY(searchShown);
        QVERIFY(pick);
        QCOMPARE(pick->marka, QStringLiteral("ШК-1200"));
        QCOMPARE(pick->id, 102);
        // After choose the search is hidden again, the second button is no longer default, and the
        // dataset is closed.
        QVERIFY(Form3->Edit1->isHidden());
        QVERIFY(!Form3->Button2->isDefault());
        QVERIFY(!DataModule6->Izdel->isActive());
        // The menu's list afterwards shows every product again.
        DataModule6->Izdel->open();
        // The picker's filter does not stay, because the reopened list holds as many rows as izdel
        // does.
        QCOMPARE(DataModule6->Izdel->recordCount(), queryValue(*db, "select count(*) from accounts_dep.izdel").toInt());
        DataModule6->Izdel->close();
    }

    void kinds()
    {
        Table *kinds = DataModule6->Vid_oper;
        // The kinds window opened from the menu has no visible search field.
        program->journal->N6->trigger();
        QVERIFY(Form8->Edit1->isHidden());
        kinds->open();
        Form8->Tag = TForm8::Manage;
        // Registers the card's handler with the given name; the call that follows opens the card.
        const auto saveAs = [&](const QString &name) {
            onShow("Form9", [=](QDialog *) {
                Form9->Edit1->setText(name);
                Form9->save();
                return Form9->result();
            });
        };
        // Differs from the stored "Окраска" only in case, so it is refused as a duplicate.
        saveAs(QStringLiteral("окраска"));
        Form8->addKind();
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Такая операция уже заведена!"));
        saveAs(QStringLiteral("Полировка"));
        Form8->addKind();
        QCOMPARE(count("select count(*) from accounts_dep.vid_oper where vid='Полировка'"), 1);
        QVERIFY(kinds->locate("vid", QStringLiteral("Окраска")));
        // Renaming a kind to itself in capitals is allowed and stored.
        saveAs(QStringLiteral("ОКРАСКА"));
        Form8->takeRow();
        QCOMPARE(count("select count(*) from accounts_dep.vid_oper where vid='ОКРАСКА'"), 1);

        // Reserved kinds are left alone; a kind in use is kept by the server.
        const int messages = dialogs->messages.size();
        QVERIFY(kinds->locate("id", 7777));
        Form8->takeRow();
        Form8->deleteKind();
        QCOMPARE(dialogs->messages.size(), messages);
        QVERIFY(kinds->locate("vid", QStringLiteral("Сборка")));
        // A kind in use is refused with a text containing "используется".
        Form8->Button3->click();
        QVERIFY(dialogs->texts().last().contains(QStringLiteral("используется")));
        QVERIFY(kinds->locate("vid", QStringLiteral("Полировка")));
        Form8->deleteKind();
        QCOMPARE(count("select count(*) from accounts_dep.vid_oper where vid='Полировка'"), 0);
        kinds->close();

        // The picker's search matches "шли" to "Шлифовка" and hides the field again after the
        // pick.
        onShow("Form8", [](QDialog *) {
            typeText(Form8->Edit1, QStringLiteral("шли"));
            Form8->takeRow();
            return Form8->result();
        });
        const auto pick = Form8->choose();
        QVERIFY(pick);
        QCOMPARE(pick->vid, QStringLiteral("Шлифовка"));
        QVERIFY(Form8->Edit1->isHidden());
    }

    // "Справочники" › "Рабочие" lists every worker, whatever a picker
    // searched for before.
    void managementListIsWhole()
    {
        // A cancelled picker leaves a search typed in Form5.
        onShow("Form5", [&](QDialog *) {
            typeText(Form5->Edit1, QStringLiteral("Ива"));
            return int(QDialog::Rejected);
        });
        QVERIFY(!Form5->choose(TForm5::RecordWorker));
        int listed = -1;
        QString search;
        // Registered later, so it hides the first handler for the list opened from the menu.
        onShow("Form5", [&](QDialog *) {
            listed = DataModule6->Workers->recordCount();
            search = Form5->Edit1->text();
            return int(QDialog::Rejected);
        });
        program->journal->N1->trigger();
        // The menu's list starts with an empty search and holds every row of the person table.
        QCOMPARE(search, QString());
        QCOMPARE(listed, count("select count(*) from accounts_dep.person"));
    }

    // No group's name is cut in "Изделия".
    void productGroupsWhole()
    {
        QStringList cut;
        onShow("Form3", [&](QDialog *) {
            Dataset *products = DataModule6->Izdel;
            // Uses the grid's own font, so the widths compare with what the grid draws.
            const QFontMetrics metrics(Form3->DBGrid1->font());
            // The text, with the cell's margins on both sides.
            const int margin = 2 * (Form3->DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Form3->DBGrid1) + 1);
            // Goes through every product row and collects each group name wider than column 1.
            for (products->first(); !products->eof(); products->next())
                if (metrics.horizontalAdvance(products->asString("nom")) + margin > Form3->DBGrid1->columnWidth(1))
                    cut.append(products->asString("nom"));
            return int(QDialog::Rejected);
        });
        program->journal->N3->trigger();
        // Many products share a group, so each name is reported once.
        cut.removeDuplicates();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
        // Makes sure this long group name is in the data, so the width check has it to measure.
        QVERIFY(count("select count(*) from accounts_dep.izdel where nom = 'Хозяйственные работы и сдельное среднее'") > 0);
    }

    void screenshots()
    {
        // Runs only when the variable names a folder; each window is saved there as a PNG named
        // after it.
        const QString folder = qEnvironmentVariable("SMENA_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("SMENA_SCREENSHOTS not set");
        const auto grab = [&](QWidget *w, const QString &name) { w->grab().save(QDir(folder).filePath(name + ".png")); };
        // Datasets and lookups are opened before showing each window, so the grids have rows in
        // the pictures.
        DataModule6->Workers->open();
        Form5->show();
        grab(Form5, "workers");
        Form5->hide();
        DataModule6->Workers->close();
        DataModule6->Izdel->open();
        Form3->show();
        grab(Form3, "products");
        Form3->hide();
        Form7->openGroups();
        Form7->show();
        grab(Form7, "product-card");
        Form7->hide();
        DataModule6->Vid_oper->open();
        Form8->show();
        grab(Form8, "kinds");
        Form8->hide();
        Form26->item->open();
        Form26->show();
        grab(Form26, "groups");
        Form26->hide();
        Form2->reopenLookups();
        Form2->show();
        grab(Form2, "worker-card");
        Form2->hide();
        Form132->Label1->setText("Иванов А.А.");
        Form132->show();
        grab(Form132, "hours");
        Form132->hide();
    }

    void groups()
    {
        // Covers the group list's search, adding, changing, the delete order and the picker mode.
        Dataset *item = Form26->item;
        item->open();
        Form26->Tag = TForm26::Manage;
        // The search keeps only the groups starting with these letters.
        typeText(Form26->Edit1, QStringLiteral("Ст"));
        QCOMPARE(item->recordCount(), 2); // Столы, Стулья
        Form26->Edit1->clear();

        // Add: level 2, shown; an empty name is refused.
        const auto saveAs = [&](const QString &name, bool excluded) {
            // Sets the name and the exclusion box, then saves the card.
            onShow("Form29", [=](QDialog *) {
                Form29->Edit1->setText(name);
                Form29->CheckBox1->setChecked(excluded);
                Form29->save();
                return Form29->result();
            });
        };
        // A name of spaces only counts as empty and is refused.
        saveAs(QStringLiteral("  "), false);
        Form26->addGroup();
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Все поля должны быть заполнены!"));
        saveAs(QStringLiteral("Детские O'NEIL"), false);
        Form26->addGroup();
        QVERIFY(item->locate("s_caption", QStringLiteral("Детские O'NEIL")));
        // A change that leaves everything as it was still writes.
        saveAs(QStringLiteral("Детские O'NEIL"), true);
        Form26->takeRow();
        QVERIFY(item->locate("s_caption", QStringLiteral("Детские O'NEIL")));
        QCOMPARE(item->asString("s_excl"), QStringLiteral("V"));

        // Delete: products first, then operations, then the question.
        QVERIFY(item->locate("s_caption", QStringLiteral("Шкафы")));
        // "Шкафы" still has products, so the delete stops at the first check and shows the
        // "Удаление" caption.
        Form26->deleteGroup();
        QCOMPARE(dialogs->messages.last().text, QStringLiteral("В номенклатурной группе есть изделия."));
        QCOMPARE(dialogs->messages.last().caption, QStringLiteral("Удаление"));
        // A fatigue row for the new group gives it an operation. The date is used later to delete
        // exactly this row again.
        execSql(*db, "insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price) "
                     "select id, 7777, 101, '01.02.2020', 2, 2020, 1, 1 from cmn_classifier.item where s_caption='Детские O''NEIL'");
        QVERIFY(item->locate("s_caption", QStringLiteral("Детские O'NEIL")));
        Form26->deleteGroup();
        QCOMPARE(dialogs->messages.last().text, QStringLiteral("В номенклатурной группе есть операции."));
        execSql(*db, "delete from accounts_dep.fatigue where d_date='01.02.2020'");
        QVERIFY(item->locate("s_caption", QStringLiteral("Детские O'NEIL")));
        // With neither products nor operations, the question names the group and the group is
        // removed.
        Form26->deleteGroup();
        QCOMPARE(dialogs->messages.last().text,
                 QStringLiteral("Удалить позицию из списка?\nНоменклатурная группа «Детские O'NEIL»"));
        QCOMPARE(count("select count(*) from cmn_classifier.item where s_caption like 'Детские%'"), 0);
        item->close();

        // The picker lists groups in use only, searching included.
        int inUse = 0, excludedFound = -1;
        bool columnHidden = false;
        onShow("Form26", [&](QDialog *) {
            // The picker shows only the 4 groups in use, and the search finds none of the excluded
            // ones.
            inUse = Form26->item->recordCount();
            typeText(Form26->Edit1, QStringLiteral("Ком"));
            excludedFound = Form26->item->recordCount();
            Form26->Edit1->clear();
            // In picker mode column 1 is hidden; after choose it is shown again, along with the
            // first button.
            columnHidden = Form26->DBGrid1->isColumnHidden(1);
            Form26->item->locate("s_caption", QStringLiteral("Кровати"));
            Form26->takeRow();
            return Form26->result();
        });
        const auto pick = Form26->choose();
        QCOMPARE(inUse, 4);
        QCOMPARE(excludedFound, 0);
        QVERIFY(columnHidden);
        QVERIFY(pick);
        QCOMPARE(pick->id, 14);
        QCOMPARE(pick->caption, QStringLiteral("Кровати"));
        QVERIFY(!Form26->DBGrid1->isColumnHidden(1));
        QVERIFY(!Form26->Button1->isHidden());
    }
};

QTEST_MAIN(TestReference)
#include "tst_reference.moc"
