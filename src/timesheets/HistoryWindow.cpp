// "История изменений": who changed which record or line, when, and how.
#include "HistoryWindow.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "reports/ExcelWriter.h"
#include "timesheets/ChangeHistory.h"
#include "timesheets/MonthChoice.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/LookupCombo.h"
#include "widgets/Widgets.h"

#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The instance the rest of the program reaches; it is cleared in the destructor only while it is
// still this object.
HistoryWindow *FormHistory = nullptr;

HistoryWindow::HistoryWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormHistory"));
    setWindowTitle(QStringLiteral("История изменений"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    FormHistory = this;

    // Both datasets run on the reports connection and have the window as their parent.
    history = widgets::named(new Dataset(DataModule6->reportsConnection(), this), "history");
    workers = widgets::named(new Dataset(DataModule6->reportsConnection(), this), "workers");
    workers->setSql(QStringLiteral("select id, fio from accounts_dep.person order by fio"));
    // The grid reads history through m_source.
    m_source = new DataSource(this);
    m_source->setDataSet(history);
    DBGrid1 = widgets::named(new DBGrid(this), "DBGrid1");
    QVector<GridColumn> columns;
    // The grid columns come from history::Columns, so they follow the statement's column order.
    for (const history::Column &c : history::Columns)
        columns.append({QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width});
    DBGrid1->setGridColumns(columns);
    DBGrid1->setDataSource(m_source);

    // Choice holds the worker, month and year picker; it is hidden when the window shows a single
    // record.
    Choice = new QWidget(this);
    cb_worker = widgets::named(new LookupCombo(Choice), "cb_worker");
    cb_worker->setMinimumWidth(220);
    ComboBox1 = month::makeMonthList(Choice);
    SpinYear = widgets::named(new QSpinBox(Choice), "SpinYear");
    // The year can be chosen from 2000 to 2100.
    SpinYear->setRange(2000, 2100);
    Button1 = widgets::makeButton(Choice, "Button1", QStringLiteral("Показать"));
    auto *choice = new QHBoxLayout(Choice);
    choice->setContentsMargins(0, 0, 0, 0);
    choice->addWidget(new QLabel(QStringLiteral("Работник:"), Choice));
    choice->addWidget(cb_worker);
    choice->addWidget(ComboBox1);
    choice->addWidget(SpinYear);
    choice->addWidget(Button1);
    choice->addStretch(1);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Excel"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("Выход"));
    for (QPushButton *b : {Button1, Button2, Button3})
        b->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Choice);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(widgets::buttonBar({Button2}, {Button3}));
    resize(1200, 560);

    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &HistoryWindow::showChosen));
    connect(Button2, &QPushButton::clicked, this, dialogs::handler(this, &HistoryWindow::exportToExcel));
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
}

HistoryWindow::~HistoryWindow()
{
    if (FormHistory == this)
        FormHistory = nullptr;
}

// Every view goes through load: the dataset is closed, given the new statement, and opened again.
void HistoryWindow::load(const QString &statement)
{
    history->close();
    history->setSql(statement);
    history->open();
}

void HistoryWindow::openForRecord(int recordId, const QString &what)
{
    setWindowTitle(QStringLiteral("История изменений: ") + what);
    // The history of one record needs no picker; the title names the record through what.
    Choice->hide();
    load(history::ofRecord(recordId));
    dialogs::exec(this);
}

void HistoryWindow::openForWorkers(const QDate &date)
{
    setWindowTitle(QStringLiteral("История изменений"));
    Choice->show();
    // The worker list is read again each time the window opens, so newly added workers appear.
    // When no worker is selected, the first one is chosen.
    workers->close();
    workers->open();
    cb_worker->setLookup(workers, QStringLiteral("id"), QStringLiteral("fio"));
    if (cb_worker->currentIndex() < 0 && cb_worker->count() > 0)
        cb_worker->setCurrentIndex(0);
    // The month list index is the month number minus one, and the year spin box takes the year as
    // it is.
    ComboBox1->setCurrentIndex(date.month() - 1);
    SpinYear->setValue(date.year());
    // The chosen history is loaded before the modal run, so the window opens already filled.
    showChosen();
    dialogs::exec(this);
}

void HistoryWindow::showChosen()
{
    // With no worker selected, for example when the list is empty, an error is shown and the grid
    // keeps the rows it had.
    if (cb_worker->currentIndex() < 0) {
        dialogs::error(QStringLiteral("Работник не выбран: выберите его в списке и нажмите «Показать»."), this);
        return;
    }
    load(history::ofWorker(cb_worker->key(), ComboBox1->currentIndex() + 1, SpinYear->value()));
}

void HistoryWindow::done(int result)
{
    // Both datasets are closed however the dialog is closed.
    history->close();
    workers->close();
    QDialog::done(result);
}

void HistoryWindow::exportToExcel()
{
    // The current record number is saved here and restored at the end, so the grid returns to its
    // row.
    const int number = history->recNo();
    const widgets::Busy busy({Button1, Button2, Button3}, DBGrid1);
    ExcelWriter &excel = sharedExcelWriter();
    // If OpenWorkbook returns -1, the export ends with nothing written.
    if (excel.OpenWorkbook(widgets::exportName(windowTitle())) == -1)
        return;
    excel.SetVisible(false);
    {
        // The progress object lives in an inner block, so it ends before the workbook is shown and
        // the label is reset. It is given the number of records to count against.
        widgets::ExportProgress progress(Button2, history->recordCount());
        excel.WriteCell(1, 1, 1, windowTitle(), true, true, true);
        int column = 1;
        for (const history::Column &c : history::Columns)
            excel.WriteCell(1, column++, 2, QString::fromUtf8(c.title), true, true, true);
        int row = 3;
        // Row 1 holds the window title, row 2 the column titles, and records start at row 3; every
        // field is written as its string value.
        for (history->first(); !history->eof(); history->next(), ++row) {
            column = 1;
            for (const history::Column &c : history::Columns)
                excel.WriteCell(1, column++, row, history->asString(QString::fromLatin1(c.field)), true, true, false);
            // row minus 2 is the number of records written so far.
            progress.wrote(row - 2);
        }
    }
    excel.SetVisible(true);
    // The label of Button2, the button the progress was tied to, is set back to "Excel".
    Button2->setText(QStringLiteral("Excel"));
    history->setRecNo(number);
}
