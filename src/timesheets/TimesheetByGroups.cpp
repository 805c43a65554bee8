// The household works / average piecework timesheet by nomenclature group (TForm31).
#include "TimesheetByGroups.h"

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
#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

// Set by each TForm31 constructor to the newest form, and cleared by the destructor only while it
// still points at that form.
TForm31 *Form31 = nullptr;

namespace {


// The kind goes into both h.i_type and every fatigue subquery's id_o. Each subquery has its own
// pair of date parameters (d_date1 to d_date8), so the query needs eight of them, and makeQuery
// declares all eight. In each pair the odd one is the exclusive upper bound and the even one the
// inclusive lower bound. i_time and f_price are the worker's hours and pay for the row's group and
// night flag. average_price is pay divided by hours over the worker's rows of that night flag,
// with no id_nom condition, and it is 0 when the hours sum to 0. f_price_nom is the whole group's
// pay of the kind.
QStringList groupsQuery(int kind)
{
    // For example, kind 7778 becomes "7778", which is compared with both i_type and id_o.
    const QString k = QString::number(kind);
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days.append(QStringLiteral("sum(h.d%1) as d%1").arg(d));
    return {
        QStringLiteral("select distinct Trim(i.s_caption) as s_nom, Trim(p.s_caption) as fio, h.id_nom, "),
        QStringLiteral("case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, h.i_night,"),
        QStringLiteral("(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night and f.id_nom=h.id_nom) i_time,").arg(k),
        QStringLiteral("(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:d_date3 and f.d_date>=:d_date4 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night and f.id_nom=h.id_nom) f_price,").arg(k),
        QStringLiteral("(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end "),
        QStringLiteral("from accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) average_price,").arg(k),
        QStringLiteral("(select sum(coalesce(f3.cnt*f3.price,0))::numeric(10,2) from accounts_dep.fatigue f3 where f3.d_date<:d_date7 and f3.d_date>=:d_date8 and f3.id_nom=h.id_nom and f3.id_o=%1) f_price_nom,").arg(k),
        days.join(QStringLiteral(", ")) + QStringLiteral(", p.id, h.i_type"),
        // Names and groups as of the row's month: a closed month reads as it was closed.
        QStringLiteral("from  accounts_dep.erp_person_at p, accounts_dep.h_tabel h, accounts_dep.item_at i"),
        QStringLiteral("where h.year=:i_year and h.month=:i_month and h.w_id=p.id and i_type=%1 and h.id_nom=i.id").arg(k),
        QStringLiteral("and ") + sql::asOfMonth({QStringLiteral("p"), QStringLiteral("i")}, QStringLiteral("h"), QStringLiteral(":i_year"),
                           QStringLiteral(":i_month")),
        QStringLiteral("group by p.id, p.s_caption, h.i_type, h.i_night, h.id_nom, i.s_caption"),
        // Groups may share a name: each group's rows stay together.
        QStringLiteral("order by s_nom, id_nom, fio"),
    };
}

// The parameters declared here must match the placeholders in groupsQuery by name: i_month and
// i_year as integers, d_date1 to d_date8 as date-times.
Dataset *makeQuery(QObject *owner, const char *name, int kind)
{
    auto *q = widgets::named(new Dataset(DataModule6->ADO_DB, owner), name);
    q->setSqlLines(groupsQuery(kind));
    q->setExactDecimals(true);
    q->declareParam(QStringLiteral("i_month"), ParamList::Type::Integer);
    q->declareParam(QStringLiteral("i_year"), ParamList::Type::Integer);
    for (int i = 1; i <= 8; ++i)
        q->declareParam(QStringLiteral("d_date%1").arg(i), ParamList::Type::DateTime);
    return q;
}

} // namespace

