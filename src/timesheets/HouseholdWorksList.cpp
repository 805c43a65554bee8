// The household works list (TForm25) and the average piecework price.
#include "HouseholdWorksList.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Numbers.h"
#include "data/DatasetModel.h"
#include "timesheets/FatigueLines.h"
#include "timesheets/HouseholdWorksCard.h"
#include "widgets/DBGrid.h"
#include "widgets/DatePicker.h"
#include "widgets/DayOffBox.h"
#include "widgets/Dialogs.h"
#include "widgets/ListWindow.h"
#include "widgets/Widgets.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only while it still points at this list.
// The card reads the date, i_smena and the holiday box through it.
TForm25 *Form25 = nullptr;

TForm25::TForm25(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form25"));
    setWindowTitle(QStringLiteral("Хоз. работы (25)"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form25 = this;

    fatigue = widgets::named(new Dataset(DataModule6->ADO_DB, this), "fatigue");
    fatigue->setSqlLines({
        QStringLiteral("select distinct vo.vid, p.fio, i.s_caption, (f.cnt*f.price) as summ,  f.*, case when f.i_holiday=0 then '' else '+' end as s_holiday, case when f.i_night=0 then '' else '+' end as s_night"),
        QStringLiteral("from accounts_dep.fatigue f, cmn_classifier.item i, accounts_dep.person p,accounts_dep.vid_oper vo, accounts_dep.oper o "),
        QStringLiteral("where f.id_nom =i.id and p.id=f.id_p and vo.id = f.id_o and o.i_id >=7777 and o.vid >=7777 and f.d_date = :d_date"),
        QStringLiteral("order by p.fio, f.id"),
    });
    // Filled from DTPcker1 by activate and dateChanged before each open.
    fatigue->declareParam(QStringLiteral("d_date"), ParamList::Type::DateTime);
    fatigue->setExactDecimals(true);

    DataSource1 = widgets::named(new DataSource(this), "DataSource1");
    DataSource1->setDataSet(fatigue);
    DBGrid1 = widgets::named(new DBGrid(this), "DBGrid1");
    // Price and sum are shown through numbers::moneyText; the other columns show the field as it
    // is.
    DBGrid1->setGridColumns({{QStringLiteral("fio"), QStringLiteral("ФИО"), 300},
                             {QStringLiteral("s_caption"), QStringLiteral("Номенклатура"), 267},
                             {QStringLiteral("vid"), QStringLiteral("Работа"), 156},
                             {QStringLiteral("price"), QStringLiteral("Цена"), 80, Qt::AlignLeft | Qt::AlignVCenter, numbers::moneyText},
                             {QStringLiteral("cnt"), QStringLiteral("Кол-во"), 64},
                             {QStringLiteral("summ"), QStringLiteral("Итого"), 80, Qt::AlignLeft | Qt::AlignVCenter, numbers::moneyText},
                             {QStringLiteral("s_holiday"), QStringLiteral("Вых."), 33, Qt::AlignCenter},
                             {QStringLiteral("s_night"), QStringLiteral("Ноч."), 33, Qt::AlignCenter}});
    DBGrid1->setDataSource(DataSource1);

    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Добавить"));
    Button6 = widgets::makeButton(this, "Button6", QStringLiteral("Изменить"));
    Button7 = widgets::makeButton(this, "Button7", QStringLiteral("Удалить"));
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Расчитать ср.сд."));
    DTPcker1 = widgets::named(new DatePicker(this), "DTPcker1");
    DTPcker1->setMinimumWidth(110);
    CBox1 = widgets::named(new DayOffBox(this), "CBox1");
    Button8 = widgets::makeButton(this, "Button8", QStringLiteral("Выход"));
    // No auto-default, so Enter in the date picker does not press "Добавить" or another button.
    for (QPushButton *b : {Button5, Button6, Button7, Button1, Button8})
        b->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(widgets::buttonBar({Button5, Button6, Button7, Button1, DTPcker1, CBox1}, {Button8}));
    resize(1080, 480);

    connect(DTPcker1, &DatePicker::dateAccepted, this, dialogs::handler(this, &TForm25::dateChanged));
    // Each action works on the date the list shows: a date still being typed
    // is applied first (the lines reloaded, "Выходной" set).
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, DTPcker1->onShownDate(this, &TForm25::changeLine));
    connect(Button5, &QPushButton::clicked, this, DTPcker1->onShownDate(this, &TForm25::addLine));
    connect(Button6, &QPushButton::clicked, this, DTPcker1->onShownDate(this, &TForm25::changeLine));
    connect(Button7, &QPushButton::clicked, this, DTPcker1->onShownDate(this, &TForm25::deleteLine));
    connect(Button1, &QPushButton::clicked, this, DTPcker1->onShownDate(this, &TForm25::priceAveragePiecework));
    connect(Button8, &QPushButton::clicked, this, &QDialog::reject);
}

TForm25::~TForm25()
{
    if (Form25 == this)
        Form25 = nullptr;
}

void TForm25::openOn(const QDate &date)
{
    // The date is set first because activate reads it back from the picker.
    DTPcker1->setDate(date);
    // A Saturday or a Sunday is a holiday as when the date is picked here, so a
    // line is not priced by the box as the last opening left it.
    CBox1->followDate(date);
    activate();
}

void TForm25::activate()
{
    // The query is closed before the new date is set and opened again, so the lines match the
    // date. The shift is reset to 1 here; dateChanged leaves it as it is.
    fatigue->close();
    fatigue->setParam(QStringLiteral("d_date"), DTPcker1->date());
    fatigue->open();
    i_smena = 1;
}

void TForm25::dateChanged()
{
    // The holiday box follows the newly accepted date before the lines are reloaded, so a card
    // opened next is priced for that date.
    CBox1->followDate(DTPcker1->date());
    fatigue->close();
    fatigue->setParam(QStringLiteral("d_date"), DTPcker1->date());
    fatigue->open();
}

void TForm25::reloadLines()
{
    // The position is kept as a row number, not as the line's id. After a delete, the cursor lands
    // on the line that moved into that place.
    const int number = fatigue->recNo();
    fatigue->close();
    fatigue->open();
    ListWindow::returnToRow(fatigue, number);
}

void TForm25::showCard()
{
    // The kinds with their prices as they are now; closed whatever happens.
    Form24->type_work->open();
    // The guard closes type_work even if the card throws, and the card's price fields then clear.
    const auto close = qScopeGuard([] { Form24->type_work->close(); });
    // The card's Tag, set by addLine or changeLine just before, chooses the setup. A change reads
    // the line from fatigue's current row.
    if (Form24->Tag == TForm24::Add)
        Form24->prepareAdd();
    else
        Form24->prepareChange(*fatigue);
    dialogs::exec(Form24);
}

void TForm25::addLine()
{
    // Tag is set before showCard because showCard reads it.
    Form24->Tag = TForm24::Add;
    showCard();
}

void TForm25::changeLine()
{
    // With no lines there is nothing to change, so nothing opens.
    if (fatigue->isEmpty())
        return;
    Form24->Tag = TForm24::Change;
    showCard();
}

void TForm25::deleteLine()
{
    if (fatigue->isEmpty())
        return;
    // The confirmation names the worker, the line's date as dd.MM.yyyy, the work, the item and the
    // hours, all trimmed except the hours.
    if (!dialogs::confirmDeleteRow(QStringLiteral("%1, %2: %3, %4, %5 ч.")
                                       .arg(fatigue->asString(QStringLiteral("fio")).trimmed(),
                                            fatigue->value(QStringLiteral("d_date")).toDate().toString(QStringLiteral("dd.MM.yyyy")),
                                            fatigue->asString(QStringLiteral("vid")).trimmed(),
                                            fatigue->asString(QStringLiteral("s_caption")).trimmed(),
                                            fatigue->asString(QStringLiteral("cnt"))),
                                   this))
        return;
    // The line and the hours it put in its timesheet cell go together.
    fatigue::remove(*DataModule6, fatigue->asInt(QStringLiteral("id")));
    // Reloaded so the deleted line disappears, with the cursor back on the same row number.
    reloadLines();
}

void TForm25::priceAveragePiecework()
{
    const QDate date = DTPcker1->date();
    // Only the month and year of the shown date are used, so every line of that month is priced,
    // not just this date's lines.
    fatigue::priceAveragePiecework(*DataModule6, date.month(), date.year());
    // Reloaded so the new prices and sums show.
    reloadLines();
}
