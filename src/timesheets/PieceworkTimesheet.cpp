// The piece-work timesheet window (TForm27) in its four views.
#include "PieceworkTimesheet.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Numbers.h"
#include "data/DatasetModel.h"
#include "data/SqlFormat.h"
#include "reports/ExcelWriter.h"
#include "timesheets/MonthChoice.h"
#include "timesheets/MonthRebuild.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/LookupCombo.h"
#include "widgets/Widgets.h"

#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// Shows one month of the hours timesheet per worker in one of four views, each with its own query:
// piecework rows (i_type 0), household-works rows (7777), average-piecework rows (7778) split into
// day and night, or all of a worker's rows summed. setView puts the view's dataset into m_current.
// monthChanged then sets that dataset's month and date parameters, reopens it and the four footer
// totals, and lets styleDays hide the days past the month's end. showMonth must set the view
// before the month, because monthChanged works only on m_current. The grid is bound to m_current
// only when the window is shown.
TForm27 *Form27 = nullptr;

namespace {

// Background of the three total columns (pay, hours, pay per hour), used by the cell style.
const QColor TotalsBackground(225, 228, 255);
// Builds the 31 day columns of a timesheet query, for example "sum(h.d3) as d3" for d = 3, joined
// with commas. The sum is needed because the queries group several h_tabel rows of a worker into
// one grid row.
QString daySums()
{
    QStringList sums;
    for (int d = 1; d <= 31; ++d)
        sums.append(QStringLiteral("sum(h.d%1) as d%1").arg(d));
    return sums.join(QStringLiteral(", "));
}

// A timesheet query: the person and the grouped rows of the month, the
// computed columns from the source tables, the day sums.
QStringList timesheetLines(const QString &fields, const QStringList &computed, const QString &rows, const QString &groups)
{
    // The fields text and each computed line must end in a comma, since daySums follows them with
    // no separator. An empty fields text puts the computed columns straight after name and id.
    QStringList lines{QStringLiteral("select p.s_caption as fio, p.id, ") + fields};
    lines += computed;
    // Names as of the row's month: a closed month reads as it was closed.
    lines += {daySums(), QStringLiteral("from accounts_dep.erp_person_at p, accounts_dep.h_tabel h"),
              QStringLiteral("where h.w_id=p.id and ") + sql::asOfMonth({QStringLiteral("p")}, QStringLiteral("h"), QStringLiteral(":i_year"), QStringLiteral(":i_month"))
                  + QStringLiteral(" and h.year=:i_year and h.month=:i_month") + rows, groups,
              QStringLiteral("order by fio")};
    return lines;
}

// kind is both the h_tabel i_type being filtered and the fatigue id_o being summed, so 7777 and
// 7778 give the two fatigue views. Each subquery also matches the row's i_night, so a worker gets
// a day row and a night row, each with its own totals. average_price is 0 when the hours sum to 0,
// which avoids a division by zero.
QStringList fatigueLines(int kind)
{
    const QString k = QString::number(kind);
    return timesheetLines(
        QStringLiteral("h.i_type, h.i_night, case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night,"),
        {QStringLiteral("(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 "
                        "and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) i_time,").arg(k),
         QStringLiteral("(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:d_date3 "
                        "and f.d_date>=:d_date4 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) f_price,").arg(k),
         QStringLiteral("(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else "
                        "coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end "),
         QStringLiteral("from accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id "
                        "and f.id_o=%1 and f.i_night=h.i_night) average_price,").arg(k)},
        QStringLiteral(" and i_type=") + k, QStringLiteral("group by p.id, p.s_caption, h.i_type, h.i_night"));
}

// Creates a named query on the shared connection. dateParams must equal the number of d_date
// parameters its SQL uses, since monthChanged fills exactly that many. withMonth adds i_month and
// i_year, which only the timesheet queries use.
Dataset *makeQuery(QObject *owner, const char *name, const QStringList &lines, int dateParams, bool withMonth)
{
    auto *q = widgets::named(new Dataset(DataModule6->ADO_DB, owner), name);
    q->setSqlLines(lines);
    q->setExactDecimals(true);
    if (withMonth) {
        q->declareParam(QStringLiteral("i_month"), ParamList::Type::Integer);
        q->declareParam(QStringLiteral("i_year"), ParamList::Type::Integer);
    }
    for (int i = 1; i <= dateParams; ++i)
        q->declareParam(QStringLiteral("d_date%1").arg(i), ParamList::Type::DateTime);
    return q;
}

// Bold value label for a footer total, at least 80 wide so a sum has room.
QLabel *totalLabel(QWidget *parent, const char *name)
{
    auto *label = widgets::named(new QLabel(parent), name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setMinimumWidth(80);
    return label;
}

} // namespace

// Builds the queries, grid, footer and buttons and wires the handlers. No query is opened here:
// that waits for showMonth.
TForm27::TForm27(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form27"));
    Form27 = this;
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    // Piecework counts only good pieces, (kol_vo - brak) * cena. For example, 12 made, 2 rejected,
    // at 5.00 gives 50.00 of pay.
    H_Tabel0 = makeQuery(this, "H_Tabel0", timesheetLines(QString(), {
        QStringLiteral("(select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.w_id=p.id) i_time,"),
        QStringLiteral("(select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s where s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id) f_price,"),
        QStringLiteral("(select case when coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else coalesce(sum((s.kol_vo-s.brak)*s.cena)/sum(time),0)::numeric(10,2) end from accounts_dep.smena s where s.data<:d_date5 and s.data>=:d_date6 and s.w_id=p.id) average_price,"),
    }, QStringLiteral(" and i_type=0"), QStringLiteral("group by p.id, p.s_caption, h.i_type")), 6, true);
    H_Tabel7777 = makeQuery(this, "H_Tabel7777", fatigueLines(7777), 6, true);
    H_Tabel7778 = makeQuery(this, "H_Tabel7778", fatigueLines(7778), 6, true);
    // Hours and pay are smena plus fatigue, each coalesced to 0 so a worker with only one source
    // still gets a total. There is no average_price column, and d_date7 and d_date8 bound the
    // fatigue hours, so eight dates are needed.
    H_Tabel_all = makeQuery(this, "H_Tabel_all", timesheetLines(QString(), {
        QStringLiteral("coalesce((select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.w_id=p.id),0)+"),
        QStringLiteral("coalesce((select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date7 and f.d_date>=:d_date8 and f.id_p=p.id),0) i_time,"),
        QStringLiteral("coalesce((select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s where s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id),0)+ "),
        QStringLiteral("coalesce((select sum(f.cnt*f.price)::numeric(10,2)from accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id),0) f_price,"),
    }, QString(), QStringLiteral("group by p.id, p.s_caption")), 8, true);

    // Footer totals over all workers of the month: price from smena, price7 and price8 from the
    // two fatigue kinds, all_price from both. They take only date parameters.
    price = makeQuery(this, "price", {QStringLiteral(
        "select sum((s.kol_vo-s.brak)*s.cena)::numeric(100,2) as price from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.cena>0 and s.kol_vo>0")}, 2, false);
    price7 = makeQuery(this, "price7", {QStringLiteral(
        "select sum(f.cnt*f.price)::numeric(100,2) as price from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.cnt>0 and f.price>0 and f.id_o=7777")}, 2, false);
    price8 = makeQuery(this, "price8", {QStringLiteral(
        "select sum(f.cnt*f.price)::numeric(100,2) as price from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.cnt>0 and f.price>0 and f.id_o=7778")}, 2, false);
    all_price = makeQuery(this, "all_price", {
        QStringLiteral("select("),
        QStringLiteral("((select sum((s.kol_vo-s.brak)*s.cena) from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.cena>0 and s.kol_vo>0)+"),
        QStringLiteral("(select sum(f.cnt*f.price) from accounts_dep.fatigue f where f.d_date<:d_date3 and f.d_date>=:d_date4 and f.cnt>0 and f.price>0))::numeric(20,2)) price"),
    }, 4, false);
    q_year = month::makeYearQuery(this);

    DataSource1 = widgets::named(new DataSource(this), "DataSource1");
    DBGrid = widgets::named(new ::DBGrid(this), "DBGrid");
    // Column order must match the Column enum (name 0, night 1, days 2 to 32, pay 33, hours 34,
    // pay per hour 35), because setView and styleDays address columns by index.
    QVector<GridColumn> columns = {{QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 208},
                                   // Wide enough for "ноч." in the fonts found here.
                                   {QStringLiteral("s_night"), QStringLiteral(" "), 36}};
    for (int d = 1; d <= 31; ++d)
        columns.append({QStringLiteral("d%1").arg(d), QString::number(d), 20, Qt::AlignCenter});
    columns.append({QStringLiteral("f_price"), QStringLiteral("Итого (р.)"), 66, Qt::AlignLeft | Qt::AlignVCenter, numbers::moneyText});
    columns.append({QStringLiteral("i_time"), QStringLiteral("Итого (ч.)"), 66, Qt::AlignCenter});
    columns.append({QStringLiteral("average_price"), QStringLiteral("Час (р.)"), 66, Qt::AlignCenter, numbers::moneyText});
    DBGrid->setGridColumns(columns);
    DBGrid->setDataSource(DataSource1);
    // Total columns are shaded and bold in every row. A day cell turns red only when its day is
    // among the weekends that styleDays set.
    DBGrid->setCellStyle([this](const Dataset &, int, const QString &field, int role) -> QVariant {
        if (field == QLatin1String("f_price") || field == QLatin1String("i_time") || field == QLatin1String("average_price")) {
            if (role == Qt::BackgroundRole)
                return TotalsBackground;
            if (role == Qt::FontRole) {
                QFont bold = font();
                bold.setBold(true);
                return bold;
            }
            return {};
        }
        if (role == Qt::ForegroundRole && m_redDays.contains(month::dayOf(field)))
            return QColor(Qt::red);
        return {};
    });
    // Days past the month's end are hidden here, so only weekends colour a title.
    DBGrid->setTitleStyle([this](int, const QString &field, int role) -> QVariant {
        return role == Qt::ForegroundRole ? month::dayTitleColour(month::dayOf(field), m_redDays, 31) : QVariant();
    });

    ComboBox1 = month::makeMonthList(this);
    cb_year = month::makeYearList(this, q_year);
    price8Text = totalLabel(this, "price8Text");
    price7Text = totalLabel(this, "price7Text");
    priceText = totalLabel(this, "priceText");
    all_priceText = totalLabel(this, "all_priceText");

    auto *footer = new QHBoxLayout;
    footer->addWidget(ComboBox1);
    footer->addWidget(cb_year);
    footer->addStretch(1);
    // Caption and value pairs in display order; the loop gives each caption its own bold label.
    const QList<QPair<QString, QLabel *>> totals = {{QStringLiteral("Ср. сдел.:"), price8Text},
                                                    {QStringLiteral("Хоз. работы:"), price7Text},
                                                    {QStringLiteral("Сделка:"), priceText},
                                                    {QStringLiteral("Итого:"), all_priceText}};
    for (const auto &[caption, value] : totals) {
        auto *label = new QLabel(caption, this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        footer->addWidget(label);
        footer->addWidget(value);
    }

    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Excel"));
    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Обновить"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("Перестроить"));
    // Minimum 1 because the rebuild reports days from 1. The bar stays hidden until a rebuild uses
    // it.
    PB = widgets::named(new QProgressBar(this), "PB");
    PB->setMinimum(1);
    PB->hide();
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Выход"));
    // With auto-default off, Enter does not press whichever of these buttons has focus.
    for (QPushButton *b : {Button2, Button5, Button3, Button1})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addWidget(Button5);
    buttons->addWidget(Button3);
    buttons->addWidget(PB, 1);
    buttons->addStretch(0);
    buttons->addWidget(Button1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid, 1);
    layout->addLayout(footer);
    layout->addLayout(buttons);
    resize(1110, 640);

    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, dialogs::handler(this, &TForm27::monthChanged));
    connect(cb_year, qOverload<int>(&QComboBox::activated), this, dialogs::handler(this, &TForm27::monthChanged));
    connect(Button5, &QPushButton::clicked, this, dialogs::handler(this, &TForm27::reload));
    connect(Button3, &QPushButton::clicked, this, dialogs::handler(this, &TForm27::rebuildMonth));
    connect(Button2, &QPushButton::clicked, this, dialogs::handler(this, &TForm27::exportToExcel));
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TForm27::~TForm27()
{
    // Only a window still registered as Form27 clears the global, so a newer instance stays
    // reachable.
    if (Form27 == this)
        Form27 = nullptr;
}

// Any value other than the three named views gets the piecework layout. The night column shows
// only in the two fatigue views, and pay per hour is hidden only in the general view, whose query
// has no average_price.
void TForm27::setView(View view)
{
    Tag = view;
    struct Layout
    {
        const char *caption;
        Dataset *dataset;
        bool night;
        bool hourPrice;
    };
    const Layout layout = view == HouseholdWorks     ? Layout{"Табель хоз. работы (27)", H_Tabel7777, true, true}
                          : view == AveragePiecework ? Layout{"Табель ср. сдельная (27)", H_Tabel7778, true, true}
                          : view == General          ? Layout{"Общий табель (27)", H_Tabel_all, false, false}
                                                     : Layout{"Табель сделка (27)", H_Tabel0, false, true};
    setWindowTitle(QString::fromUtf8(layout.caption));
    m_current = layout.dataset;
    DBGrid->setColumnVisible(NightColumn, layout.night);
    DBGrid->setColumnVisible(HourPriceColumn, layout.hourPrice);
    DBGrid->setGridColumnWidth(NameColumn, nameWidth());
}

// Base width of the name column before styleDays adds the room of hidden days. Views that hide the
// night or hour-price column get a wider base.
int TForm27::nameWidth() const
{
    switch (Tag) {
    case Piecework: return 238;
    case General: return 304;
    default: return 208;
    }
}

void TForm27::showMonth(View view, int month, int year)
{
    setView(view);
    // Index 0 is January, so month m maps to index m - 1.
    ComboBox1->setCurrentIndex(month - 1);
    // A year without rows yet (January) must still be offered.
    month::offerYears(q_year, cb_year, year);
    monthChanged();
}

// After the modal run the grid gets back the constructor's name width and columns, and the queries
// are closed, so the next view starts from a known layout.
void TForm27::openView(View view)
{
    const QDate today = QDate::currentDate();
    showMonth(view, today.month(), today.year());
    dialogs::exec(this);
    DBGrid->setGridColumnWidth(NameColumn, 208);
    DBGrid->setColumnVisible(NightColumn, true);
    DBGrid->setColumnVisible(HourPriceColumn, true);
    m_current->close();
    q_year->close();
}

void TForm27::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Binding here rather than in showMonth means a view prepared without being shown never drives
    // the grid.
    DataSource1->setDataSet(m_current);
}

void TForm27::done(int result)
{
    // The Excel button is handed to the export's progress while rows are written. Its caption is
    // reset on every close.
    Button2->setText(QStringLiteral("Excel"));
    QDialog::done(result);
}

void TForm27::monthChanged()
{
    // The dataset is closed before new parameters are set, then reopened. The general view fills
    // eight date parameters, the others six, matching their SQL.
    m_current->close();
    const int month = ComboBox1->currentIndex() + 1;
    const int year = int(cb_year->key());
    m_current->setParam(QStringLiteral("i_month"), month);
    m_current->setParam(QStringLiteral("i_year"), year);
    month::setPeriod(m_current, QStringLiteral("d_date"), m_current == H_Tabel_all ? 8 : 6, month, year);
    m_current->open();

    // Each footer total is reopened on the same month; all_price takes four dates, the others two.
    const QList<QPair<Dataset *, QLabel *>> totals = {
        {all_price, all_priceText}, {price, priceText}, {price7, price7Text}, {price8, price8Text}};
    for (const auto &[query, label] : totals) {
        query->close();
        month::setPeriod(query, QStringLiteral("d_date"), query == all_price ? 4 : 2, month, year);
        query->open();
        label->setText(query->asString(QStringLiteral("price")));
    }
    styleDays(month, year);
}

void TForm27::styleDays(int month, int year)
{
    // An invalid date falls back to 31 days, so no day column is hidden.
    const QDate first(year, month, 1);
    const int days = first.isValid() ? first.daysInMonth() : 31;
    m_redDays = month::weekendDays(month, year);
    // For example, February 2023 has 28 days, so d29 to d31 (columns 30 to 32) are hidden and the
    // piecework name column becomes 238 + 60 = 298.
    for (int d = 1; d <= 31; ++d)
        DBGrid->setColumnVisible(FirstDayColumn + d - 1, d <= days);
    // The name column takes the room of the hidden days, counted afresh at
    // every change of month, so it never creeps wider.
    DBGrid->setGridColumnWidth(NameColumn, nameWidth() + 20 * (31 - days));
    // Makes the grid ask the cell style again with the new weekend set.
    DBGrid->datasetModel()->restyle();
}

void TForm27::reload()
{
    // Reopens the view's dataset on its unchanged parameters, picking up changes made elsewhere.
    m_current->close();
    m_current->open();
}

void TForm27::rebuildMonth()
{
    // A rebuild needs a chosen year; without one the user is told and nothing changes.
    if (cb_year->currentIndex() < 0) {
        dialogs::error(QStringLiteral("Год не выбран: выберите год в списке и повторите «Перестроить»."), this);
        return;
    }
    const int month = ComboBox1->currentIndex() + 1;
    const int year = int(cb_year->key());
    // The view's dataset stays closed during the rebuild. Every view rebuilds the fatigue kind,
    // and monthChanged is passed as the callback that reopens the view and totals.
    m_current->close();
    month::rebuildShowingProgress(PB, rebuild::Kind::Fatigue, month, year, [this] { monthChanged(); }, this);
}

QString TForm27::monthTitle() const { return ComboBox1->currentText() + QLatin1Char(' ') + cb_year->currentText(); }

void TForm27::exportToExcel()
{
    // Remembered so the grid's position comes back after the export walks every row.
    Dataset *data = m_current;
    const int number = data->recNo();
    // The window stays responsive while rows are written; only the export's
    // own buttons wait.
    const widgets::Busy busy({Button2, Button3, Button5, Button1, ComboBox1, cb_year}, DBGrid);
    // A result of -1 means no workbook, so nothing is written.
    ExcelWriter &excel = sharedExcelWriter();
    if (excel.OpenWorkbook(widgets::exportName(windowTitle(), ComboBox1->currentIndex() + 1, int(cb_year->key()))) == -1)
        return;
    {
        // The sheet is filled hidden and shown at the end. The block ends the progress before the
        // record position is restored.
        excel.SetVisible(false);
        widgets::ExportProgress progress(Button2, data->recordCount());
        data->first();
        // Row 1 holds the title, row 2 the headings, and each row from 3 one worker. Day d goes to
        // column 2 + d (day 1 to column 3), leaving column 2 for the night flag and columns 34 to
        // 36 for the totals.
        excel.WriteCell(1, 1, 1, monthTitle(), true, true, true);
        excel.WriteCell(1, 1, 2, QStringLiteral("Фамилия И.О."), true, true, true);
        for (int d = 1; d <= 31; ++d)
            excel.WriteCell(1, 2 + d, 2, QString::number(d), false, true, true);
        excel.WriteCell(1, 34, 2, QStringLiteral("Итого (ч.)"), true, true, true);
        excel.WriteCell(1, 35, 2, QStringLiteral("Итого (р.)"), true, true, true);
        // The general view has no pay per hour, so its heading and cells are left out.
        if (Tag != General)
            excel.WriteCell(1, 36, 2, QStringLiteral("Час (р.)"), true, true, true);
        const bool night = Tag == HouseholdWorks || Tag == AveragePiecework;
        int written = 0;
        // Each pass writes one dataset row at sheet row row, then advances both; the progress gets
        // the count written so far.
        for (int row = 3; !data->eof(); data->next(), ++row) {
            excel.WriteCell(1, 1, row, data->asString(QStringLiteral("fio")), true, true, false);
            if (night)
                excel.WriteCell(1, 2, row, data->asString(QStringLiteral("s_night")), true, true, false);
            for (int d = 1; d <= 31; ++d)
                excel.WriteCell(1, 2 + d, row, data->asString(QStringLiteral("d%1").arg(d)), false, true, false);
            excel.WriteCell(1, 34, row, data->asString(QStringLiteral("i_time")), false, true, false);
            excel.WriteCell(1, 35, row, data->asString(QStringLiteral("f_price")), false, true, false);
            if (Tag != General)
                excel.WriteCell(1, 36, row, data->asString(QStringLiteral("average_price")), false, true, false);
            progress.wrote(++written);
        }
        excel.SetVisible(true);
    }
    data->setRecNo(number);
}
