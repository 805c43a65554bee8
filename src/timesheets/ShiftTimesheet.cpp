// The hours timesheet by shift (TForm19): its rebuild, printout and export.
#include "ShiftTimesheet.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/SqlFormat.h"
#include "reports/ExcelWriter.h"
#include "reports/TimesheetPrintLayout.h"
#include "timesheets/MonthChoice.h"
#include "timesheets/MonthRebuild.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

// Shows one month of the hours timesheet by shift, with one tab and grid per shift 1 to 3, each
// bound to its shift's dataset in the shared data module. monthChanged sets all three datasets to
// the chosen month and reopens them, then records the weekends and the month's length, which
// cellStyle and the title style read. Rebuild, print and export all take the month and year from
// the two lists. Print and export both use Form15's H_Tabel, opening it for the month and closing
// it on the way out.
TForm19 *Form19 = nullptr;

namespace {

// Background of a day cell with more than 8 hours.
const QColor MoneyGreen(192, 220, 192);
const QColor TotalsBackground(225, 228, 255);
constexpr int FirstYear = 2007;

// Any shift number other than 2 or 3 gets shift 1's dataset.
Dataset *shiftSheet(int shift)
{
    switch (shift) {
    case 2: return DataModule6->H_Tabel_2;
    case 3: return DataModule6->H_Tabel_3;
    default: return DataModule6->H_Tabel_1;
    }
}

} // namespace

TForm19::TForm19(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form19"));
    setWindowTitle(QStringLiteral("Табель по времени"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    Form19 = this;

    // One column set for all three grids: name, days 1 to 31, then the row total summ.
    QVector<GridColumn> columns = {{QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 208}};
    for (int d = 1; d <= 31; ++d)
        columns.append({QStringLiteral("d%1").arg(d), QString::number(d), 20, Qt::AlignCenter});
    columns.append({QStringLiteral("summ"), QStringLiteral("Итого"), 47, Qt::AlignCenter});

    PageControl1 = widgets::named(new QTabWidget(this), "PageControl1");
    DBGrid **grids[] = {&DBGrid1, &DBGrid2, &DBGrid3};
    for (int shift = 1; shift <= 3; ++shift) {
        auto *page = new QWidget(PageControl1);
        auto *grid = widgets::named(new DBGrid(page), QStringLiteral("DBGrid%1").arg(shift).toLatin1().constData());
        grid->setGridColumns(columns);
        auto *source = new DataSource(grid);
        source->setDataSet(shiftSheet(shift));
        grid->setDataSource(source);
        // Every grid styles its cells through cellStyle, passing its own dataset and row.
        grid->setCellStyle([this](const Dataset &data, int row, const QString &field, int role) {
            return cellStyle(data, row, field, role);
        });
        grid->setTitleStyle([this](int, const QString &field, int role) -> QVariant {
            // The month's real length is passed, because here the day columns past its end stay in
            // the grid.
            return role == Qt::ForegroundRole ? month::dayTitleColour(month::dayOf(field), m_redDays, m_days) : QVariant();
        });
        *grids[shift - 1] = grid;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(grid, 1);
        // Only the first shift's page carries the rebuild button, its progress bar and the Excel
        // button.
        if (shift == 1) {
            Button1 = widgets::makeButton(page, "Button1", QStringLiteral("Перестроить"));
            PB = widgets::named(new QProgressBar(page), "PB");
            PB->setMinimum(1);
            PB->hide();
            Button2 = widgets::makeButton(page, "Button2", QStringLiteral("Excel"));
            auto *bar = new QHBoxLayout;
            bar->addWidget(Button1);
            bar->addWidget(PB, 1);
            bar->addStretch(0);
            bar->addWidget(Button2);
            layout->addLayout(bar);
        }
        PageControl1->addTab(page, QStringLiteral("Смена №%1").arg(shift));
    }

    Button6 = widgets::makeButton(this, "Button6", QStringLiteral("Печать"));
    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Обновить"));
    ComboBox1 = month::makeMonthList(this);
    ComboBox2 = widgets::named(new QComboBox(this), "ComboBox2");
    // From 2007 to next year: a list that ends in the past cannot reach today.
    for (int y = FirstYear; y <= QDate::currentDate().year() + 1; ++y)
        ComboBox2->addItem(QString::number(y));
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("Выход"));
    // With auto-default off, Enter does not press the focused button.
    for (QPushButton *b : {Button1, Button2, Button6, Button5, Button4})
        b->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(widgets::buttonBar({Button6, Button5, ComboBox1, ComboBox2}, {Button4}));
    resize(1010, 620);

    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, dialogs::handler(this, &TForm19::monthChanged));
    connect(ComboBox2, qOverload<int>(&QComboBox::activated), this, dialogs::handler(this, &TForm19::monthChanged));
    connect(Button5, &QPushButton::clicked, this, dialogs::handler(this, &TForm19::reload));
    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm19::rebuildMonth));
    connect(Button6, &QPushButton::clicked, this, dialogs::handler(this, &TForm19::print));
    connect(Button2, &QPushButton::clicked, this, dialogs::handler(this, &TForm19::exportToExcel));
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