TForm31::TForm31(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form31"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    Form31 = this;

    // Both views get a query up front. Tag decides which one current() returns and therefore which
    // one the grid, monthChanged and the export use.
    H_Tabel_7777 = makeQuery(this, "H_Tabel_7777", 7777);
    H_Tabel_7778 = makeQuery(this, "H_Tabel_7778", 7778);
    q_year = month::makeYearQuery(this);

    DBGridEh1 = widgets::named(new GroupedGrid(this), "DBGridEh1");
    QVector<GridColumn> columns = {{QStringLiteral("s_nom"), QStringLiteral("Номенкл. гр."), 50},
                                   {QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 200},
                                   {QStringLiteral("s_night"), QStringLiteral("!"), 50}};
    // The grid always has 31 day columns, d1 to d31. The cell and title styles below hide or
    // colour them according to the chosen month.
    for (int d = 1; d <= 31; ++d)
        columns.append({QStringLiteral("d%1").arg(d), QString::number(d), 20, Qt::AlignCenter});
    columns.append({QStringLiteral("f_price"), QStringLiteral("Итого (р.)"), 66, Qt::AlignLeft | Qt::AlignVCenter, numbers::moneyText});
    columns.append({QStringLiteral("i_time"), QStringLiteral("Итого (ч.)"), 66, Qt::AlignCenter});
    columns.append({QStringLiteral("average_price"), QStringLiteral("Час (р.)"), 66, Qt::AlignCenter, numbers::moneyText});
    DBGridEh1->setGridColumns(columns, QStringLiteral("s_nom"), QStringLiteral("fio"), {QStringLiteral("f_price")},
                              QStringLiteral("id_nom"));
    // Only the text colour of day columns is styled, and month::dayOf gives 0 for every other
    // field. For February 2023, m_days is 28, so d29 to d31 are painted in the background colour.
    // Days in m_redDays are painted red.
    DBGridEh1->setCellStyle([this](const Dataset &, int, const QString &field, int role) -> QVariant {
        const int day = month::dayOf(field);
        if (role != Qt::ForegroundRole || day == 0)
            return {};
        // Days past the month's end keep their column but show nothing.
        if (day > m_days)
            return palette().color(QPalette::Base);
        return m_redDays.contains(day) ? QVariant(QColor(Qt::red)) : QVariant();
    });
    // Header colours for the day columns come from the same m_redDays and m_days that monthChanged
    // recomputes.
    DBGridEh1->setTitleStyle([this](int, const QString &field, int role) -> QVariant {
        return role == Qt::ForegroundRole ? month::dayTitleColour(month::dayOf(field), m_redDays, m_days) : QVariant();
    });

    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Excel"));
    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Обновить"));
    ComboBox1 = month::makeMonthList(this);
    cb_year = month::makeYearList(this, q_year);
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Выход"));
    // With autoDefault off, Enter in the dialog does not press Excel, Refresh or Exit.
    for (QPushButton *b : {Button2, Button5, Button1})
        b->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(widgets::buttonBar({Button2, Button5, ComboBox1, cb_year}, {Button1}));
    resize(1110, 600);

    // activated fires only for the user's choice, not for setCurrentIndex. That is why showMonth
    // calls monthChanged itself.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, dialogs::handler(this, &TForm31::monthChanged));
    connect(cb_year, qOverload<int>(&QComboBox::activated), this, dialogs::handler(this, &TForm31::monthChanged));
    connect(Button5, &QPushButton::clicked, this, dialogs::handler(this, &TForm31::reload));
    connect(Button2, &QPushButton::clicked, this, dialogs::handler(this, &TForm31::exportToExcel));
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

// This keeps a newer form's Form31 from being cleared when an older one is destroyed.
TForm31::~TForm31()
{
    if (Form31 == this)
        Form31 = nullptr;
}

// Every kind other than 7778 is treated as 7777. The grid is rebound before the month is set, so
// that monthChanged reopens the dataset the grid actually shows.
void TForm31::showMonth(int kind, int month, int year)
{
    Tag = kind == 7778 ? 7778 : 7777;
    setWindowTitle(Tag == 7778 ? QStringLiteral("Табель по ном. гр. ср. сдельная (31)")
                               : QStringLiteral("Табель по ном. гр. хоз. работы (31)"));
    DBGridEh1->setDataset(current());
    // month runs from 1 to 12 and the list is indexed from 0, so month 3 selects index 2.
    ComboBox1->setCurrentIndex(month - 1);
    month::offerYears(q_year, cb_year, year);
    monthChanged();
}

// The dialog runs modally here. The queries are closed only after it returns, so nothing stays
// open between openings.
void TForm31::openView(int kind)
{
    const QDate today = QDate::currentDate();
    showMonth(kind, today.month(), today.year());
    dialogs::exec(this);
    current()->close();
    q_year->close();
}

// This puts the caption back to "Excel" whatever an export left on Button2, so the next opening
// shows it.
void TForm31::done(int result)
{
    Button2->setText(QStringLiteral("Excel"));
    QDialog::done(result);
}

// The dataset is closed before its parameters change and is opened with the new month. The styling
// state is recomputed after that, and restyle() repaints the grid with it.
void TForm31::monthChanged()
{
    Dataset *q = current();
    q->close();
    const int m = ComboBox1->currentIndex() + 1;
    const int y = int(cb_year->key());
    q->setParam(QStringLiteral("i_month"), m);
    q->setParam(QStringLiteral("i_year"), y);
    // All eight d_date parameters are set from the chosen month and year.
    month::setPeriod(q, QStringLiteral("d_date"), 8, m, y);
    q->open();
    m_redDays = month::weekendDays(m, y);
    const QDate first(y, m, 1);
    // If the month and year don't make a valid date, all 31 day columns stay visible. For example,
    // m=2 and y=2024 give 29 days.
    m_days = first.isValid() ? first.daysInMonth() : 31;
    DBGridEh1->datasetModel()->restyle();
}

void TForm31::reload()
{
    // The grid shows the query's own rows, so reopening it reloads the grid.
    current()->close();
    current()->open();
}

// grouped::write walks the dataset and moves its current record. recNo is saved first and restored
// at the end. The buttons and lists stay busy for the whole export. If OpenWorkbook returns -1,
// nothing is written.
void TForm31::exportToExcel()
{
    Dataset *q = current();
    const int number = q->recNo();
    const widgets::Busy busy({Button2, Button5, Button1, ComboBox1, cb_year}, DBGridEh1);
    ExcelWriter &excel = sharedExcelWriter();
    if (excel.OpenWorkbook(widgets::exportName(windowTitle(), ComboBox1->currentIndex() + 1, int(cb_year->key()))) == -1)
        return;
    excel.SetVisible(false);
    widgets::ExportProgress progress(Button2);
    // WriteCell's arguments are sheet, column, row. Row 1 holds the month and year. Row 2 holds
    // the kind in column 1 and the headers from column 2 on.
    excel.WriteCell(1, 1, 1, ComboBox1->currentText() + QLatin1Char(' ') + cb_year->currentText(), true, true, true);
    excel.WriteCell(1, 1, 2, Tag == 7778 ? QStringLiteral("СР. СДЕЛЬНАЯ") : QStringLiteral("ХОЗ. РАБОТЫ"), true, true, true);
    excel.WriteCell(1, 2, 2, QStringLiteral("Фамилия И.О."), true, true, true);
    // Day d goes in column 3 + d: day 1 in column 4 and day 31 in column 34. Column 3 holds the
    // night flag and has no header.
    for (int d = 1; d <= 31; ++d)
        excel.WriteCell(1, 3 + d, 2, QString::number(d), false, true, true);
    excel.WriteCell(1, 35, 2, QStringLiteral("Итого (ч.)"), true, true, true);
    excel.WriteCell(1, 36, 2, QStringLiteral("Итого (р.)"), true, true, true);
    excel.WriteCell(1, 37, 2, QStringLiteral("Час (р.)"), true, true, true);
    // g is the f_price_nom of the last row written. t is the grand total of the group footers.
    double g = 0, t = 0;
    grouped::write(
        excel, *q, progress,
        [&](int r) {
            excel.WriteCell(1, 2, r, q->asString(QStringLiteral("fio")).trimmed(), true, true, false);
            excel.WriteCell(1, 3, r, q->asString(QStringLiteral("s_night")), true, true, false);
            for (int d = 1; d <= 31; ++d)
                excel.WriteCell(1, 3 + d, r, q->asString(QStringLiteral("d%1").arg(d)), false, true, false);
            excel.WriteCell(1, 35, r, q->asString(QStringLiteral("i_time")), false, true, false);
            excel.WriteCell(1, 36, r, q->asString(QStringLiteral("f_price")), false, true, false);
            excel.WriteCell(1, 37, r, q->asString(QStringLiteral("average_price")), false, true, false);
            // The group's pay of the kind, all its workers and both night flags.
            g = q->asFloat(QStringLiteral("f_price_nom"));
        },
        [&](int r, bool grand) {
            // Only group footers add to t. The grand footer prints t, so groups of 100.50 and
            // 200.25 give 300.75, rounded half-even to 2 places.
            if (!grand)
                t += g;
            excel.WriteCell(1, grand ? 1 : 2, r, QStringLiteral("ИТОГО:"), true, true, true);
            excel.WriteCell(1, 36, r, numbers::generalText(numbers::roundHalfEven(grand ? t : g, 2)), false, true, true);
        });
    // The workbook is shown only once every cell is written.
    excel.SetVisible(true);
    q->setRecNo(number);
}
