// Operation prices and norms: the picker and its piece price, the operation
// card, the norm grid and the price list export.
#include "TestSupport.h"

#include "app/LoginWindow.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"
#include "reference/PiecePrice.h"
#include "reference/OperationCard.h"
#include "reference/NormGrid.h"
#include "reference/ProductList.h"
#include "reference/PriceList.h"
#include "reference/OperationKindList.h"
#include "reports/ExcelWriter.h"
#include "widgets/DBGrid.h"
#include "widgets/DayOffBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

// A single demo database serves the whole run, while init gives each test a newly signed-in
// program and cleanup drops it, so dialog scripts and recorded messages never carry from one test
// into the next.
class TestPrices : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // Rebuilt by init before every test and reset by cleanup after it.
    std::unique_ptr<SignedIn> program;
    // Points into program, so it is only valid between init and cleanup; init sets it again for
    // each test.
    ScriptedDialogs *dialogs = nullptr;
    // The folder handed to ExcelWriter in initTestCase; priceListExport finds its workbook through
    // the writer's list of saved files rather than by scanning this folder.
    QTemporaryDir exports;

    // Shorthand for a single value read from the test database.
    QVariant value(const QString &text) { return queryValue(*db, text); }
    // The operation of a product and kind, finished products.
    int operationOf(int product, int kind)
    {
        // The query is built with arg from two ints, so no quoting is involved; naimen=0 selects
        // the finished-product operation, while operationCard adds one with naimen=1.
        return value(QStringLiteral("select id from accounts_dep.oper where i_id=%1 and vid=%2 and naimen=0")
                         .arg(product).arg(kind)).toInt();
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo);
        // Set once for the run, before any test exports.
        ExcelWriter::setExportFolder(exports.path());
        ExcelWriter::setHandOver(false);
    }
    void init()
    {
        // A fresh sign-in per test, so the journal's day-off box and shift start anew each time.
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
        dialogs = &program->dialogs;
    }
    void cleanup() { program.reset(); }
    void cleanupTestCase() { db.reset(); }

    // Every row uses a base price of 10, so the factors can be read off directly: shift 3 gives
    // 1.2, overtime (shift 4) gives 1.5, and a day off doubles the price, e.g. day off plus
    // overtime is 10 × 2 × 1.5 = 30.
    void piecePrice_data()
    {
        QTest::addColumn<bool>("dayOff");
        QTest::addColumn<int>("shift");
        QTest::addColumn<double>("price");
        QTest::newRow("working day, shift 1") << false << 1 << 10.0;
        QTest::newRow("working day, shift 2") << false << 2 << 10.0;
        QTest::newRow("working day, shift 3") << false << 3 << 12.0;
        QTest::newRow("working day, overtime") << false << 4 << 15.0;
        QTest::newRow("day off, shift 1") << true << 1 << 20.0;
        QTest::newRow("day off, shift 3") << true << 3 << 24.0;
        QTest::newRow("day off, overtime") << true << 4 << 30.0;
    }
    void piecePrice()
    {
        QFETCH(bool, dayOff);
        QFETCH(int, shift);
        QFETCH(double, price);
        // QCOMPARE on doubles compares fuzzily, so 10 × 1.2 matching 12.0 does not depend on exact
        // binary rounding.
        QCOMPARE(prices::piecePrice(10.0, dayOff, shift), price);
    }

    void pickerHandsTheEditorTheOperation()
    {
        // The expected price starts from the cheapest norm of the operation.
        const int oper = operationOf(102, 3); // ШК-1200, Сборка
        const double least = value(QStringLiteral("select min(price) from accounts_dep.norm where o_id=%1").arg(oper)).toDouble();
        // A day off in overtime, so the pick below must carry least × 2 × 1.5, the same factors
        // piecePrice_data shows.
        program->journal->CBox1->setChecked(true);
        program->journal->ShiftNo = 4;
        bool reservedStayed = false;
        // Stands in for the modal run of each dialog; any dialog other than the picker is rejected
        // at once.
        dialogs->onExec = [&](QDialog *d) {
            if (d != Form4)
                return int(QDialog::Rejected);
            // Taking the reserved operation 7777 must leave the pick empty, which reservedStayed
            // records.
            DataModule6->Oper->locate("id", 7777);
            Form4->takeRow();
            reservedStayed = Form4->picked == 0;
            DataModule6->Oper->locate("id", oper);
            // The picker's result is what the scripted exec returns, so choose sees an accepted
            // dialog.
            Form4->doubleClick(); // in the picker a double click picks, whatever "Цены" says
            return Form4->result();
        };
        // Checked here to show a double click still picks; it is cleared at the end so later tests
        // start with it unchecked.
        Form4->CheckBox1->setChecked(true);
        const auto pick = Form4->choose(0);
        QVERIFY(reservedStayed);
        QVERIFY(pick);
        QCOMPARE(pick->operId, oper);
        QCOMPARE(pick->itemId, 102);
        QCOMPARE(pick->naimen, 0);
        QCOMPARE(pick->price, least * 2 * 1.5);
        QCOMPARE(pick->text, QStringLiteral("ШК-1200; Сборка; Готовая продукция"));
        // After choosing, the picker leaves the operation list closed and unfiltered.
        QVERIFY(!DataModule6->Oper->isActive());
        QVERIFY(!DataModule6->Oper->isFiltered());
        Form4->CheckBox1->setChecked(false);
    }

    void search()
    {
        Dataset *oper = DataModule6->Oper;
        oper->open();
        // Typing filters the list at once: every remaining row's marka must contain the text
        // typed.
        typeText(Form4->Edit1, QStringLiteral("-12"));
        QVERIFY(oper->recordCount() > 0);
        for (oper->first(); !oper->eof(); oper->next())
            QVERIFY(oper->asString("MARKA").contains(QStringLiteral("-12")));
        // Blank text drops the filter instead of filtering on spaces.
        Form4->Edit1->setText(QStringLiteral("   "));
        QVERIFY(!oper->isFiltered());
        // A leading space and an apostrophe in the text must still match, here eight rows.
        Form4->Edit1->setText(QStringLiteral(" O'NEIL"));
        QCOMPARE(oper->recordCount(), 8); // Стол O'NEIL: six kinds, two semi-finished
        Form4->Edit1->clear();
        oper->close();
    }

    void operationCard()
    {
        Dataset *oper = DataModule6->Oper;
        oper->open();
        // Manage mode turns the picker's actions into adding, changing and deleting operations.
        Form4->Tag = TForm4::Manage;
        // Add through both pickers: a new operation, listed at once with price 0.
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form3) {
                DataModule6->Izdel->locate("marka", QStringLiteral("КР-90"));
                Form3->takeRow();
                return Form3->result();
            }
            if (d == Form8) {
                DataModule6->Vid_oper->locate("vid", QStringLiteral("Упаковка"));
                Form8->takeRow();
                return Form8->result();
            }
            if (d == Form10) {
                Form10->pickProduct();
                Form10->pickKind();
                Form10->ComboBox1->setCurrentIndex(1);
                Form10->save();
                return Form10->result();
            }
            return int(QDialog::Rejected);
        };
        Form4->addOperation();
        QCOMPARE(Form10->Edit1->text(), QStringLiteral("КР-90"));
        QCOMPARE(Form10->Edit2->text(), QStringLiteral("Упаковка"));
        // Product 110 with kind 6 and naimen 1 is what the script picked, with the second combo
        // entry giving naimen 1.
        const int added = value("select id from accounts_dep.oper where i_id=110 and vid=6 and naimen=1").toInt();
        QVERIFY(added > 0);
        QVERIFY(oper->locate("id", added));
        // A new operation starts with norm 1 and price 0.
        QCOMPARE(oper->asInt("norma"), 1);
        QCOMPARE(oper->asFloat("cena"), 0.0);

        // The same again is a duplicate; missing fields are refused.
        Form4->addOperation();
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Операция с такими параметрами уже заведена!"));
        // This script saves the card without picking anything, so the save is refused for empty
        // fields.
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form10)
                Form10->save();
            return Form10->result();
        };
        Form4->addOperation();
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Все поля должны быть заполнены!"));

        // Change: saving unchanged is allowed; onto another operation is not.
        QVERIFY(oper->locate("id", added));
        // Opening the card on the new operation and saving it unchanged must add no message.
        const int messages = dialogs->messages.size();
        Form4->takeRow();
        QCOMPARE(dialogs->messages.size(), messages);
        QCOMPARE(Form10->windowTitle(), QStringLiteral("Изменение данных о цене за операцию"));
        QVERIFY(oper->locate("id", added));
        dialogs->onExec = [&](QDialog *d) {
            if (d == Form10) {
                // Switching to the finished kind 1 points the card at an operation that already
                // exists.
                Form10->ComboBox1->setCurrentIndex(0);
                Form10->kindId = 1; // КР-90 Распил, finished, exists
                Form10->save();
            }
            return Form10->result();
        };
        Form4->takeRow();
        QCOMPARE(dialogs->texts().last(), QStringLiteral("Операция с такими параметрами уже заведена!"));

        // Reserved operations are neither changed nor deleted.
        dialogs->shownDialogs.clear();
        QVERIFY(oper->locate("id", 7778));
        Form4->takeRow();
        Form4->deleteOperation();
        QVERIFY(dialogs->shownDialogs.isEmpty());

        // Delete: an operation with records stays; the new one goes with its norm.
        QVERIFY(oper->locate("id", operationOf(102, 3)));
        // The button path: the operation of product 102 has journal records, so deletion is
        // refused with a message.
        Form4->Button3->click();
        QVERIFY(dialogs->texts().last().contains(QStringLiteral("используется")));
        QVERIFY(oper->locate("id", added));
        // Deleting the new operation removes its norm rows too, not only the operation.
        Form4->deleteOperation();
        QCOMPARE(value(QStringLiteral("select count(*) from accounts_dep.norm where o_id=%1").arg(added)).toInt(), 0);
        QVERIFY(!oper->locate("id", added));
        oper->close();
    }

    void normGrid()
    {
        Dataset *oper = DataModule6->Oper;
        oper->open();
        // Chosen because it has exactly one norm row, which the grid refuses to delete.
        const int id = operationOf(105, 4); // one norm row
        QVERIFY(oper->locate("id", id));
        Form4->CheckBox1->setChecked(true);
        // What the grid showed while open.
        int onlyRowAfterDelete = 0, rowsAfterAdd = 0, rowsAfterDelete = 0;
        bool added = false, badRefused = false, priceSet = false, firstPriceSet = false;
        QString shownPrice;
        dialogs->onExec = [&](QDialog *d) {
            if (d != Form22)
                return int(QDialog::Rejected);
            Table *norm = Form22->norm;
            DatasetModel *model = Form22->DBGrid1->datasetModel();
            Form22->deleteNorm(); // the only row cannot be deleted
            onlyRowAfterDelete = norm->recordCount();
            // A new row typed into the blank last line; a bad price is refused.
            added = model->setData(model->index(model->rowCount() - 1, model->columnOf("norma")), 50);
            // Both refusals must hold: text that is not a number, and a number too large for the
            // column, which the server rejects while the row stays.
            badRefused = !model->setData(model->index(norm->recordCount() - 1, model->columnOf("price")), QStringLiteral("abc"))
                         // too large for the column: the server refuses, the row stays
                         && !model->setData(model->index(norm->recordCount() - 1, model->columnOf("norma")), QStringLiteral("99999999999"));
            // A comma is taken as the decimal separator, and the grid shows the price back with a
            // comma.
            priceSet = model->setData(model->index(norm->recordCount() - 1, model->columnOf("price")), QStringLiteral("3,25"));
            rowsAfterAdd = norm->recordCount();
            shownPrice = model->data(model->index(1, model->columnOf("price"))).toString();
            Form22->deleteNorm();
            rowsAfterDelete = norm->recordCount();
            // A dot is accepted too: 1.5 becomes the price of the one remaining norm.
            firstPriceSet = model->setData(model->index(0, model->columnOf("price")), QStringLiteral("1.5"));
            // Rejecting the window still saves, so the database keeps one norm and the operation's
            // price becomes 1.5.
            Form22->reject(); // Esc saves
            return Form22->result();
        };
        Form4->doubleClick();
        // With the box checked, the double click opened only the norm window and not a pick.
        QCOMPARE(dialogs->shownDialogs, QStringList{"Form22"});
        QCOMPARE(onlyRowAfterDelete, 1);
        QVERIFY(added);
        QVERIFY(badRefused);
        QVERIFY(priceSet);
        QCOMPARE(rowsAfterAdd, 2);
        QCOMPARE(shownPrice, QStringLiteral("3,25"));
        QCOMPARE(rowsAfterDelete, 1);
        QVERIFY(firstPriceSet);
        QVERIFY(dialogs->texts().contains(QStringLiteral("«abc» — не число. Введите его цифрами, дробную часть через запятую.")));
        QCOMPARE(value(QStringLiteral("select count(*) from accounts_dep.norm where o_id=%1").arg(id)).toInt(), 1);
        QCOMPARE(oper->asInt("id"), id); // back on the operation
        QCOMPARE(oper->asFloat("cena"), 1.5);
        // The reserved operations' norms still open with "Цены".
        QVERIFY(oper->locate("id", 7777));
        // Without a script the reserved operation's norm window is still shown, the second one
        // recorded.
        dialogs->onExec = {};
        Form4->doubleClick();
        QCOMPARE(dialogs->shownDialogs.size(), 2);
        Form4->CheckBox1->setChecked(false);
        oper->close();
    }

    // "Норматив" closed with Esc or the close box saves like "Сохранить": a
    // refused statement there is shown as any handler's is, and the window
    // stays open until the save goes through.
    void normGridClosedWithAFailingSave()
    {
        Dataset *oper = DataModule6->Oper;
        oper->open();
        QVERIFY(oper->locate("id", operationOf(105, 4)));
        Form4->CheckBox1->setChecked(true);
        bool stayedAfterEsc = false, stayedAfterCloseBox = false;
        dialogs->whenShown(Form22, [&] {
            // The save reads the price list again: make that fail.
            superExec(*db, QStringLiteral("alter table accounts_dep.norm rename to norm_away"));
            QTest::keyClick(Form22, Qt::Key_Escape);
            stayedAfterEsc = Form22->isVisible();
            Form22->close();
            stayedAfterCloseBox = Form22->isVisible();
            // With the table back, the final Esc saves and closes the window.
            superExec(*db, QStringLiteral("alter table accounts_dep.norm_away rename to norm"));
            QTest::keyClick(Form22, Qt::Key_Escape);
        });
        Form4->doubleClick();
        // Restores the table again in case the callback never ran, so later tests still find it.
        superExec(*db, QStringLiteral("alter table if exists accounts_dep.norm_away rename to norm"));
        QVERIFY(stayedAfterEsc);
        QVERIFY(stayedAfterCloseBox);
        QVERIFY(!Form22->isVisible());
        // One message for the Esc and one for the close box, each showing the server's text naming
        // the table.
        QCOMPARE(dialogs->messages.size(), 2);
        QCOMPARE(dialogs->messages.first().caption, QStringLiteral("Смена"));
        QVERIFY(dialogs->messages.first().text.contains(QStringLiteral("norm")));
        Form4->CheckBox1->setChecked(false);
        oper->close();
    }

    // Leaving a column reads the norms again; closing a child window gives
    // the price list its focus back.
    void normGridFollowsOtherWorkstations()
    {
        Dataset *oper = DataModule6->Oper;
        oper->open();
        const int id = operationOf(105, 4);
        QVERIFY(oper->locate("id", id));
        Form4->CheckBox1->setChecked(true);
        Form4->show();
        Form4->activateWindow();
        Form4->DBGrid1->setFocus();
        int before = 0, after = 0;
        QString norms;
        dialogs->onExec = [&](QDialog *d) {
            if (d != Form22)
                return int(QDialog::Rejected);
            before = Form22->norm->recordCount();
            // Inserted straight into the database, as another workstation would do, behind the
            // open grid's back.
            execSql(*db, QStringLiteral("insert into accounts_dep.norm (o_id, norma, prize, price) values (%1, 1, 0, 9)").arg(id));
            QItemSelectionModel *selection = Form22->DBGrid1->selectionModel();
            QAbstractItemModel *model = Form22->DBGrid1->model();
            // Moving the current cell from column 0 to column 1 leaves a column, which is what
            // makes the grid read the norms again.
            selection->setCurrentIndex(model->index(0, 0), QItemSelectionModel::NoUpdate);
            selection->setCurrentIndex(model->index(0, 1), QItemSelectionModel::NoUpdate);
            // Lets any queued work from the column change run before counting.
            QCoreApplication::processEvents();
            after = Form22->norm->recordCount();
            for (Form22->norm->first(); !Form22->norm->eof(); Form22->norm->next())
                norms += Form22->norm->asString("norma") + QLatin1Char(' ');
            Form22->reject();
            return Form22->result();
        };
        Form4->doubleClick();
        dialogs->onExec = {};
        QCOMPARE(after, before + 1);
        // The row inserted with norm 1 is expected at the top of the reread list.
        QCOMPARE(norms.split(QLatin1Char(' '), Qt::SkipEmptyParts).first(), QStringLiteral("1"));
        // Closing the norm window must hand focus back to the price list grid.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form4->DBGrid1));
        Form4->hide();
        Form4->CheckBox1->setChecked(false);
        oper->close();
    }

    void titlesFitTheirColumns()
    {
        // Titles are measured in the bold grid font, so each visible column must be at least as
        // wide as its title would be drawn in bold.
        QFont bold = Form4->DBGrid1->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const auto &columns = Form4->DBGrid1->datasetModel()->columns();
        for (int c = 0; c < columns.size(); ++c)
            if (!Form4->DBGrid1->isColumnHidden(c))
                QVERIFY2(Form4->DBGrid1->columnWidth(c) >= metrics.horizontalAdvance(columns.at(c).title),
                         qPrintable(columns.at(c).title));
    }

    void screenshots()
    {
        const QString folder = qEnvironmentVariable("SMENA_SCREENSHOTS");
        // Skipped unless a folder is given in the environment, so ordinary runs write no images.
        if (folder.isEmpty())
            QSKIP("SMENA_SCREENSHOTS not set");
        DataModule6->Oper->open();
        Form4->show();
        Form4->grab().save(folder + "/prices.png");
        Form4->hide();
        Form10->show();
        Form10->grab().save(folder + "/operation-card.png");
        Form10->hide();
        // The norm window is filtered to the operation on the current row of the list just opened.
        Form22->norm->setFilter("o_id=" + DataModule6->Oper->asString("id"));
        Form22->norm->setFiltered(true);
        Form22->norm->open();
        Form22->show();
        Form22->grab().save(folder + "/norms.png");
        Form22->hide();
        DataModule6->Oper->close();
    }

    void priceListExport()
    {
        Form4->exportPrices();
        // The workbook is read from the writer's last saved file.
        const QStringList files = sharedExcelWriter().savedFiles();
        QVERIFY(!files.isEmpty());
        const QJsonArray rows = workbookRows(files.last());
        QCOMPARE(rows.at(0).toArray().at(0).toString(), QStringLiteral("Марка"));
        QCOMPARE(rows.at(0).toArray().at(3).toString(), QStringLiteral("Вид"));
        const int operations = value("select count(*) from accounts_dep.oper o join accounts_dep.izdel i on i.id=o.i_id").toInt();
        // One header row plus a row for each operation that has a product.
        QCOMPARE(rows.size(), operations + 1);
        // Prices are the norm prices, as numbers.
        bool found = false;
        for (const auto &r : rows) {
            const QJsonArray row = r.toArray();
            if (row.at(0).toString() == QStringLiteral("ШК-1200") && row.at(1).toString() == QStringLiteral("Сборка")
                && row.at(3).toString() == QStringLiteral("Готовая продукция")) {
                found = true;
                // The exported price is a number equal to the cheapest norm of the operation, not
                // text.
                QCOMPARE(row.at(2).toDouble(),
                         value(QStringLiteral("select min(price) from accounts_dep.norm where o_id=%1").arg(operationOf(102, 3))).toDouble());
            }
        }
        QVERIFY(found);
    }
};

QTEST_MAIN(TestPrices)
#include "tst_prices.moc"