TForm19::~TForm19()
{
    // Only a window still registered as Form19 clears the global.
    if (Form19 == this)
        Form19 = nullptr;
}

int TForm19::chosenMonth() const { return ComboBox1->currentIndex() + 1; }
int TForm19::chosenYear() const { return ComboBox2->currentText().toInt(); }

void TForm19::openFor(const QDate &date)
{
    showMonth(date);
    dialogs::exec(this);
    // Shows the month modally, then closes the three shift datasets.
    for (int shift = 1; shift <= 3; ++shift)
        shiftSheet(shift)->close();
}

void TForm19::showMonth(const QDate &date)
{
    ComboBox1->setCurrentIndex(date.month() - 1);
    int index = ComboBox2->findText(QString::number(date.year()));
    if (index < 0) {
        // A year outside the list joins it in its place.
        ComboBox2->addItem(QString::number(date.year()));
        QStringList years;
        for (int i = 0; i < ComboBox2->count(); ++i)
            years.append(ComboBox2->itemText(i));
        // Sorting as text puts four-digit years in number order, so 2005 added to a list starting
        // at 2007 goes first. The index is then looked up again in the rebuilt list.
        std::sort(years.begin(), years.end());
        ComboBox2->clear();
        ComboBox2->addItems(years);
        index = ComboBox2->findText(QString::number(date.year()));
    }
    ComboBox2->setCurrentIndex(index);
    monthChanged();
}

void TForm19::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every showing starts with the plain Excel caption.
    Button2->setText(QStringLiteral("Excel"));
}

void TForm19::monthChanged()
{
    const int m = chosenMonth();
    const int y = chosenYear();
    // Each shift dataset is given the month, year, the month's first day and the next month's
    // first day, then reopened.
    for (int shift = 1; shift <= 3; ++shift) {
        Dataset *sheet = shiftSheet(shift);
        sheet->close();
        sheet->setParam(QStringLiteral("mnth"), m);
        sheet->setParam(QStringLiteral("yea"), y);
        sheet->setParam(QStringLiteral("date1"), sql::monthStart(m, y));
        sheet->setParam(QStringLiteral("date2"), sql::nextMonthStart(m, y));
        sheet->open();
    }
    m_redDays = month::weekendDays(m, y);
    const QDate first(y, m, 1);
    // An invalid date falls back to 31, so no cell counts as past the month's end.
    m_days = first.isValid() ? first.daysInMonth() : 31;
    for (DBGrid *grid : {DBGrid1, DBGrid2, DBGrid3})
        grid->datasetModel()->restyle();
}

