// Every timesheet view against the records: an awkward pair of months
// recomputed from smena and fatigue in plain SQL, compared with each view's
// grid, its footers and the workbook its "Excel" writes.
#include "TestSupport.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "journal/ShiftJournal.h"
#include "reports/ExcelWriter.h"
#include "reports/PrintLayouts.h"
#include "reports/ReportEngine.h"
#include "reports/SummaryReports.h"
#include "timesheets/GeneralPayroll.h"
#include "timesheets/MonthRebuild.h"
#include "timesheets/PieceworkTimesheet.h"
#include "timesheets/ShiftTimesheet.h"
#include "timesheets/TimesheetByGroups.h"
#include "widgets/DBGrid.h"
#include "widgets/GroupedGrid.h"
#include "widgets/GroupingModel.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace testsupport;

namespace {

// Numbers as every source is compared: money rounded to the kopeck, no
// trailing zeros, empty stays empty ("482,00", 482.0 and "482" are "482").
QString norm(const QString &text)
{
    // Blank or whitespace-only text maps to an empty string, so an empty cell never compares equal
    // to "0".
    if (text.trimmed().isEmpty())
        return {};
    bool ok = false;
    // The comma is swapped for a point before parsing, so "482,00" and "482.00" both read as 482.
    const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Rounding to hundredths and printing with 'g' and 12 significant digits drops trailing zeros:
    // 12.345 becomes round(1234.5)/100 = 12.35, and 482.00 prints as "482". Text that does not
    // parse as a number is only trimmed, so names and labels pass through unchanged.
    return ok ? QString::number(std::round(v * 100) / 100, 'g', 12) : text.trimmed();
}
// Same rounding for values that are already doubles, so a number from a workbook and the same
// figure shown as grid text end up as one string.
QString norm(double v) { return QString::number(std::round(v * 100) / 100, 'g', 12); }
// Turns one workbook cell into comparable text: null and missing cells become empty, and numbers
// and strings both go through norm.
QString cellText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return {};
    return v.isDouble() ? norm(v.toDouble()) : norm(v.toString());
}
// Rounds to the kopeck but keeps a double, for amounts that are added up further before being
// normalised.
double money(double v) { return std::round(v * 100) / 100; }

// What the records and lines of a month say, keyed as the views key them.
struct Hours
{
    QMap<int, double> days; // day → hours
    // Total hours over all days of the row.
    double hours = 0;
    double pay = 0;
    // Set by any add, even one of zero hours.
    bool any = false;
    // A day seen twice accumulates: 3 and 2 hours on the 10th give 5, which is what a single day
    // cell of the grid shows.
    void add(int day, double h, double p)
    {
        days[day] += h;
        hours += h;
        pay += p;
        any = true;
    }
    QString daysText() const
    {
        // Always 31 cells: a day with no entry is empty, while a day that got 0 hours is "0"; in a
        // 30-day month the last cell stays empty, as the grid's d31 does.
        QStringList cells;
        for (int d = 1; d <= 31; ++d)
            cells.append(days.contains(d) ? norm(days.value(d)) : QString());
        return cells.join(QLatin1Char(','));
    }
    // Average is the rounded pay per hour; with no hours it is the literal "0" instead of a
    // division by zero. Pay 300 over 3 hours gives "100".
    QString average() const { return hours == 0 ? QStringLiteral("0") : norm(money(pay) / hours); }
};

} // namespace

