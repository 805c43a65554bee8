// The grouped timesheets and the timesheet by shift on a month of their own
// (March 2024) added to the demo data.
#include "TestSupport.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "journal/ShiftJournal.h"
#include "reports/ExcelWriter.h"
#include "reports/ReportEngine.h"
#include "reports/TimesheetPrintLayout.h"
#include "timesheets/GeneralPayroll.h"
#include "timesheets/MonthRebuild.h"
#include "timesheets/ShiftTimesheet.h"
#include "timesheets/TimesheetByGroups.h"
#include "widgets/DBGrid.h"
#include "widgets/DatePicker.h"
#include "widgets/GroupedGrid.h"
#include "widgets/GroupingModel.h"
#include "widgets/LookupCombo.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

using namespace testsupport;

// Qt test object whose private slots run in declaration order against one test database and one
// signed-in program, so later slots see what earlier ones wrote: the March 2024 lines from
// initTestCase feed every March check, and namesakesAreTwoRows adds another March line on top of
// them.
class TestGrouped : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The signed-in program whose journal, menu actions and dialog hooks open the forms under
    // test; it is built on the database, so it is created after it.
    std::unique_ptr<SignedIn> program;
    // Every Excel export and the PDF land here; ExcelWriter is pointed at it in initTestCase,
    // which checks first that it is valid.
    QTemporaryDir exports;
    // a, b and c are the first three persons by fio, and groupP and groupQ are the first two
    // level-2 classifier items by caption; all stay zero until initTestCase fills them.
    qint64 a = 0, b = 0, c = 0, groupP = 0, groupQ = 0;
    // Captions of groupP and groupQ, the names the grids and sheets are expected to show for the
    // two groups.
    QString nameP, nameQ;

    // Runs text on the test database and returns the value queryValue yields; used for
    // single-value lookups and for inserts with returning id.
    QVariant value(const QString &text) { return queryValue(*db, text); }

    // Hands the menu item, the window and the check to whileShownFromMenu on the signed-in
    // program; each check body works on the window's members.
    void openFromMenu(const char *item, QDialog *window, const std::function<void()> &check)
    {
        whileShownFromMenu(*program, item, window, check);
    }
    // Index 2 is March, as generalPayroll's check that data1 becomes 1 March confirms; the year is
    // offered as a key before it is set as the value.
    void chooseMarch(QComboBox *months, LookupCombo *years)
    {
        months->setCurrentIndex(2);
        years->offerKey(2024);
        years->setKeyValue(2024);
    }
    // Inserts one fatigue line dated day March 2024, with i_mnth 3 and i_year 2024; its pay is
    // hours × price, for example night 1, hours 2, price 144 gives 288. Timesheets include it only
    // after a rebuild.
    void fatigueLine(qint64 worker, qint64 group, int kind, int night, int hours, double price, int day = 4)
    {
        // The placeholders are filled in arg order, not text order: group goes to id_nom, kind to
        // id_o, worker to id_p, then hours, price and night, and day goes last into make_date.
        execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night) "
                                    "values (%1, %2, %3, make_date(2024, 3, %7), 3, 2024, %4, %5, %6)")
                         .arg(group).arg(kind).arg(worker).arg(hours).arg(price).arg(night).arg(day));
    }

    // Each group of a grouped grid as "name=total", in order: the group row's
    // name and its footer's sum of field.
    static QStringList gridGroups(GroupedGrid *grid, const QString &field)
    {
        GroupingModel *model = grid->groupingModel();
        // The group's name is read from the fio column, which is where the group row shows its
        // caption.
        const int label = grid->datasetModel()->columnOf(QStringLiteral("fio"));
        const int summed = grid->datasetModel()->columnOf(field);
        QStringList groups;
        QString name;
        // Walks the flattened rows in order: a group row sets the current name and the next footer
        // appends it with its total, so each footer pairs with the group above it while data rows
        // are skipped.
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->rowKind(r) == GroupingModel::RowKind::Group)
                name = model->index(r, label).data().toString();
            else if (model->rowKind(r) == GroupingModel::RowKind::Footer)
                groups.append(name + QLatin1Char('=')
                              + QString::number(model->index(r, summed).data().toString().replace(',', '.').toDouble()));
        }
        // The list keeps display order so it can be compared with sheetGroups element by element.
        return groups;
    }
    // The same of an exported sheet: a group's name in column 1, its total
    // line "ИТОГО:" in column 2 with the total in totalColumn; and the grand total.
    static QStringList sheetGroups(const QJsonArray &sheet, int totalColumn, double *grand)
    {
        QStringList groups;
        QString name;
        // Starts at row 2 because rows 0 and 1 hold the titles, such as the month and the work
        // kind.
        for (int r = 2; r < sheet.size(); ++r) {
            const QJsonArray row = sheet.at(r).toArray();
            // The grand-total test comes first: that row's first cell is non-empty, so otherwise
            // it would be taken as a group name. grand is written only if such a row exists, so
            // the caller initialises it.
            if (row.at(0).toString() == QStringLiteral("ИТОГО:"))
                *grand = row.at(totalColumn).toDouble();
            else if (row.at(1).toString() == QStringLiteral("ИТОГО:"))
                groups.append(name + QLatin1Char('=') + QString::number(row.at(totalColumn).toDouble()));
            else if (!row.at(0).toString().isEmpty())
                name = row.at(0).toString();
        }
        return groups;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(exports.isValid());
        ExcelWriter::setExportFolder(exports.path());
        ExcelWriter::setHandOver(false);
        db = std::make_unique<TestDatabase>();
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
        // Three persons ordered by fio, joined into one string and split, so a sorts first and c
        // last by name.
        const QStringList workers = value(QStringLiteral("select string_agg(id::text, ',' order by fio) from (select id, fio from accounts_dep.person order by fio limit 3) p")).toString().split(QLatin1Char(','));
        a = workers.at(0).toLongLong();
        b = workers.at(1).toLongLong();
        c = workers.at(2).toLongLong();
        // Two level-2 items ordered by caption, so groupP's caption sorts before groupQ's, the
        // order in which generalPayroll expects them in the workbook.
        const QStringList groups = value(QStringLiteral("select string_agg(id::text, ',' order by s_caption) from (select id, s_caption from cmn_classifier.item where id_level=2 order by s_caption limit 2) g")).toString().split(QLatin1Char(','));
        groupP = groups.at(0).toLongLong();
        groupQ = groups.at(1).toLongLong();
        nameP = value(QStringLiteral("select s_caption from cmn_classifier.item where id=%1").arg(groupP)).toString();
        nameQ = value(QStringLiteral("select s_caption from cmn_classifier.item where id=%1").arg(groupQ)).toString();
        // Household works of March 2024: a in P by day and night and in Q, b in P, c in Q.
        fatigueLine(a, groupP, 7777, 0, 10, 120);
        fatigueLine(a, groupP, 7777, 1, 2, 144);
        fatigueLine(a, groupQ, 7777, 0, 3, 100);
        fatigueLine(b, groupP, 7777, 0, 1, 100);
        fatigueLine(c, groupQ, 7777, 0, 5, 100);
        // The fatigue rebuild of March 2024 runs after all the inserts, so the forms read
        // timesheet rows that include these lines.
        rebuild::run(*DataModule6, rebuild::Kind::Fatigue, 3, 2024);
    }

    void groupingModel()
    {
        Dataset data(DataModule6->ADO_DB);
        // Three literal rows in two groups, independent of the demo data: P holds a (1.5) and b
        // (2.25), Q holds c (4.0).
        data.setSql(QStringLiteral("select * from (values ('P', 'a', 1.5), ('P', 'b', 2.25), ('Q', 'c', 4.0)) v(g, n, amount)"));
        data.open();
        DatasetModel source;
        source.setDataset(&data);
        source.setColumns({{QStringLiteral("g"), QStringLiteral("g")}, {QStringLiteral("n"), QStringLiteral("n")},
                           {QStringLiteral("amount"), QStringLiteral("amount")}});
        GroupingModel grouped;
        grouped.setSourceModel(&source);
        // As the checks below show, column 0 is the group key, column 1 carries the group caption
        // and the "ИТОГО:" label, and column 2 is summed.
        grouped.setGrouping(0, 1, {2});
        // The tester watches the model for the rest of the slot, the reload included, and reports
        // any inconsistency as a QtTest failure.
        QAbstractItemModelTester tester(&grouped, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto cell = [&](int row, int column) { return grouped.index(row, column).data().toString(); };
        // P header, a, b, P footer, Q header, c, Q footer: three data rows plus two extra rows per
        // group, 3 + 2 × 2 = 7.
        QCOMPARE(grouped.rowCount(), 7);
        QCOMPARE(cell(0, 1), QStringLiteral("P"));
        QCOMPARE(cell(1, 1), QStringLiteral("a"));
        QCOMPARE(cell(3, 1), QStringLiteral("ИТОГО:"));
        // P's footer sums 1.5 + 2.25 = 3.75, displayed with a decimal comma and two decimals.
        QCOMPARE(cell(3, 2), QStringLiteral("3,75"));
        QCOMPARE(cell(4, 1), QStringLiteral("Q"));
        QCOMPARE(cell(6, 2), QStringLiteral("4,00"));
        QVERIFY(grouped.index(3, 1).data(Qt::FontRole).value<QFont>().bold());
        // Row 5 is c, the third source row; a group row maps to no source index at all.
        QCOMPARE(grouped.mapToSource(grouped.index(5, 1)).row(), 2);
        QVERIFY(!grouped.mapToSource(grouped.index(0, 1)).isValid());
        QCOMPARE(grouped.headerData(2, Qt::Horizontal).toString(), QStringLiteral("amount"));
        // A reload regroups.
        data.close();
        data.setSql(QStringLiteral("select * from (values ('R', 'x', 1.0)) v(g, n, amount)"));
        data.open();
        // One row in one group gives a header, the row and a footer; setGrouping is not called
        // again, so the model follows the dataset's reopening by itself.
        QCOMPARE(grouped.rowCount(), 3);
    }

    void generalPayroll()
    {
        openFromMenu("N23", Form30, [&] {
            chooseMarch(Form30->ComboBox1, Form30->cb_year);
            // monthChanged applies the chosen month; the dataset's parameters then run from 1
            // March to 1 April.
            Form30->monthChanged();
            Dataset *d = Form30->H_Tabel;
            QCOMPARE(d->param(QStringLiteral("data1")).toDate(), QDate(2024, 3, 1));
            QCOMPARE(d->param(QStringLiteral("data2")).toDate(), QDate(2024, 4, 1));
            // a is listed under P and under Q.
            QStringList rows;
            // Each row becomes caption|sum_all|sum_all_12; there are four: a and b in P, a and c
            // in Q.
            for (d->first(); !d->eof(); d->next())
                rows.append(d->asString(QStringLiteral("s_nom")).trimmed() + QLatin1Char('|') + d->asString(QStringLiteral("sum_all"))
                            + QLatin1Char('|') + d->asString(QStringLiteral("sum_all_12")));
            QCOMPARE(rows.size(), 4);
            // a in P earns 1200 + 288 = 1488; sum_all_12 is the amount divided by 1.2, so 1488 /
            // 1.2 = 1240 and b's 100 / 1.2 = 83,33.
            QVERIFY(rows.contains(nameP + QStringLiteral("|1488,00|1240,00")));
            QVERIFY(rows.contains(nameP + QStringLiteral("|100,00|83,33")));
            GroupingModel *grouped = Form30->DBGridEh1->groupingModel();
            // Four data rows plus a header and a footer for each of the two groups.
            QCOMPARE(grouped->rowCount(), 4 + 2 * 2);
            QCOMPARE(grouped->index(3, 0).data().toString(), QStringLiteral("ИТОГО:"));
            // Row 3 is P's footer, labelled in column 0 and summing a's 1488 and b's 100.
            QCOMPARE(grouped->index(3, 1).data().toString(), QStringLiteral("1588,00"));
            Form30->show();
            screenshot(Form30, QStringLiteral("payroll-by-groups"));
            Form30->hide();

            // savedFiles().last() is the workbook this call has just written.
            Form30->exportToExcel();
            const QJsonArray sheet = workbookRows(sharedExcelWriter().savedFiles().last());
            // P (a, b), Q (a, c): rows 3 to 11.
            QCOMPARE(sheet.size(), 11);
            QCOMPARE(sheet.at(0).toArray().at(0).toString(), QStringLiteral("Март 2024"));
            QCOMPARE(sheet.at(2).toArray().at(0).toString(), nameP);
            QCOMPARE(sheet.at(5).toArray().at(1).toString(), QStringLiteral("ИТОГО:"));
            QCOMPARE(sheet.at(5).toArray().at(2).toDouble(), 1588.0);
            QCOMPARE(sheet.at(6).toArray().at(0).toString(), nameQ);
            QCOMPARE(sheet.at(9).toArray().at(1).toString(), QStringLiteral("ИТОГО:"));
            QCOMPARE(sheet.at(10).toArray().at(0).toString(), QStringLiteral("ИТОГО:"));
            QCOMPARE(sheet.at(10).toArray().at(2).toDouble(), 1588.0 + 800.0);
            // Column 3 adds the divided figures: 1240 and 83.33 from P, 300 / 1.2 = 250 and 500 /
            // 1.2 = 416.67 from Q.
            QCOMPARE(sheet.at(10).toArray().at(3).toDouble(), 1240.0 + 83.33 + 250.0 + 416.67);

            // A month without pay.
            Form30->ComboBox1->setCurrentIndex(0);
            // January 2001 holds no pay lines.
            Form30->cb_year->offerKey(2001);
            Form30->cb_year->setKeyValue(2001);
            Form30->monthChanged();
            Form30->exportToExcel();
            const QJsonArray empty = workbookRows(sharedExcelWriter().savedFiles().last());
            // Even with no rows the sheet keeps its two title rows, one group row with an empty
            // first cell, a group total and a grand total of zero.
            QCOMPARE(empty.size(), 5);
            QVERIFY(empty.at(2).toArray().at(0).isNull());
            QCOMPARE(empty.at(3).toArray().at(1).toString(), QStringLiteral("ИТОГО:"));
            QCOMPARE(empty.at(4).toArray().at(0).toString(), QStringLiteral("ИТОГО:"));
            QCOMPARE(empty.at(4).toArray().at(2).toDouble(), 0.0);
        });
    }

    void householdWorksByGroup()
    {
        openFromMenu("N22", Form31, [&] {
            QCOMPARE(Form31->windowTitle(), QStringLiteral("Табель по ном. гр. хоз. работы (31)"));
            chooseMarch(Form31->ComboBox1, Form31->cb_year);
            Form31->monthChanged();
            // current() is the dataset behind the grid.
            Dataset *d = Form31->current();
            QStringList rowsOfA;
            for (d->first(); !d->eof(); d->next())
                if (d->asInt(QStringLiteral("id")) == a)
                    rowsOfA.append(d->asString(QStringLiteral("s_nom")) + QLatin1Char('|') + d->asString(QStringLiteral("s_night"))
                                   + QLatin1Char('|') + d->asString(QStringLiteral("average_price")));
            // Sorting makes the comparison independent of the dataset's row order.
            rowsOfA.sort();
            // Day rows in both groups share the hourly price over both: 1500 / 13.
            QCOMPARE(rowsOfA, (QStringList{nameP + QStringLiteral("|дн.|115,38"), nameP + QStringLiteral("|ноч.|144,00"),
                                           nameQ + QStringLiteral("|дн.|115,38")}));
            // Day 31 of a 31-day month shows; of April it would stay with a silver title.
            QVERIFY(!Form31->DBGridEh1->isColumnHidden(3 + 30));
            Form31->show();
            screenshot(Form31, QStringLiteral("household-by-groups"));
            Form31->hide();
            Form31->exportToExcel();
            const QJsonArray sheet = workbookRows(sharedExcelWriter().savedFiles().last());
            QCOMPARE(sheet.at(1).toArray().at(0).toString(), QStringLiteral("ХОЗ. РАБОТЫ"));
            // The group total is the group's pay of the kind, all its workers.
            const double payP = 1200 + 288 + 100;
            // The position of P's total row in the sheet is not fixed, so any group-total row with
            // this amount in column 35 passes.
            bool found = false;
            for (const auto &row : sheet)
                if (row.toArray().at(1).toString() == QStringLiteral("ИТОГО:") && row.toArray().at(35).toDouble() == payP)
                    found = true;
            QVERIFY(found);
            // The last row is the grand total: P's 1588 plus a's 300 and c's 500 in Q, 2388.
            QCOMPARE(sheet.last().toArray().at(35).toDouble(), payP + 300 + 500);

            // Index 3 is April, which has 30 days, so the header of the day-31 column turns
            // silver.
            Form31->ComboBox1->setCurrentIndex(3);
            Form31->monthChanged();
            QCOMPARE(Form31->DBGridEh1->model()->headerData(3 + 30, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
                     QColor(192, 192, 192));
        });
    }

    void timesheetByShift()
    {
        // Subquery for the smallest operation id below 7777, used as the shift records' operation.
        const QString op = QStringLiteral("(select min(id) from accounts_dep.oper where id<7777)");
        // Inserts a record for b on the given March 2024 day with that shift number and hours,
        // price 1 and quantity 1, taking the item from the operation.
        const auto record = [&](int day, int shift, int hours) {
            execSql(*db, QStringLiteral("insert into accounts_dep.smena (w_id, o_id, i_id, cena, kol_vo, brak, data, smena, time, ok) "
                                        "select %1, o.id, o.i_id, 1, 1, 0, make_date(2024, 3, %2), %3, %4, 'no' from accounts_dep.oper o where o.id=%5")
                             .arg(b).arg(day).arg(shift).arg(hours).arg(op));
        };
        // b works 8 and 3 hours on 4 March in shifts 1 and 2 and 11 hours on 5 March; with b's 1
        // fatigue hour from initTestCase, the month comes to 23.
        record(4, 1, 8);
        record(5, 1, 11);
        record(4, 2, 3);
        // The form opens on the journal's month, so the date is set before the menu item is used.
        program->journal->DateT->setDate(QDate(2024, 3, 20));
        openFromMenu("N13", Form19, [&] {
            QCOMPARE(Form19->chosenMonth(), 3);
            QCOMPARE(Form19->chosenYear(), 2024);
            // The year list also holds the current year, which the screenshot below needs.
            QVERIFY(Form19->ComboBox2->findText(QString::number(QDate::currentDate().year())) >= 0);
            Form19->rebuildMonth();
            Dataset *shift1 = DataModule6->H_Tabel_1;
            // After locate, b's row is the dataset's current row, and its index is used directly
            // in the grid model, so grid rows follow dataset rows.
            QVERIFY(shift1->locate(QStringLiteral("w_id"), b));
            const int row = shift1->currentRow();
            QAbstractItemModel *model = Form19->DBGrid1->model();
            // The column number equals the day, so index(4) is 4 March.
            const auto index = [&](int day) { return model->index(row, day); };
            QVERIFY(index(4).data(Qt::FontRole).value<QFont>().bold());
            QVERIFY(!index(4).data(Qt::BackgroundRole).isValid());
            QVERIFY(index(5).data(Qt::FontRole).value<QFont>().bold());
            // Day 5's cell, 11 hours, has a green background, while day 4's two shifts have none.
            QCOMPARE(index(5).data(Qt::BackgroundRole).value<QColor>(), QColor(192, 220, 192));
            QCOMPARE(index(6).data(Qt::ForegroundRole).value<QColor>(), QColor(192, 192, 192));
            // 2 and 3 March 2024 are a weekend.
            QCOMPARE(index(2).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
            // The picture shows the demo's current month.
            Form19->ComboBox1->setCurrentIndex(QDate::currentDate().month() - 1);
            // For the screenshot the form moves to the real current month, then goes back to March
            // 2024 before the export.
            Form19->ComboBox2->setCurrentIndex(Form19->ComboBox2->findText(QString::number(QDate::currentDate().year())));
            Form19->monthChanged();
            Form19->show();
            screenshot(Form19, QStringLiteral("timesheet-by-shift"));
            Form19->hide();
            Form19->ComboBox1->setCurrentIndex(2);
            Form19->ComboBox2->setCurrentIndex(Form19->ComboBox2->findText(QStringLiteral("2024")));
            Form19->monthChanged();

            Form19->exportToExcel();
            const QJsonArray sheet = workbookRows(sharedExcelWriter().savedFiles().last());
            // b's name is taken from the contractor person's caption and matched against the
            // sheet's first column.
            const QString fio = value(QStringLiteral("select s_caption from cmn_contractor.person where id=%1").arg(b)).toString();
            bool found = false;
            for (const auto &r : sheet)
                if (r.toArray().at(0).toString() == fio) {
                    found = true;
                    // Day 4: 8 + 3 in two shifts and 1 of household works, every row of the worker.
                    QCOMPARE(r.toArray().at(4).toInt(), 12);
                    // Column 32 holds the month total: 8 + 3 + 11 + 1 = 23.
                    QCOMPARE(r.toArray().at(32).toInt(), 23);
                }
            QVERIFY(found);

            // The printed timesheet: landscape, the heading on every page.
            Form15->openMonth(3, 2024);
            // The heading label is set before pages() lays out the report.
            Form15->QRLabel33 = QStringLiteral("Март 2024 г.");
            const QVector<report::Page> pages = Form15->pages();
            QVERIFY(!pages.isEmpty());
            // On each page the first placed item with text must be the heading, so the heading
            // repeats on every page.
            for (const report::Page &page : pages) {
                const auto heading = std::find_if(page.cbegin(), page.cend(), [](const report::Placed &p) { return !p.text.isEmpty(); });
                QVERIFY(heading != page.cend());
                QCOMPARE(heading->text, QStringLiteral("Март 2024 г."));
            }
            const QString pdf = exports.filePath(QStringLiteral("timesheet.pdf"));
            QVERIFY(report::writePdf(Form15->layout(), pages, pdf));
            // The print dataset is closed here; the form's own datasets are checked after the
            // window has closed.
            Form15->H_Tabel->close();
            // Only when SMENA_SCREENSHOTS is set, pdftoppm renders page 1 to a PNG at 70 dpi in
            // that folder.
            if (!qEnvironmentVariableIsEmpty("SMENA_SCREENSHOTS"))
                QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
                                                               QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                                                               qEnvironmentVariable("SMENA_SCREENSHOTS") + QStringLiteral("/timesheet-print")});
        });
        // Once the window has closed, the shift-1 dataset is no longer open.
        QVERIFY(!DataModule6->H_Tabel_1->isActive());
    }
    // May 2024: a's piece work and household works of equal amounts in one
    // group on one day both count; two groups of the same name stay apart, so
    // the grid and the workbook show the same groups with the same totals.
    void groupsAndAmountsAsStored_data()
    {
        // One row per window: the menu item, the field its grid sums, the sheet column holding
        // totals and the expected workbook name.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("summed");
        QTest::addColumn<int>("totalColumn");
        QTest::addColumn<QString>("file"); // the workbook's name
        QTest::newRow("Общий табель ЗП") << "N23" << "sum_all" << 2 << "Общий табель ЗП 05.2024.xlsx";
        QTest::newRow("Табель хоз. работ по номенклатуре") << "N22" << "f_price" << 35 << "Табель по ном. гр. хоз. работы 05.2024.xlsx";
    }
    void groupsAndAmountsAsStored()
    {
        QFETCH(QString, item);
        QFETCH(QString, summed);
        QFETCH(int, totalColumn);
        QFETCH(QString, file);
        // Static, so the May data is inserted once for both data rows; twin1 also serves as the
        // done flag.
        static qint64 twin1 = 0, twin2 = 0, own = 0;
        if (!twin1) {
            // own is the classifier group of goods item 101.
            own = value("select id_class_item from cmn_gds_and_srv.gds_and_srv where id=101").toLongLong();
            // a's piece work on 6 May: 10 pieces at 12.5 = 125.
            execSql(*db, QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize) "
                                        "values (%1, 101, (select min(id) from accounts_dep.oper where i_id=101), 12.5, 10, 0, '06.05.2024', 1, 0, 8, '06.05.2024', 'no', 0)").arg(a));
            // a's fatigue line in group own on the same day: 5 hours at 25 = 125, equal to the
            // piece work, so only counting both gives 250.
            execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night) "
                                        "values (%1, 7777, %2, '06.05.2024', 5, 2024, 5, 25, 0)").arg(own).arg(a));
            // Two items with the same caption; only their ids tell them apart.
            twin1 = value("insert into cmn_classifier.item (s_caption) values ('Двойник') returning id").toLongLong();
            twin2 = value("insert into cmn_classifier.item (s_caption) values ('Двойник') returning id").toLongLong();
            // By name the rows would interleave: a and c in one twin, b in the other.
            const struct { qint64 worker, group; int hours; } lines[] = {{a, twin1, 1}, {b, twin2, 2}, {c, twin1, 3}};
            // twin1 gets a's 1 hour and c's 3 hours at 100, 400; twin2 gets b's 2 hours, 200.
            for (const auto &l : lines)
                execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night) "
                                            "values (%1, 7777, %2, '07.05.2024', 5, 2024, %3, 100, 0)").arg(l.group).arg(l.worker).arg(l.hours));
            // The fatigue rebuild of May 2024 makes the new lines visible to both windows.
            rebuild::run(*DataModule6, rebuild::Kind::Fatigue, 5, 2024);
        }
        // The form is found by object name among the journal's children, because both data rows
        // share one body.
        auto *window = program->journal->findChild<QDialog *>(item == "N23" ? "Form30" : "Form31");
        auto *grid = window->findChild<GroupedGrid *>("DBGridEh1");
        QStringList shown;
        QJsonArray sheet;
        QString count, saved;
        // The callback runs once the window is shown, which the trigger below causes; the
        // collected results are checked after the trigger returns.
        program->dialogs.whenShown(window, [&] {
            // May chosen from the keyboard: April, then one down.
            auto *years = window->findChild<LookupCombo *>("cb_year");
            years->offerKey(2024);
            years->setKeyValue(2024);
            auto *months = window->findChild<QComboBox *>("ComboBox1");
            // From April, Key_Down on the focused combo selects May.
            months->setCurrentIndex(3);
            months->setFocus();
            QTest::keyClick(months, Qt::Key_Down);
            shown = gridGroups(grid, summed);
            // Button2 writes the workbook; afterwards its text carries the row count.
            click(window->findChild<QPushButton *>("Button2"));
            count = window->findChild<QPushButton *>("Button2")->text();
            saved = sharedExcelWriter().savedFiles().last();
            sheet = workbookRows(saved);
        });
        program->journal->findChild<QAction *>(item)->trigger();
        // Named by the view and the month; the count on "Excel" whole once written.
        QCOMPARE(QFileInfo(saved).fileName(), file);
        // The backreference requires both numbers to be the same, as in "Excel (N из N)".
        QVERIFY2(QRegularExpression(QStringLiteral("^Excel \\((\\d+) из \\1\\)$")).match(count).hasMatch(), qPrintable(count));
        // Each twin appears once with its own total, not as one merged group of 600.
        QCOMPARE(shown.count(QStringLiteral("Двойник=400")), 1);
        QCOMPARE(shown.count(QStringLiteral("Двойник=200")), 1);
        // own's 250 is checked on the payroll only.
        if (item == "N23")
            QVERIFY2(shown.contains(value(QStringLiteral("select s_caption from cmn_classifier.item where id=%1").arg(own)).toString()
                                    + QStringLiteral("=250")), qPrintable(shown.join(' ')));
        double grand = 0;
        // The workbook shows the same groups, in the same order and with the same totals, as the
        // grid.
        QCOMPARE(sheetGroups(sheet, totalColumn, &grand), shown);
        double sum = 0;
        for (const QString &g : shown)
            sum += g.section('=', 1).toDouble();
        // The grand total equals the sum of the group totals.
        QCOMPARE(grand, sum);
    }
    // After "Печать" the timesheet by shift is active again: the export's
    // count on "Excel" is over.
    void printEndsTheExportCount()
    {
        QString afterExport, afterPrint;
        // The callback runs when the N13 trigger below opens Form19.
        program->dialogs.whenShown(Form19, [&] {
            click(Form19->Button2);
            afterExport = Form19->Button2->text();
            // Button6 prints; after it Button2 shows plain "Excel" again.
            click(Form19->Button6);
            afterPrint = Form19->Button2->text();
        });
        program->journal->N13->trigger();
        QVERIFY2(afterExport.startsWith(QStringLiteral("Excel (")), qPrintable(afterExport));
        QCOMPARE(afterPrint, QStringLiteral("Excel"));
        // Form19 is recorded among the dialogs shown.
        QVERIFY(program->dialogs.shownDialogs.contains(QStringLiteral("Form19")));
    }

    // Two workers of one name: two rows in the payroll's grid and workbook and
    // in the shift timesheet's workbook (its printout's rows), each with its
    // own pay and hours, not one row of both.
    void namesakesAreTwoRows()
    {
        // a's fio, which the new person below copies.
        const QString name = value(QStringLiteral("select fio from accounts_dep.person where id=%1").arg(a)).toString();
        const qint64 twin = value(QStringLiteral("insert into accounts_dep.person (fio, s_staffpos_hl) values ('%1', 'Маляр') returning id")
                                      .arg(name)).toLongLong();
        // The namesake gets 7 hours at 100 on 20 March in P, 700.
        fatigueLine(twin, groupP, 7777, 0, 7, 100, 20);
        // Both timesheet kinds are rebuilt for March 2024, so the payroll and the shift timesheet
        // both include the namesake.
        rebuild::rebuildBoth(*DataModule6, 3, 2024);
        // Collects valueColumn from the rows whose trimmed nameColumn equals the shared name,
        // sorted so that row order does not matter.
        const auto named = [&](const QJsonArray &sheet, int nameColumn, int valueColumn) {
            QStringList rows;
            for (const auto &r : sheet)
                if (r.toArray().at(nameColumn).toString().trimmed() == name)
                    rows.append(r.toArray().at(valueColumn).toVariant().toString());
            rows.sort();
            return rows;
        };
        openFromMenu("N23", Form30, [&] {
            chooseMarch(Form30->ComboBox1, Form30->cb_year);
            Form30->monthChanged();
            QStringList grid;
            GroupingModel *grouped = Form30->DBGridEh1->groupingModel();
            DatasetModel *source = Form30->DBGridEh1->datasetModel();
            // Only data rows count; group headers and footers are skipped.
            for (int r = 0; r < grouped->rowCount(); ++r)
                if (grouped->rowKind(r) == GroupingModel::RowKind::Data
                    && grouped->index(r, source->columnOf(QStringLiteral("fio"))).data().toString().trimmed() == name)
                    grid.append(grouped->index(r, source->columnOf(QStringLiteral("sum_all"))).data().toString());
            grid.sort();
            // a: 1488 in P and 300 in Q; the namesake: 700 in P.
            QCOMPARE(grid, (QStringList{QStringLiteral("1488,00"), QStringLiteral("300,00"), QStringLiteral("700,00")}));
            click(Form30->Button2);
            // In the payroll workbook the name is in column 1 and the pay in column 2, as whole
            // numbers.
            QCOMPARE(named(workbookRows(sharedExcelWriter().savedFiles().last()), 1, 2),
                     (QStringList{QStringLiteral("1488"), QStringLiteral("300"), QStringLiteral("700")}));
        });
        openFromMenu("N13", Form19, [&] {
            Form19->ComboBox1->setCurrentIndex(2);
            Form19->ComboBox2->setCurrentIndex(Form19->ComboBox2->findText(QStringLiteral("2024")));
            Form19->monthChanged();
            // Button2 exports the shift timesheet whose month totals are checked below.
            click(Form19->Button2);
            // Their month's hours: a's 10 + 2 + 3 on the 4th, the namesake's 7.
            QCOMPARE(named(workbookRows(sharedExcelWriter().savedFiles().last()), 0, 32),
                     (QStringList{QStringLiteral("15"), QStringLiteral("7")}));
        });
    }
};

QTEST_MAIN(TestGrouped)
#include "tst_grouped.moc"
