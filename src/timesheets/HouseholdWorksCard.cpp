// The household works / average piecework card (TForm24).
#include "HouseholdWorksCard.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Numbers.h"
#include "reference/GroupList.h"
#include "reference/WorkerList.h"
#include "timesheets/FatigueLines.h"
#include "timesheets/HouseholdWorksList.h"
#include "widgets/DatePicker.h"
#include "widgets/DayOffBox.h"
#include "widgets/Dialogs.h"
#include "widgets/LookupCombo.h"
#include "widgets/NumberEdits.h"
#include "widgets/Widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only while it still points at this card, so
// destroying an older card never clears a newer one. The list reaches the card through it, and the
// card reads the list's date, shift and holiday box through Form25.
TForm24 *Form24 = nullptr;

TForm24::TForm24(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form24"));
    setWindowTitle(QStringLiteral("Хоз. работы/среднесдельная (24)"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form24 = this;

    type_work = widgets::named(new Dataset(DataModule6->ADO_DB, this), "type_work");
    // Each row is a kind with its hourly norm price. The summ column is never read here: the card
    // works out the sum itself from priceToStore, so the night and holiday factors are counted.
    type_work->setSqlLines({QStringLiteral("select vo.id, vo.vid, n.price, (n.price*:cnt) as summ from accounts_dep.vid_oper vo,accounts_dep.norm n, accounts_dep.oper o "),
                            QStringLiteral("where n.o_id =o.id and o.vid=vo.id and (vo.id = 7777 or vo.id = 7778)")});
    // cnt is declared and set to 0 so the query can be opened before any hours are typed.
    type_work->declareParam(QStringLiteral("cnt"), ParamList::Type::Float);
    type_work->setParam(QStringLiteral("cnt"), 0);

    Edit1 = widgets::displayField(this, "Edit1");
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("..."));
    Edit2 = widgets::displayField(this, "Edit2");
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("..."));
    // The "..." pickers are not auto-default, so Enter in the card reaches Button1, the default
    // button, and saves.
    for (QPushButton *b : {Button3, Button4}) {
        b->setFixedWidth(28);
        b->setAutoDefault(false);
    }
    cb_type_work = widgets::named(new LookupCombo(this), "cb_type_work");
    cb_type_work->setLookup(type_work, QStringLiteral("id"), QStringLiteral("vid"));
    // Hours as digits, at most 4 characters. The card starts at "0", so its sum shows 0 until
    // hours are typed.
    Edit6 = widgets::named(new DigitEdit(this), "Edit6");
    Edit6->setText(QStringLiteral("0"));
    Edit6->setMaxLength(4);
    Edit6->setMaximumWidth(60);
    // Display only; showPrice fills both fields and clears them when no price can be worked out.
    DBEdit1 = widgets::displayField(this, "DBEdit1");
    DBEdit1->setEnabled(false);
    DBEdit1->setMaximumWidth(90);
    DBEdit2 = widgets::displayField(this, "DBEdit2");
    DBEdit2->setEnabled(false);
    DBEdit2->setMaximumWidth(90);
    CBox1 = widgets::named(new QCheckBox(QStringLiteral("Ночные"), this), "CBox1");
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button6 = widgets::makeButton(this, "Button6", QStringLiteral("Выход"));
    Button6->setAutoDefault(false);

    // Row 0 holds the worker, row 1 the group, row 2 the kind with hours, price and sum, and row 3
    // the night box.
    auto *box = new QGroupBox(QStringLiteral("Закрыто мастером"), this);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("ФИО"), box), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 5);
    grid->addWidget(Button3, 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("Номенклатура"), box), 1, 0);
    grid->addWidget(Edit2, 1, 1, 1, 5);
    grid->addWidget(Button4, 1, 6);
    grid->addWidget(cb_type_work, 2, 0, 1, 2);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(Edit6);
    numbers->addWidget(new QLabel(QStringLiteral("ч.    Цена"), box));
    numbers->addWidget(DBEdit1);
    numbers->addWidget(new QLabel(QStringLiteral("р.    Сумма"), box));
    numbers->addWidget(DBEdit2);
    numbers->addStretch(1);
    grid->addLayout(numbers, 2, 2, 1, 5);
    grid->addWidget(CBox1, 3, 0, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(widgets::buttonBar({Button1}, {Button6}));
    resize(560, 190);

    connect(Button3, &QPushButton::clicked, this, dialogs::handler(this, &TForm24::pickWorker));
    connect(Button4, &QPushButton::clicked, this, dialogs::handler(this, &TForm24::pickGroup));
    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm24::save));
    // Leaves without saving; the next prepareAdd or prepareChange drops any save key left from an
    // earlier try.
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
    // What the card shows is what a save stores: it follows the kind, the
    // hours and the night box.
    connect(cb_type_work, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { showPrice(); });
    connect(Edit6, &QLineEdit::textChanged, this, [this] { showPrice(); });
    connect(CBox1, &QCheckBox::toggled, this, [this] { showPrice(); });
}

TForm24::~TForm24()
{
    if (Form24 == this)
        Form24 = nullptr;
}