// Each slot recomputes a view's figures from smena and fatigue, opens the view through the
// journal's menu, and compares grid, footers and exported workbook with them; the database and
// data are set up once in initTestCase.
class TestReconcile : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The signed-in program whose journal menu and dialog hooks open every view under test.
    std::unique_ptr<SignedIn> program;
    // Receives every export written during the run.
    QTemporaryDir exports;
    // own is the group of product 101; twin1 and twin2 are two classifier items with one caption,
    // all filled in initTestCase.
    qint64 own = 0, twin1 = 0, twin2 = 0;
    const qint64 lonely = 104; // household lines, no timesheet row

    // One value from a query on the test database.
    QVariant value(const QString &text) { return queryValue(*db, text); }

    // Fields follow the select in records(): pay is (kol_vo - brak) * cena, while quantity is
    // kol_vo with rejects not subtracted.
    struct Record { qint64 worker; int day; int shift; double hours; double pay; qint64 group; double price; int quantity; };
    // Fields follow the select in lines(): kind is id_o, night i_night, group id_nom, hours cnt
    // and pay cnt * price.
    struct Line { qint64 worker; int day; int kind; int night; qint64 group; double hours; double pay; };

    // The month's records and lines, read with plain SQL.
    QVector<Record> records(int m, int y)
    {
        QVector<Record> list;
        // Read through the "check_" connection of the test database.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check_") + db->name()));
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // The window is half-open from the first of the month to one month later: for December
        // 2031 the 31st counts and the record of 1 January 2032 does not.
        q.exec(QStringLiteral("select s.w_id, extract(day from s.data)::int, s.smena, s.time, (s.kol_vo-s.brak)*s.cena, "
                              "g.id_class_item, s.cena, s.kol_vo from accounts_dep.smena s "
                              "join cmn_gds_and_srv.gds_and_srv g on g.id=s.i_id "
                              "where s.data>=make_date(%2,%1,1) and s.data<make_date(%2,%1,1) + interval '1 month'").arg(m).arg(y));
        while (q.next())
            list.append({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toDouble(),
                         q.value(4).toDouble(), q.value(5).toLongLong(), q.value(6).toDouble(), q.value(7).toInt()});
        return list;
    }
    QVector<Line> lines(int m, int y)
    {
        QVector<Line> list;
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check_") + db->name()));
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // Same half-open month window, on d_date.
        q.exec(QStringLiteral("select id_p, extract(day from d_date)::int, id_o, i_night, id_nom, cnt, cnt*price from accounts_dep.fatigue "
                              "where d_date>=make_date(%2,%1,1) and d_date<make_date(%2,%1,1) + interval '1 month'").arg(m).arg(y));
        while (q.next())
            list.append({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                         q.value(4).toLongLong(), q.value(5).toDouble(), q.value(6).toDouble()});
        return list;
    }
    // Who the timesheet lists: the keys of its rows in the month.
    QStringList keys(int m, int y, const QString &columns, const QString &where)
    {
        // Distinct h_tabel keys of the month, joined by ';' in SQL and split back. With no
        // matching row string_agg is null, toString gives empty and SkipEmptyParts yields an empty
        // list. columns is an SQL expression such as "w_id||','||i_night", which callers take
        // apart with section.
        return value(QStringLiteral("select string_agg(k, ';') from (select distinct %3::text as k from accounts_dep.h_tabel "
                                    "where month=%1 and year=%2 and %4) t").arg(m).arg(y).arg(columns, where))
            .toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    QString name(qint64 worker)
    {
        // Trimmed, as the grids' fio texts are trimmed before comparison.
        return value(QStringLiteral("select trim(s_caption) from cmn_contractor.person where id=%1").arg(worker)).toString();
    }
    QString groupName(qint64 group)
    {
        // Both twins return the same caption, so their rows can only be told apart by the other
        // fields.
        return value(QStringLiteral("select trim(s_caption) from cmn_classifier.item where id=%1").arg(group)).toString();
    }

    // A grid's rows as signatures of the given fields' shown texts.
    static QStringList gridRows(const QAbstractItemModel *model, const DatasetModel *source, const QStringList &fields,
                                const std::function<bool(int)> &isData = {})
    {
        QStringList rows;
        // Each row becomes its fields' texts joined by '|'; the list is sorted afterwards so the
        // comparison ignores row order.
        for (int r = 0; r < model->rowCount(); ++r) {
            // An empty isData keeps every row.
            if (isData && !isData(r))
                continue;
            QStringList cells;
            for (const QString &f : fields) {
                // The column is looked up by field name in source, while the text is read from
                // model, which may be a different model over it.
                const int c = source->columnOf(f);
                const QString text = model->index(r, c).data().toString();
                // fio, s_night and s_nom are compared as trimmed text; every other field is
                // normalised as a number.
                cells.append(f == QLatin1String("fio") || f == QLatin1String("s_night") || f == QLatin1String("s_nom")
                                 ? text.trimmed() : norm(text));
            }
            rows.append(cells.join(QLatin1Char('|')));
        }
        rows.sort();
        return rows;
    }
    static QStringList days(const QString &prefix = QStringLiteral("d"))
    {
        QStringList list;
        // Yields d1 to d31 with the default prefix.
        for (int d = 1; d <= 31; ++d)
            list.append(prefix + QString::number(d));
        return list;
    }
    // Sheet rows from row 3 on: the given columns' values.
    static QStringList sheetRows(const QJsonArray &sheet, const QVector<int> &columns, const std::function<bool(const QJsonArray &)> &take)
    {
        QStringList rows;
        // Starts at index 2, skipping the sheet's first two rows; take decides which remaining
        // rows count.
        for (int r = 2; r < sheet.size(); ++r) {
            const QJsonArray row = sheet.at(r).toArray();
            if (!take(row))
                continue;
            QStringList cells;
            for (int c : columns)
                cells.append(cellText(row.at(c)));
            rows.append(cells.join(QLatin1Char('|')));
        }
        rows.sort();
        return rows;
    }
    // range(2, 31) gives 2 to 32, the day columns after name and night.
    static QVector<int> range(int from, int count)
    {
        QVector<int> list;
        for (int i = 0; i < count; ++i)
            list.append(from + i);
        return list;
    }
    static QString joinDays(const QString &head, const Hours &h, const QStringList &tail)
    {
        // Signature is head, 31 day cells, then tail, all joined by '|'; a head ending in '|' adds
        // an empty field, as the empty night column of some grids shows.
        QStringList parts{head};
        parts.append(h.daysText().split(QLatin1Char(',')));
        parts.append(tail);
        return parts.join(QLatin1Char('|'));
    }

    // Runs check while window, opened from the journal's menu item, shows
    // month m of year y; its export is read back into sheet.
    void inWindow(const char *item, QDialog *window, const std::function<void()> &showMonth, QJsonArray *sheet,
                  const std::function<void()> &check)
    {
        // Registered before the trigger, because the trigger is what shows the window. Inside: the
        // month is shown, check reads the window, then Button2 writes the export and the newest
        // saved file is read back into sheet.
        program->dialogs.whenShown(window, [&] {
            showMonth();
            check();
            click(window->findChild<QPushButton *>(QStringLiteral("Button2")));
            *sheet = workbookRows(sharedExcelWriter().savedFiles().last());
        });
        // The menu action is found by its object name, e.g. "N9".
        program->journal->findChild<QAction *>(QLatin1String(item))->trigger();
        // An empty sheet means no export was read back.
        QVERIFY(!sheet->isEmpty());
    }

    // Inserts one smena row with vvod equal to data; operation is SQL text put in as is, by
    // default the smallest operation id of product 101.
    void record(qint64 worker, const QString &day, int shift, double price, int quantity, int rejects, int hours, int product = 101,
                const QString &operation = QStringLiteral("(select min(id) from accounts_dep.oper where i_id=101)"))
    {
        execSql(*db, QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize) "
                                    "values (%1, %8, %9, %4, %5, %6, '%2', %3, 0, %7, '%2', 'no', 0)")
                         .arg(worker).arg(day).arg(shift).arg(price).arg(quantity).arg(rejects).arg(hours).arg(product).arg(operation));
    }
    void line(qint64 worker, const QString &day, int kind, qint64 group, int hours, double price, int holiday = 0, int night = 0)
    {
        // Day is in dd.MM.yyyy; the date gives i_mnth and i_year, and i_smena is always 1.
        const QDate d = QDate::fromString(day, QStringLiteral("dd.MM.yyyy"));
        execSql(*db, QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night) "
                                    "values (%1, %2, %3, '%4', %5, %6, 1, %7, %8, %9, %10)")
                         .arg(group).arg(kind).arg(worker).arg(day).arg(d.month()).arg(d.year()).arg(hours).arg(price).arg(holiday).arg(night));
    }

