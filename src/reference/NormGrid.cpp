// The norm grid of one operation (TForm22).
#include "NormGrid.h"

#include "data/Dataset.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"
#include "widgets/ListWindow.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TForm22 *Form22 = nullptr;

namespace {
// "#0.00#": two decimals at least, a third when it is not 0.
QString priceText(const QVariant &value)
{
    QString text = Dataset::displayLocale().toString(value.toDouble(), 'f', 3);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}
} // namespace

TForm22::TForm22(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form22"));
    setWindowTitle(QStringLiteral("Норматив"));
    Form22 = this;

    norm = new Table(DataModule6->ADO_DB, this);
    norm->setObjectName(QStringLiteral("norm"));
    norm->setTableName(QStringLiteral("accounts_dep.norm"));
    norm->setOrderBy(QStringLiteral("norma"));
    auto *source = new DataSource(this);
    source->setDataSet(norm);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGridColumns({{QStringLiteral("norma"), QStringLiteral("Норматив"), 133},
                             {QStringLiteral("price"), QStringLiteral("Цена"), 105, Qt::AlignRight | Qt::AlignVCenter,
                              priceText},
                             {QStringLiteral("prize"), QStringLiteral("Премия, %"), 82}});
    DBGrid1->setDataSource(source);
    // A row typed into the blank last line belongs to this operation.
    DBGrid1->setEditable(true, true, [this](Table &t) { t.setValue(QStringLiteral("o_id"), m_operation); });
    // Leaving a column reads the norms again: the rows go back into norm
    // order and show what other workstations wrote meanwhile.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // Only a move of the user's: the reload itself moves the current cell too.
                if (m_reloading || !now.isValid() || !before.isValid())
                    return;
                QTimer::singleShot(0, this, [this] {
                    m_reloading = true;
                    dialogs::guarded([this] {
                        if (norm->isActive())
                            norm->refresh();
                    }, this);
                    m_reloading = false;
                });
            });
    connect(DBGrid1->datasetModel(), &DatasetModel::valueRefused, this,
            [this](const QString &text) { dialogs::showException(text, this); });

    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Сохранить"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Удалить"));
    Button2->setAutoDefault(false);

    auto *bar = widgets::buttonBar({Button1}, {Button2});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bar);
    resize(380, 260);

    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm22::save));
    connect(Button2, &QPushButton::clicked, this, dialogs::handler(this, &TForm22::deleteNorm));
}

TForm22::~TForm22()
{
    if (Form22 == this)
        Form22 = nullptr;
}

void TForm22::showFor(int operationId)
{
    m_operation = operationId;
    norm->close();
    norm->setFilter(QStringLiteral("o_id=") + QString::number(operationId));
    norm->setFiltered(true);
    norm->open();
    dialogs::exec(this);
}

void TForm22::deleteNorm()
{
    if (norm->recordCount() <= 1)
        return;
    norm->remove();
    norm->refresh();
}

void TForm22::reject()
{
    dialogs::guarded([this] { save(); }, this);
}

void TForm22::save()
{
    // Edited cells are stored as they are left; the price list shows the result.
    Dataset *oper = DataModule6->Oper;
    const int number = oper->recNo();
    oper->close();
    oper->open();
    ListWindow::returnToRow(oper, number);
    QDialog::accept();
}
