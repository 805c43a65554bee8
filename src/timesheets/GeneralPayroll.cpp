// The general payroll timesheet by nomenclature group (TForm30).
#include "GeneralPayroll.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Numbers.h"
#include "data/SqlFormat.h"
#include "reports/ExcelWriter.h"
#include "timesheets/GroupedExport.h"
#include "timesheets/MonthChoice.h"
#include "widgets/Dialogs.h"
#include "widgets/GroupedGrid.h"
#include "widgets/LookupCombo.h"
#include "widgets/Widgets.h"

#include <QComboBox>
#include <QDate>
#include <QPushButton>
#include <QVBoxLayout>

// The instance the rest of the program reaches; it is cleared in the destructor only while it is
// still this object.
TForm30 *Form30 = nullptr;

TForm30::TForm30(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form30"));
    setWindowTitle(QStringLiteral("Общий табель ЗП (30)"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form30 = this;

    // H_Tabel runs on DataModule6->ADO_DB and has the dialog as its parent.
    H_Tabel = widgets::named(new Dataset(DataModule6->ADO_DB, this), "H_Tabel");
    // Rows per group and worker id: two workers of one name are two rows.
    // Groups and names as of each day, so a closed month reads as it was closed.
    const auto branch = [](const char *view, const char *alias, const char *from, const char *to) {
        const QString a = QLatin1String(alias);
        const QString day = a + QStringLiteral(".d_date");
        return QStringList{
            QStringLiteral("SELECT p.fio,"), QStringLiteral("p.id id_p,"), QStringLiteral("i.s_caption,"), QStringLiteral("i.id,"),
            QStringLiteral("sum(%1.f_sum)::numeric(15,2) AS sum,").arg(a), day,
            QStringLiteral("FROM accounts_dep.%1 %2,").arg(QLatin1String(view), a), QStringLiteral("accounts_dep.item_at i,"),
            QStringLiteral("accounts_dep.person_at p"),
            QStringLiteral("WHERE i.id::numeric = %1.id_nom::numeric AND p.id::numeric = %1.id_p::numeric and ").arg(a)
                + sql::asOfPeriod({QStringLiteral("i"), QStringLiteral("p")}, day, QLatin1String(from), QLatin1String(to)),
        };
    };
    // The outer select adds both sources together for each worker and group. sum_all_12 is sum_all
    // divided by 1.2 at two decimals, so 1200.00 gives 1000.00.
    QStringList lines{QStringLiteral("select slct.fio, slct.id_p, slct.s_caption s_nom, slct.id id_nom, sum(slct.sum)::numeric(15,2) sum_all, "
                                     "(sum(slct.sum)/1.2)::numeric(15,2) sum_all_12 from (")};
    // Each branch has its own pair of date parameters, data1/data2 and data3/data4; monthChanged
    // sets both pairs to the same period.
    lines += branch("v_nom_f", "nf", ":data1", ":data2");
    lines += {QStringLiteral("and nf.d_date<:data2 and nf.d_date>=:data1"), QStringLiteral("GROUP BY i.id, i.s_caption, p.id, p.fio, nf.d_date"),
              // Both sources add up: a household amount equal to a piece-work amount
              // of the same worker, group and day is pay too, not a duplicate row.
              QStringLiteral("UNION ALL")};
    lines += branch("v_nom_s", "ns", ":data3", ":data4");
    lines += {QStringLiteral("and ns.d_date<:data4 and ns.d_date>=:data3"),
              QStringLiteral("GROUP BY i.id, i.s_caption, p.id, p.fio, ns.d_date) slct"),
              QStringLiteral("group by slct.fio, slct.id_p, slct.s_caption, slct.id order by slct.s_caption, slct.id, slct.fio, slct.id_p;")};
    H_Tabel->setSqlLines(lines);
    H_Tabel->setExactDecimals(true);
    // All four parameters are declared as DateTime.
    for (int i = 1; i <= 4; ++i)
        H_Tabel->declareParam(QStringLiteral("data%1").arg(i), ParamList::Type::DateTime);
    // q_year supplies the years that cb_year offers.
    q_year = month::makeYearQuery(this);

    DBGridEh1 = widgets::named(new GroupedGrid(this), "DBGridEh1");
    DBGridEh1->setGridColumns({{QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 438},
                               {QStringLiteral("sum_all"), QStringLiteral("Сумма"), 150},
                               {QStringLiteral("s_nom"), QStringLiteral("Номенкл. гр."), 50},
                               {QStringLiteral("sum_all_12"), QStringLiteral("Сумма без РК"), 150}},
                              QStringLiteral("s_nom"), QStringLiteral("fio"),
                              {QStringLiteral("sum_all"), QStringLiteral("sum_all_12")}, QStringLiteral("id_nom"));
    // The footer of sum_all_12 is worked out from the footer of sum_all through
    // withoutRegionalCoefficient; it is not a sum of the rounded column values. The export
    // computes its totals the same way.
    DBGridEh1->setDerivedFooter(QStringLiteral("sum_all_12"), QStringLiteral("sum_all"), numbers::withoutRegionalCoefficient);
    DBGridEh1->setDataset(H_Tabel);

    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Excel"));
    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Обновить"));
    ComboBox1 = month::makeMonthList(this);
    cb_year = month::makeYearList(this, q_year);
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Выход"));
    // With autoDefault off, no button becomes the dialog's default, so Enter presses none of them.
    for (QPushButton *b : {Button2, Button5, Button1})
        b->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(widgets::buttonBar({Button2, Button5, ComboBox1, cb_year}, {Button1}));
    resize(790, 560);

    // activated fires only on the user's choice and not on setCurrentIndex, so showMonth calls
    // monthChanged itself.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, dialogs::handler(this, &TForm30::monthChanged));
    connect(cb_year, qOverload<int>(&QComboBox::activated), this, dialogs::handler(this, &TForm30::monthChanged));
    // "Обновить" reads the month again.
    connect(Button5, &QPushButton::clicked, this, dialogs::handler(this, &TForm30::monthChanged));
    connect(Button2, &QPushButton::clicked, this, dialogs::handler(this, &TForm30::exportToExcel));
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TForm30::~TForm30()
{
    if (Form30 == this)
        Form30 = nullptr;
}

void TForm30::showMonth(int month, int year)
{
    // The month list index is the month number minus one.
    ComboBox1->setCurrentIndex(month - 1);
    month::offerYears(q_year, cb_year, year);
    monthChanged();
}

void TForm30::openForToday()
{
    const QDate today = QDate::currentDate();
    showMonth(today.month(), today.year());
    dialogs::exec(this);
    // After the modal run ends, both datasets are closed.
    H_Tabel->close();
    q_year->close();
}

void TForm30::done(int result)
{
    // Button2's label is set back to "Excel" for the next time the dialog is shown.
    Button2->setText(QStringLiteral("Excel"));
    QDialog::done(result);
}

void TForm30::monthChanged()
{
    H_Tabel->close();
    const int m = ComboBox1->currentIndex() + 1;
    // The year is the key of the chosen cb_year entry.
    const int y = int(cb_year->key());
    // data1 and data3 the first day, data2 and data4 the first day of the next month.
    for (int i = 1; i <= 4; ++i)
        H_Tabel->setParam(QStringLiteral("data%1").arg(i), QDate(y, m, 1).addMonths(i % 2 == 1 ? 0 : 1));
    H_Tabel->open();
}

void TForm30::exportToExcel()
{
    // The current record number is saved here and restored at the end, so the grid returns to the
    // row the user was on.
    const int number = H_Tabel->recNo();
    const widgets::Busy busy({Button2, Button5, Button1, ComboBox1, cb_year}, DBGridEh1);
    ExcelWriter &excel = sharedExcelWriter();
    // If OpenWorkbook returns -1, the export ends with nothing written.
    if (excel.OpenWorkbook(widgets::exportName(windowTitle(), ComboBox1->currentIndex() + 1, int(cb_year->key()))) == -1)
        return;
    // The workbook stays hidden while it is written and is shown at the end.
    excel.SetVisible(false);
    widgets::ExportProgress progress(Button2);
    // Row 1 holds the month and year and row 2 the headings; grouped::write starts the groups at
    // row 3.
    excel.WriteCell(1, 1, 1, ComboBox1->currentText() + QLatin1Char(' ') + cb_year->currentText(), true, true, true);
    const QStringList header = {QStringLiteral("Общая ЗП"), QStringLiteral("Фамилия И.О."), QStringLiteral("Сумма (р.)"),
                                QStringLiteral("Сумма без РК (р.)")};
    for (int c = 0; c < header.size(); ++c)
        excel.WriteCell(1, c + 1, 2, header.at(c), true, true, true);
    // Totals without the coefficient come from the totals with it.
    double g = 0, t = 0;
    grouped::write(
        excel, *H_Tabel, progress,
        [&](int r) {
            excel.WriteCell(1, 2, r, H_Tabel->asString(QStringLiteral("fio")).trimmed(), true, true, false);
            excel.WriteCell(1, 3, r, H_Tabel->asString(QStringLiteral("sum_all")), false, true, false);
            excel.WriteCell(1, 4, r, H_Tabel->asString(QStringLiteral("sum_all_12")), false, true, false);
            // Only sum_all is added up; the amounts without the coefficient are derived from it at
            // each total line.
            g += H_Tabel->asFloat(QStringLiteral("sum_all"));
        },
        [&](int r, bool grand) {
            // A group total adds g into t before it is written, and the grand total writes t.
            // Groups of 100 and 50, for example, give totals of 100 and 50 and a grand total of
            // 150.
            if (!grand)
                t += g;
            // The amount is rounded half-even to two places first, and the figure without the
            // coefficient is derived from the rounded amount.
            const double amount = numbers::roundHalfEven(grand ? t : g, 2);
            // Group totals carry their label in column 2, the grand total in column 1.
            excel.WriteCell(1, grand ? 1 : 2, r, QStringLiteral("ИТОГО:"), true, true, true);
            excel.WriteCell(1, 3, r, numbers::generalText(amount), false, true, true);
            excel.WriteCell(1, 4, r, numbers::generalText(numbers::withoutRegionalCoefficient(amount)), false, true, true);
            // g starts again at zero for the next group.
            g = 0;
        });
    excel.SetVisible(true);
    H_Tabel->setRecNo(number);
}