private slots:
    void initTestCase()
    {
        // The export folder must exist before ExcelWriter is pointed at it.
        QVERIFY(exports.isValid());
        ExcelWriter::setExportFolder(exports.path());
        ExcelWriter::setHandOver(false);
        db = std::make_unique<TestDatabase>();
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
        // own: the group the classifier gives product 101, which records of product 101 fall into.
        own = value(QStringLiteral("select id_class_item from cmn_gds_and_srv.gds_and_srv where id=101")).toLongLong();
        // twin1 and twin2 get the same caption 'Сверка'.
        twin1 = value(QStringLiteral("insert into cmn_classifier.item (s_caption) values ('Сверка') returning id")).toLongLong();
        twin2 = value(QStringLiteral("insert into cmn_classifier.item (s_caption) values ('Сверка') returning id")).toLongLong();

        // December 2031 (31 days; the 6th a Saturday) and November (30 days).
        // 101: piece work and household works of 125 each, same group and day;
        //      overtime on the 31st; a household hour in the first twin;
        //      a record of 1 January 2032 that December must not count.
        record(101, "01.12.2031", 1, 12.5, 10, 0, 8);
        // 5 hours at 25 is 125, the same as the record's 10 pieces at 12.5.
        line(101, "01.12.2031", 7777, own, 5, 25);
        // (4 - 1) * 15 = 45 over 3 hours in shift 4, which none of byShift's three shift grids
        // shows.
        record(101, "31.12.2031", 4, 15, 4, 1, 3);
        line(101, "11.12.2031", 7777, twin1, 1, 100);
        // Falls outside December's half-open window.
        record(101, "01.01.2032", 1, 10, 1, 0, 5);
        // 102: a day-off record in shift 3, and a brigade share for 103 on it;
        //      night work on the holiday in the second twin.
        record(102, "06.12.2031", 3, 24, 5, 0, 8);
        // Operation given as the literal 7779, not the default subquery: 33.6 over 2 hours.
        record(103, "06.12.2031", 3, 33.6, 1, 0, 2, 101, QStringLiteral("7779"));
        // 4 hours at 240 is 960, with holiday and night flags set.
        line(102, "06.12.2031", 7777, twin2, 4, 240, 1, 1);
        // 103: household and average piecework in the first twin (so by name
        //      the twins' rows would interleave).
        line(103, "10.12.2031", 7777, twin1, 3, 100);
        line(103, "10.12.2031", 7778, twin1, 2, 150);
        // 104: household lines whose timesheet row is gone.
        line(lonely, "15.12.2031", 7777, twin1, 6, 100);
        // 105: piece work of 0 hours.
        record(105, "02.12.2031", 2, 10, 3, 0, 0);
        // November: the 30th, its last day.
        record(101, "30.11.2031", 1, 10, 7, 0, 7);
        // 2 hours at 100 is 200.
        line(102, "30.11.2031", 7777, own, 2, 100);

        // Rebuilt after every insert, so h_tabel covers each record and line of both months.
        for (int m : {11, 12})
            rebuild::rebuildBoth(*DataModule6, m, 2031);
        // Deleting after the rebuild leaves worker 104's 600 in fatigue with no timesheet row.
        execSql(*db, QStringLiteral("delete from accounts_dep.h_tabel where w_id=%1").arg(lonely));
    }

    void byWorker_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("month");
        // item is the journal menu action's object name; view is the TForm27 view it shows.
        const struct { const char *item; int view; } views[] = {
            {"N9", TForm27::Piecework}, {"N20", TForm27::HouseholdWorks}, {"N18", TForm27::AveragePiecework}, {"N17", TForm27::General}};
        for (const auto &v : views)
            for (int m : {11, 12})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(v.item)).arg(m))) << QString::fromLatin1(v.item) << v.view << m;
    }
    // "Табель сделка", "Табель хоз. работ", "Табель ср. сдельная", "Общий табель".
    void byWorker()
    {
        QFETCH(QString, item);
        QFETCH(int, view);
        QFETCH(int, month);
        const int year = 2031;
        // The month's records and lines are read once and filtered per row below.
        const auto recs = records(month, year);
        const auto fats = lines(month, year);
        const bool general = view == TForm27::General;
        // Used only by the two views keyed by night: HouseholdWorks takes 7777 lines,
        // AveragePiecework 7778.
        const int kind = view == TForm27::HouseholdWorks ? 7777 : 7778;
        // These views key rows by worker and i_night; the others by worker alone.
        const bool byNight = view == TForm27::HouseholdWorks || view == TForm27::AveragePiecework;

        // Expected rows: the timesheet's keys, the figures from the sources.
        QStringList expected;
        if (byNight) {
            // For each worker and night flag with an h_tabel row of that type, days, hours and pay
            // come from lines of the matching kind and night.
            for (const QString &key : keys(month, year, QStringLiteral("w_id||','||i_night"), QStringLiteral("i_type=%1").arg(kind))) {
                const qint64 w = key.section(',', 0, 0).toLongLong();
                const int night = key.section(',', 1, 1).toInt();
                Hours h;
                for (const Line &l : fats)
                    if (l.worker == w && l.kind == kind && l.night == night)
                        h.add(l.day, l.hours, l.pay);
                // Row: name, the night label, 31 days, hours, rounded pay and average.
                expected.append(joinDays(name(w) + '|' + (night ? "ноч." : "дн."), h, {norm(h.hours), norm(money(h.pay)), h.average()}));
            }
        } else {
            // General takes every timesheet row of the month; the other views only rows with
            // i_type=0.
            for (const QString &key : keys(month, year, QStringLiteral("w_id"), general ? QStringLiteral("true") : QStringLiteral("i_type=0"))) {
                const qint64 w = key.toLongLong();
                Hours h, fromLines;
                // Records of every shift count, shift 4 included.
                for (const Record &r : recs)
                    if (r.worker == w)
                        h.add(r.day, r.hours, r.pay);
                // General adds lines' hours into days and total but keeps their pay apart: Иванов
                // in December has 13 hours on the 1st (8 + 5), 1 on the 11th, 3 on the 31st, and
                // pay 170 + 225 = 395.
                if (general)
                    for (const Line &l : fats)
                        if (l.worker == w) {
                            fromLines.add(l.day, l.hours, l.pay);
                            h.add(l.day, l.hours, 0);
                        }
                // General shows no average; its pay is the sum of the two separately rounded
                // parts.
                const QStringList tail = general ? QStringList{norm(h.hours), norm(money(h.pay) + money(fromLines.pay))}
                                                 : QStringList{norm(h.hours), norm(money(h.pay)), h.average()};
                expected.append(joinDays(name(w) + '|', h, tail));
            }
        }
        expected.sort();
        // November has no lines of kind 7778, so only there may the expected list be empty.
        QVERIFY(!expected.isEmpty() || month == 11); // no average piecework in November

        // The footers: every record and line of the month with a positive price and quantity.
        // A sum over nothing is empty, and so is "Итого:" when either part is.
        double piece = 0, household = 0, average = 0;
        bool anyPiece = false, anyHousehold = false, anyAverage = false;
        // A record counts with a positive price and quantity even at 0 hours, so worker 105's 30
        // is in December's 353.6.
        for (const Record &r : recs)
            if (r.price > 0 && r.quantity > 0) {
                piece += r.pay;
                anyPiece = true;
            }
        // A line needs positive hours and pay; 7777 goes to household, any other kind to average.
        for (const Line &l : fats)
            if (l.hours > 0 && l.pay > 0) {
                (l.kind == 7777 ? household : average) += l.pay;
                (l.kind == 7777 ? anyHousehold : anyAverage) = true;
            }
        const auto sum = [](bool any, double v) { return any ? norm(money(v)) : QString(); };
        // Order matches priceText, price7Text, price8Text and all_priceText. The total needs
        // pieces and at least one other part: December gives 353.6 + 2085 + 300 = 2738.6.
        const QStringList footers = {sum(anyPiece, piece), sum(anyHousehold, household), sum(anyAverage, average),
                                     sum(anyPiece && (anyHousehold || anyAverage), piece + household + average)};

        QStringList grid, shownFooters;
        QJsonArray sheet;
        QStringList fields = QStringList{QStringLiteral("fio"), QStringLiteral("s_night")} + days()
                             + QStringList{QStringLiteral("i_time"), QStringLiteral("f_price")};
        // General has no average column.
        if (!general)
            fields.append(QStringLiteral("average_price"));
        // The window shows the view's month before the check reads its grid and footers.
        inWindow(qPrintable(item), Form27, [&] { Form27->showMonth(TForm27::View(view), month, year); }, &sheet, [&] {
            DatasetModel *model = Form27->DBGrid->datasetModel();
            grid = gridRows(model, model, fields); // no night field: an empty column
            shownFooters = QStringList{Form27->priceText->text(), Form27->price7Text->text(), Form27->price8Text->text(),
                                       Form27->all_priceText->text()};
            for (QString &f : shownFooters)
                f = norm(f);
        });
        QCOMPARE(grid, expected);
        QCOMPARE(shownFooters, footers);
        // December's household view is the one month and view with lines whose timesheet row is
        // gone.
        if (view == TForm27::HouseholdWorks && month == 12) {
            // By design the rows are the timesheet's and the footer is every
            // line's: they differ by the lines whose timesheet row is gone.
            double rows = 0;
            for (const QString &row : std::as_const(expected))
                rows += row.section('|', 34, 34).toDouble();
            // 600 is worker 104's 6 hours at 100; with them the rows' 1485 make the footer's 2085.
            QCOMPARE(norm(rows + 600), footers.at(1));
        }
        // Sheet columns follow the grid fields; 35, the average, exists only outside General.
        QVector<int> columns = {0, 1};
        columns += range(2, 31);
        columns += {33, 34};
        if (!general)
            columns.append(35);
        // Every row from the third is a data row here.
        QCOMPARE(sheetRows(sheet, columns, [](const QJsonArray &) { return true; }), expected);
    }

    // "Общий табель ЗП": per group and worker, both sources added up; the
    // group totals and the grand total of grid and workbook are the sums of
    // the rows. Each amount without the coefficient is its own amount / 1,2
    // rounded once, totals included: added up from the rounded rows the
    // grand total would be 2 282,16 instead of 2 282,17.
    void payroll()
    {
        const int month = 12, year = 2031;
        // Ordered by group then worker, which fixes the order group totals are built in.
        QMap<QPair<qint64, qint64>, double> pay; // (group, worker) → pay
        for (const Record &r : records(month, year))
            pay[{r.group, r.worker}] += money(r.pay);
        for (const Line &l : lines(month, year))
            pay[{l.group, l.worker}] += l.pay;
        QStringList expected, expectedTotals;
        QMap<qint64, double> groupPay;
        double all = 0;
        for (auto it = pay.cbegin(); it != pay.cend(); ++it) {
            // Row: group caption, worker, pay and pay / 1.2 rounded once.
            expected.append(groupName(it.key().first) + '|' + name(it.key().second) + '|' + norm(it.value()) + '|'
                            + norm(money(it.value() / 1.2)));
            // Group totals add the rows' rounded pays.
            groupPay[it.key().first] += money(it.value());
            all += money(it.value());
        }
        // In kopecks, a half up: the figure the summary reports print too.
        const auto withoutRk = [](double v) { return std::floor(double(qRound64(v * 100)) * 10.0 / 12.0 + 0.5) / 100.0; };
        for (auto it = groupPay.cbegin(); it != groupPay.cend(); ++it)
            expectedTotals.append(groupName(it.key()) + '=' + norm(it.value()) + '|' + norm(withoutRk(it.value())));
        expected.sort();
        expectedTotals.sort();
        QVERIFY(expected.contains(groupName(own) + QStringLiteral("|Иванов А.А.|295|245.83")));

        QStringList grid, gridTotals;
        QJsonArray sheet;
        inWindow("N23", Form30, [&] { Form30->showMonth(month, year); }, &sheet, [&] {
            GroupingModel *model = Form30->DBGridEh1->groupingModel();
            DatasetModel *source = Form30->DBGridEh1->datasetModel();
            QString group;
            // A Group row sets the current label, Data rows carry it, and a Footer row gives that
            // group's totals.
            for (int r = 0; r < model->rowCount(); ++r) {
                const QString label = model->index(r, source->columnOf(QStringLiteral("fio"))).data().toString();
                const QString sum = norm(model->index(r, source->columnOf(QStringLiteral("sum_all"))).data().toString());
                const QString sum12 = norm(model->index(r, source->columnOf(QStringLiteral("sum_all_12"))).data().toString());
                switch (model->rowKind(r)) {
                case GroupingModel::RowKind::Group: group = label; break;
                case GroupingModel::RowKind::Data: grid.append(group + '|' + label.trimmed() + '|' + sum + '|' + sum12); break;
                case GroupingModel::RowKind::Footer: gridTotals.append(group + '=' + sum + '|' + sum12); break;
                }
            }
        });
        grid.sort();
        gridTotals.sort();
        QCOMPARE(grid, expected);
        QCOMPARE(gridTotals, expectedTotals);
        QStringList rows, totals;
        QString group, grand;
        // "ИТОГО:" in the first column is the grand total, in the second a group total; a
        // non-empty first column starts a group, anything else is a worker row.
        for (int r = 2; r < sheet.size(); ++r) {
            const QJsonArray row = sheet.at(r).toArray();
            if (cellText(row.at(0)) == QStringLiteral("ИТОГО:"))
                grand = cellText(row.at(2)) + '|' + cellText(row.at(3));
            else if (cellText(row.at(1)) == QStringLiteral("ИТОГО:"))
                totals.append(group + '=' + cellText(row.at(2)) + '|' + cellText(row.at(3)));
            else if (!cellText(row.at(0)).isEmpty())
                group = cellText(row.at(0));
            else
                rows.append(group + '|' + cellText(row.at(1)) + '|' + cellText(row.at(2)) + '|' + cellText(row.at(3)));
        }
        rows.sort();
        totals.sort();
        QCOMPARE(rows, expected);
        QCOMPARE(totals, expectedTotals);
        QCOMPARE(grand, norm(all) + '|' + norm(withoutRk(all)));
        // December's figures fixed in place, so a wrong recomputation above cannot pass by
        // agreeing with a wrong view.
        QCOMPARE(grand, QStringLiteral("2738.6|2282.17"));
    }

    void byGroups_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("kind");
        // Rows name the menu action and the fatigue kind the view is shown with.
        QTest::newRow("хоз. работы") << "N22" << 7777;
        QTest::newRow("ср. сдельная") << "N19" << 7778;
    }
    // By nomenclature group: rows and grid footers from the timesheet's rows;
    // the workbook's group total is the group's pay of the kind, lines without
    // a timesheet row included — by design the two differ by exactly those.
    void byGroups()
    {
        QFETCH(QString, item);
        QFETCH(int, kind);
        const int month = 12, year = 2031;
        const auto fats = lines(month, year);
        QStringList expected, expectedFooters, expectedSheetTotals;
        QMap<qint64, double> shownPay, groupPay;
        // Keys are group, worker and night flag of h_tabel rows of the kind.
        for (const QString &key : keys(month, year, QStringLiteral("id_nom||','||w_id||','||i_night"), QStringLiteral("i_type=%1").arg(kind))) {
            const qint64 g = key.section(',', 0, 0).toLongLong();
            const qint64 w = key.section(',', 1, 1).toLongLong();
            const int night = key.section(',', 2, 2).toInt();
            // everywhere sums the worker's lines of this kind and night in every group, inGroup
            // only this group's.
            Hours inGroup, everywhere;
            for (const Line &l : fats)
                if (l.worker == w && l.kind == kind && l.night == night) {
                    everywhere.add(l.day, l.hours, l.pay);
                    if (l.group == g)
                        inGroup.add(l.day, l.hours, l.pay);
                }
            // Days, pay and hours come from the group; the average is over all the worker's
            // groups. Pay comes before hours here, unlike byWorker.
            expected.append(joinDays(groupName(g) + '|' + name(w) + '|' + (night ? "ноч." : "дн."), inGroup,
                                     {norm(money(inGroup.pay)), norm(inGroup.hours), everywhere.average()}));
            shownPay[g] += money(inGroup.pay);
        }
        // groupPay takes every line of the kind, lines without a timesheet row included.
        for (const Line &l : fats)
            if (l.kind == kind)
                groupPay[l.group] += l.pay;
        // Both lists cover only groups with a shown row: footers from the rows, sheet totals from
        // all lines.
        for (auto it = shownPay.cbegin(); it != shownPay.cend(); ++it) {
            expectedFooters.append(groupName(it.key()) + '=' + norm(it.value()));
            expectedSheetTotals.append(groupName(it.key()) + '=' + norm(money(groupPay.value(it.key()))));
        }
        expected.sort();
        expectedFooters.sort();
        expectedSheetTotals.sort();
        // twin1 of 7777: 100 + 300 + 600 = 1000 in the workbook, 100 + 300 = 400 in the grid;
        // twin2's 960 appears as another "Сверка" entry.
        if (kind == 7777) // the lonely worker's 600 are in the workbook's total, not in the grid's
            QVERIFY(expectedSheetTotals.contains(QStringLiteral("Сверка=1000")) && expectedFooters.contains(QStringLiteral("Сверка=400")));

        QStringList grid, footers;
        QJsonArray sheet;
        inWindow(qPrintable(item), Form31, [&] { Form31->showMonth(kind, month, year); }, &sheet, [&] {
            GroupingModel *model = Form31->DBGridEh1->groupingModel();
            DatasetModel *source = Form31->DBGridEh1->datasetModel();
            QString group;
            const QStringList fields = QStringList{QStringLiteral("fio"), QStringLiteral("s_night")} + days()
                                       + QStringList{QStringLiteral("f_price"), QStringLiteral("i_time"), QStringLiteral("average_price")};
            for (int r = 0; r < model->rowCount(); ++r) {
                const QString label = model->index(r, source->columnOf(QStringLiteral("fio"))).data().toString();
                // Group rows set the label, Footer rows give the group's pay, all others are data
                // rows.
                if (model->rowKind(r) == GroupingModel::RowKind::Group) {
                    group = label;
                } else if (model->rowKind(r) == GroupingModel::RowKind::Footer) {
                    footers.append(group + '=' + norm(model->index(r, source->columnOf(QStringLiteral("f_price"))).data().toString()));
                } else {
                    QStringList cells{group};
                    for (const QString &f : fields) {
                        const QString text = model->index(r, source->columnOf(f)).data().toString();
                        cells.append(f == QLatin1String("fio") || f == QLatin1String("s_night") ? text.trimmed() : norm(text));
                    }
                    grid.append(cells.join('|'));
                }
            }
        });
        grid.sort();
        footers.sort();
        QCOMPARE(grid, expected);
        QCOMPARE(footers, expectedFooters);
        QStringList rows, totals;
        QString group, grand;
        for (int r = 2; r < sheet.size(); ++r) {
            const QJsonArray row = sheet.at(r).toArray();
            // Same row kinds as the payroll sheet; totals are read from column 35, the pay.
            if (cellText(row.at(0)) == QStringLiteral("ИТОГО:")) {
                grand = cellText(row.at(35));
            } else if (cellText(row.at(1)) == QStringLiteral("ИТОГО:")) {
                totals.append(group + '=' + cellText(row.at(35)));
            } else if (!cellText(row.at(0)).isEmpty()) {
                group = cellText(row.at(0));
            } else {
                // Sheet columns: name 1, night 2, days 3 to 33, hours 34, pay 35, average 36.
                QStringList cells{group, cellText(row.at(1)), cellText(row.at(2))};
                for (int c = 3; c < 34; ++c)
                    cells.append(cellText(row.at(c)));
                // Reordered to pay, hours, average so the row matches the grid's signature.
                cells += {cellText(row.at(35)), cellText(row.at(34)), cellText(row.at(36))};
                rows.append(cells.join('|'));
            }
        }
        rows.sort();
        totals.sort();
        QCOMPARE(rows, expected);
        QCOMPARE(totals, expectedSheetTotals);
        // The grand total must equal the sum of the workbook's own group totals.
        double all = 0;
        for (const QString &t : totals)
            all += t.section('=', 1).toDouble();
        QCOMPARE(grand, norm(all));
    }

    // "Табель по сменам": each shift's grid from its records; the workbook per
    // worker over every row of the timesheet (all shifts, all kinds).
    void byShift()
    {
        const int month = 12, year = 2031;
        const auto recs = records(month, year);
        const auto fats = lines(month, year);
        QStringList expectedSheet;
        // Every h_tabel row of the month, any type, so worker 104 has no row.
        for (const QString &key : keys(month, year, QStringLiteral("w_id"), QStringLiteral("true"))) {
            const qint64 w = key.toLongLong();
            Hours h;
            for (const Record &r : recs)
                if (r.worker == w)
                    h.add(r.day, r.hours, 0);
            for (const Line &l : fats)
                if (l.worker == w)
                    h.add(l.day, l.hours, 0);
            // Row: name, 31 days, total hours.
            expectedSheet.append(joinDays(name(w), h, {norm(h.hours)}));
        }
        expectedSheet.sort();
        // Index 0 stays empty; shifts 1 to 3 are indexed directly.
        QVector<QStringList> expectedShift(4);
        // Only shifts 1 to 3: the shift 4 record appears in the workbook alone.
        for (int shift = 1; shift <= 3; ++shift) {
            QMap<qint64, Hours> workers;
            for (const Record &r : recs)
                if (r.shift == shift)
                    workers[r.worker].add(r.day, r.hours, 0);
            for (auto it = workers.cbegin(); it != workers.cend(); ++it)
                expectedShift[shift].append(joinDays(name(it.key()), it.value(), {norm(it.value().hours)}));
            expectedShift[shift].sort();
        }
        QVector<QStringList> shown(4);
        QJsonArray sheet;
        inWindow("N13", Form19, [&] { Form19->showMonth(QDate(year, month, 1)); }, &sheet, [&] {
            // One grid per shift, DBGrid1 for shift 1.
            DBGrid *grids[] = {Form19->DBGrid1, Form19->DBGrid2, Form19->DBGrid3};
            for (int shift = 1; shift <= 3; ++shift) {
                DatasetModel *model = grids[shift - 1]->datasetModel();
                shown[shift] = gridRows(model, model, QStringList{QStringLiteral("fio")} + days() + QStringList{QStringLiteral("summ")});
            }
        });
        for (int shift = 1; shift <= 3; ++shift)
            QCOMPARE(shown[shift], expectedShift[shift]);
        // Columns 0 to 32: name, 31 days, total hours.
        QCOMPARE(sheetRows(sheet, range(0, 33), [](const QJsonArray &) { return true; }), expectedSheet);
    }
    // "Сводные отчеты" over December: each report's totals are the records'
    // and lines' own sums, and each worker's total says whose it is.
    void summaryReports()
    {
        // Half-open December, matching the window of records().
        const QString period = QStringLiteral("s.data>='01.12.2031' and s.data<'01.01.2032'");
        const auto sum = [&](const QString &what, const QString &from = QStringLiteral("accounts_dep.smena s")) {
            // coalesce makes a sum over no rows 0; float8 makes it a double.
            return value(QStringLiteral("select coalesce(sum(%1), 0)::float8 from %2 where %3").arg(what, from, period)).toDouble();
        };
        const double pieces = sum(QStringLiteral("s.kol_vo-s.brak"));
        const double pay = sum(QStringLiteral("(s.kol_vo-s.brak)*s.cena"));
        const double rejects = sum(QStringLiteral("s.brak"));
        // The detailed reports count what was made, rejects shown beside it.
        const double made = sum(QStringLiteral("s.kol_vo"));
        // Mass comes from izdel joined on the product.
        const double massMade = sum(QStringLiteral("i.massa*s.kol_vo"),
                                    QStringLiteral("accounts_dep.smena s join accounts_dep.izdel i on i.id=s.i_id"));
        const double mass = sum(QStringLiteral("i.massa*(s.kol_vo-s.brak)"),
                                QStringLiteral("accounts_dep.smena s join accounts_dep.izdel i on i.id=s.i_id"));
        const auto lines = [&](int kind) {
            return value(QStringLiteral("select coalesce(sum(cnt*price), 0)::float8 from accounts_dep.fatigue where id_o=%1 "
                                        "and d_date>='01.12.2031' and d_date<'01.01.2032'").arg(kind)).toDouble();
        };
        const double household = lines(7777), average = lines(7778);
        // 125 + 45 + 120 + 33.6 + 30, December's records.
        QCOMPARE(pay, 353.6);
        // Totals are formatted with the report's own masks, so they compare as printed.
        const auto money2 = [](double v) { return report::formatted(v, report::Mask::Fixed2); };
        const auto plain = [](double v) { return report::formatted(v, report::Mask::General); };
        // Each report lists the totals expected on its last page.
        const struct { summary::Report report; QStringList totals; } reports[] = {
            {summary::Report::Workers, {money2(pay), money2(household), money2(average), money2(pay + household + average),
                                        money2(pay / 1.2)}},
            {summary::Report::WorkersDetail, {plain(made), money2(pay), money2(household), money2(average),
                                              money2(pay + household + average)}},
            {summary::Report::Products, {report::formatted(mass, report::Mask::Fixed0), plain(pieces)}},
            {summary::Report::ProductsDetail, {plain(rejects), plain(massMade), plain(made), money2(pay)}},
        };
        for (const auto &r : reports) {
            // Half-open period, 1 December to 1 January, over every product kind.
            summary::prepare(r.report, QDate(2031, 12, 1), QDate(2032, 1, 1), summary::ProductKind::All);
            PrintLayoutForm *form = summary::layoutFor(r.report);
            const QVector<report::Page> pages = form->pages();
            // The query is closed once the pages are laid out.
            form->query()->close();
            QStringList last;
            for (const report::Placed &p : pages.last())
                last.append(p.text);
            for (const QString &total : r.totals)
                QVERIFY2(last.contains(total), qPrintable(form->QRLabel1 + ": " + total + " not in " + last.join(' ')));
            if (r.report == summary::Report::Workers) {
                // Иванов: 125 on the 1st and 45 in overtime on the 31st.
                QStringList all;
                for (const report::Page &page : pages)
                    for (const report::Placed &p : page)
                        all.append(p.text);
                // The worker's total is looked up over every page, not the last one only.
                const int at = all.indexOf(QStringLiteral("Итого по Иванов А.А.:"));
                QVERIFY(at >= 0);
                // The text two places after the label: 125 + 45 = 170.
                QCOMPARE(all.at(at + 2), money2(170));
            }
        }
    }
};

// Creates the application and runs every private slot in order, initTestCase first.
QTEST_MAIN(TestReconcile)
#include "tst_reconcile.moc"