// A null day counts as 0 hours. Text colour checks days past the month's end first (base colour,
// so the text fades out), then weekends (red), then empty days (grey). 8 hours is bold only, 10 is
// bold on green.
QVariant TForm19::cellStyle(const Dataset &data, int row, const QString &field, int role) const
{
    if (field == QLatin1String("summ")) {
        if (role == Qt::BackgroundRole)
            return TotalsBackground;
        if (role == Qt::FontRole) {
            QFont bold = font();
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    const int day = month::dayOf(field);
    // Not a day field, such as fio: no style.
    if (day == 0)
        return {};
    const QVariant value = data.valueAt(row, data.fieldIndex(field));
    const qint64 hours = value.isNull() ? 0 : value.toLongLong();
    const bool red = m_redDays.contains(day);
    const bool pastMonth = day > m_days;
    switch (role) {
    case Qt::ForegroundRole:
        if (pastMonth)
            return palette().color(QPalette::Base);
        if (red)
            return QColor(Qt::red);
        if (hours == 0)
            return QColor(192, 192, 192);
        return {};
    case Qt::FontRole:
        if (hours >= 8) {
            QFont bold = font();
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::BackgroundRole:
        return hours > 8 ? QVariant(MoneyGreen) : QVariant();
    default:
        return {};
    }
}

void TForm19::reload()
{
    // All three are closed before any reopens, each keeping its parameters.
    for (int shift = 1; shift <= 3; ++shift)
        shiftSheet(shift)->close();
    for (int shift = 1; shift <= 3; ++shift)
        shiftSheet(shift)->open();
}

void TForm19::rebuildMonth()
{
    const int m = chosenMonth();
    const int y = chosenYear();
    // Closed while the Shift kind is rebuilt; monthChanged is the callback that reopens them.
    for (int shift = 1; shift <= 3; ++shift)
        shiftSheet(shift)->close();
    month::rebuildShowingProgress(PB, rebuild::Kind::Shift, m, y, [this] { monthChanged(); }, this);
}

void TForm19::print()
{
    Form15->openMonth(chosenMonth(), chosenYear());
    // The guard closes Form15's dataset on any exit, including an exception from the preview.
    const auto close = qScopeGuard([] { Form15->H_Tabel->close(); });
    Form15->QRLabel33 = ComboBox1->currentText() + QLatin1Char(' ') + ComboBox2->currentText() + QStringLiteral(" г.");
    Form15->preview(this);
    // Back in this window after the preview: the export's count is over.
    Button2->setText(QStringLiteral("Excel"));
}

void TForm19::exportToExcel()
{
    // Exports Form15's month dataset rather than the grids; its fields sd1 to sd31 hold the days.
    Form15->openMonth(chosenMonth(), chosenYear());
    Dataset *data = Form15->H_Tabel;
    const auto close = qScopeGuard([data] { data->close(); });
    ExcelWriter &excel = sharedExcelWriter();
    // On -1 nothing is written, and the guard still closes the dataset.
    if (excel.OpenWorkbook(widgets::exportName(windowTitle(), chosenMonth(), chosenYear())) == -1)
        return;
    excel.SetVisible(false);
    widgets::ExportProgress progress(Button2, data->recordCount());
    // Created after the progress, so it is undone first when the method returns.
    const widgets::Busy busy({Button1, Button2, Button5, Button6, Button4, ComboBox1, ComboBox2}, nullptr);
    data->first();
    excel.WriteCell(1, 1, 1, ComboBox1->currentText() + QLatin1Char(' ') + ComboBox2->currentText(), true, true, true);
    excel.WriteCell(1, 1, 2, QStringLiteral("Фамилия И.О."), true, true, true);
    for (int d = 1; d <= 31; ++d)
        excel.WriteCell(1, 1 + d, 2, QString::number(d), false, true, true);
    excel.WriteCell(1, 33, 2, QStringLiteral("Итого"), true, true, true);
    int row = 3;
    for (; !data->eof(); data->next(), ++row) {
        excel.WriteCell(1, 1, row, data->asString(QStringLiteral("fio")), true, true, false);
        // The total is summed here from the day fields as whole numbers.
        qint64 sum = 0;
        for (int d = 1; d <= 31; ++d) {
            const QString field = QStringLiteral("sd%1").arg(d);
            excel.WriteCell(1, 1 + d, row, data->asString(field), false, true, false);
            sum += data->asInt(field);
        }
        excel.WriteCell(1, 33, row, QString::number(sum), false, true, false);
        // Rows start at 3, so row - 2 is the count written so far.
        progress.wrote(row - 2);
    }
    excel.SetVisible(true);
}