void TForm24::prepareAdd()
{
    // A fresh key, so this card's first save is not taken as a retry of an earlier one.
    m_saveKey = {};
    Tag = Add;
    Edit1->clear();
    Edit2->clear();
    Edit6->setText(QStringLiteral("0"));
    CBox1->setChecked(false);
    CBox1->setEnabled(true);
    // Zero ids make save refuse until both pickers have been used.
    workerId = 0;
    groupId = 0;
    lineId = 0;
    // The kinds are reloaded from type_work, which the list opens just before it calls this. The
    // card then starts on kind 7777.
    cb_type_work->reload();
    cb_type_work->setKeyValue(7777);
    showPrice();
}

void TForm24::prepareChange(const Dataset &line)
{
    // Fields come from the list's current fatigue row: fio, s_caption, cnt, id_nom, id_p, the line
    // id and the kind id_o.
    m_saveKey = {};
    Tag = Change;
    Edit1->setText(line.asString(QStringLiteral("fio")));
    Edit2->setText(line.asString(QStringLiteral("s_caption")));
    Edit6->setText(line.asString(QStringLiteral("cnt")));
    groupId = line.asInt(QStringLiteral("id_nom"));
    workerId = line.asInt(QStringLiteral("id_p"));
    lineId = line.asInt(QStringLiteral("id"));
    cb_type_work->reload();
    cb_type_work->setKeyValue(line.asInt(QStringLiteral("id_o")));
    // The night flag of an existing line stays as it was entered.
    CBox1->setChecked(line.asInt(QStringLiteral("i_night")) != 0);
    CBox1->setEnabled(false);
    showPrice();
}

double TForm24::priceToStore() const
{
    // Combines the price on type_work's current row with the list's "Выходной" box and this card's
    // "Ночные" box. It reads Form25, so it needs the list to exist.
    return fatigue::hourlyRate(type_work->asFloat(QStringLiteral("price")), Form25->CBox1->isChecked(),
                               CBox1->isChecked());
}

void TForm24::showPrice()
{
    // Clears both fields when no kind is chosen, when type_work is closed or when it has no price.
    // The list closes type_work once the card is shut, so this path runs then.
    if (cb_type_work->currentIndex() < 0 || !type_work->isActive() || type_work->isNull(QStringLiteral("price"))) {
        DBEdit1->clear();
        DBEdit2->clear();
        return;
    }
    const double price = priceToStore();
    DBEdit1->setText(numbers::displayText(price));
    // The sum is the price times the whole hours, rounded half-even to 2 places. For example, a
    // price of 150.25 with "8" gives 1202.00. Empty text counts as 0 hours.
    DBEdit2->setText(numbers::displayText(numbers::roundHalfEven(price * Edit6->text().toInt(), 2)));
}

void TForm24::pickWorker()
{
    // A cancelled choice leaves the worker as it was.
    if (const auto pick = Form5->choose(TForm5::FatigueWorker)) {
        Edit1->setText(pick->fio);
        workerId = pick->id;
    }
}

void TForm24::pickGroup()
{
    if (const auto pick = Form26->choose()) {
        groupId = pick->id;
        Edit2->setText(pick->caption);
    }
}

void TForm24::save()
{
    // Checks run in this order, and each stops the save with its own message: both ids picked,
    // hours a whole number, hours at least 1, and a price present.
    if (groupId == 0 || workerId == 0) {
        dialogs::error(QStringLiteral("Все поля должны быть заполнены!"), this);
        return;
    }
    bool number = false;
    // "8" gives 8. "8.5" or an empty field fails the conversion and gets the whole-number message.
    // "0" passes here but is refused below.
    const int hours = Edit6->text().trimmed().toInt(&number);
    if (!number) {
        dialogs::error(QStringLiteral("Укажите часы целым числом, например 8."), this);
        return;
    }
    if (hours < 1) {
        dialogs::error(QStringLiteral("Нужно завести количество!"), this);
        return;
    }
    if (cb_type_work->currentIndex() < 0 || type_work->isNull(QStringLiteral("price"))) {
        dialogs::error(QStringLiteral("У вида работ нет цены за час: заведите её в «Справочники» › «Цены» и повторите."), this);
        return;
    }
    TForm25 *list = Form25;
    fatigue::Line line;
    line.group = groupId;
    line.kind = int(cb_type_work->key());
    line.worker = workerId;
    // The line belongs to the date, shift and holiday flag the list shows; the list applies a date
    // still being typed before it opens the card.
    line.day = list->DTPcker1->date();
    line.shift = list->i_smena;
    line.hours = hours;
    line.holiday = list->CBox1->isChecked() ? 1 : 0;
    line.night = CBox1->isChecked() ? 1 : 0;
    // Stored as text from the same value DBEdit1 shows, so what the card showed is what is saved.
    line.price = numbers::generalText(priceToStore());

    if (Tag == Add) {
        fatigue::add(*DataModule6, line, m_saveKey);
    } else if (!fatigue::change(*DataModule6, lineId, line, m_saveKey)) {
        m_saveKey = {};
        list->reloadLines();
        dialogs::error(QStringLiteral("Строка уже удалена на другом рабочем месте: изменения не записаны. Список обновлён."), this);
        return;
    }
    // Settled: the next save is a save of its own.
    m_saveKey = {};
    // The list is reloaded before the card closes, so the new or changed line is already shown.
    list->reloadLines();
    accept();
}
