// The nomenclature groups list and group picker (TForm26).
#include "GroupList.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/SqlFormat.h"
#include "data/DataModule.h"
#include "reference/GroupCard.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm26 *Form26 = nullptr;

namespace {
// One condition for both the picker's filter and its search, so a search never brings back groups
// that are out of use.
const QString InUse = QStringLiteral("b_excluded=0");
}

TForm26::TForm26(QWidget *parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Form26"));
    setWindowTitle(QStringLiteral("Номенклатура (26)"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form26 = this;

    item = new Dataset(DataModule6->ADO_DB, this);
    item->setObjectName(QStringLiteral("item"));
    // Level-2 rows of the classifier only; s_excl shows 'V' in the grid for groups marked out of
    // use.
    item->setSql(QStringLiteral("select *, case when b_excluded=1  then 'V' else '' end as s_excl from cmn_classifier.item "
                                "where id_level=2 order by s_caption"));
    item_gds = new Dataset(DataModule6->ADO_DB, this);
    item_gds->setObjectName(QStringLiteral("item_gds"));
    // Three counts for one group, used before a delete: goods of the group, fatigue lines naming
    // it, and shift records whose goods belong to it. Each subquery has its own parameter name, so
    // deleteGroup sets all three to the same id.
    item_gds->setSqlLines({
        QStringLiteral("select (select count(gds.*) cnt_gds from cmn_gds_and_srv.gds_and_srv gds where gds.id_class_item = :id_nom3),"),
        QStringLiteral("(select count(f.*) cnt_f from accounts_dep.fatigue f where f.id_nom = :id_nom1),"),
        QStringLiteral("(select count(s.*) cnt_s from accounts_dep.smena s,cmn_gds_and_srv.gds_and_srv gds where gds.id = s.i_id and gds.id_class_item = :id_nom2)"),
    });
    for (const char *name : {"id_nom1", "id_nom2", "id_nom3"})
        item_gds->declareParam(QLatin1String(name), ParamList::Type::Float);

    // Column 1 (s_excl) is the one that choose hides and restores.
    DBGrid1 = makeGrid(item, {{QStringLiteral("s_caption"), QStringLiteral("Наименование"), 407},
                             {QStringLiteral("s_excl"), QStringLiteral("Не используется"), 125, Qt::AlignCenter}});

    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Добавить"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("Изменить"));
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Удалить"));
    Edit1 = makeSearchField(QStringLiteral("Поиск"));
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("Выход"));
    // With auto-default off, no button becomes the default on focus, so Enter does not press
    // whichever button was focused last.
    for (QPushButton *b : {Button2, Button3, Button1, Button4})
        b->setAutoDefault(false);

    auto *bar = new QHBoxLayout;
    bar->addWidget(Button2);
    bar->addWidget(Button3);
    bar->addWidget(Button1);
    bar->addWidget(Edit1, 1);
    bar->addWidget(Button4);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bar);
    resize(585, 460);

    // In the picker, groups out of use stay out of the list while searching too.
    setSearch(Edit1, [this] { return item; }, QStringLiteral("s_caption"), SearchKeys::TypingOnly,
              [this] { return Tag == Picker ? InUse : QString(); });

    // The change button runs takeRow, which edits a group in manage mode and picks it in picker
    // mode.
    wireButtons(this, DBGrid1, Button2, &TForm26::addGroup, Button3, &TForm26::takeRow, Button1,
                &TForm26::deleteGroup, Button4);
}

TForm26::~TForm26()
{
    if (Form26 == this)
        Form26 = nullptr;
}

// Restores the managing look that choose leaves partly changed: the button text is still "Выбрать"
// until this sets it back. The list is open only while the window is shown.
void TForm26::manage()
{
    Tag = Manage;
    item->open();
    Button3->setText(QStringLiteral("Изменить"));
    Button1->show();
    Button2->show();
    dialogs::exec(this);
    item->close();
}

// Shows the list as a picker of groups in use: add, delete and the exclusion column are hidden,
// and the window is narrower. picked and m_pick are reset first, so closing without taking a row
// returns nullopt. Afterwards the filter, buttons, column and width are set back to the managing
// state.
std::optional<TForm26::Pick> TForm26::choose()
{
    Tag = Picker;
    Edit1->clear();
    item->setFilter(InUse);
    item->setFiltered(true);
    Button3->setText(QStringLiteral("Выбрать"));
    Button1->hide();
    Button2->hide();
    DBGrid1->setColumnVisible(1, false);
    resize(460, height());
    item->open();
    picked = 0;
    m_pick = Pick();
    dialogs::exec(this);
    Button1->show();
    Button2->show();
    Tag = Manage;
    Edit1->clear();
    item->close();
    DBGrid1->setColumnVisible(1, true);
    resize(585, height());
    item->setFiltered(false);
    Tag = Manage;
    if (picked != 1)
        return std::nullopt;
    return m_pick;
}

// The card's save reopens the list, so the remembered row number is restored afterwards.
void TForm26::addGroup()
{
    const int number = item->recNo();
    Form29->Edit1->clear();
    Form29->Tag = TForm29::Add;
    dialogs::exec(Form29);
    returnToRow(item, number);
}

// An empty list does nothing. In the picker the current row's id and caption become the result,
// and accept ends choose's modal run. Otherwise the card opens in Change mode with this row's
// caption and flag. Its save updates whatever row is current in item, so the cursor must not move
// before that.
void TForm26::takeRow()
{
    if (item->isEmpty())
        return;
    const int number = item->recNo();
    if (Tag == Picker) {
        m_pick = {item->asInt(QStringLiteral("id")), item->asString(QStringLiteral("s_caption"))};
        picked = 1;
        accept();
    } else {
        Form29->Tag = TForm29::Change;
        Form29->Edit1->setText(item->asString(QStringLiteral("s_caption")).trimmed());
        Form29->CheckBox1->setChecked(item->asInt(QStringLiteral("b_excluded")) != 0);
        dialogs::exec(Form29);
    }
    returnToRow(item, number);
}

// A group is deleted only when no goods, fatigue lines or shift records refer to it, and only
// after the user confirms. Goods are checked first, so a group with both goods and operations
// reports the goods.
void TForm26::deleteGroup()
{
    if (item->isEmpty())
        return;
    const qint64 id = item->asInt(QStringLiteral("id"));
    item_gds->close();
    for (const char *name : {"id_nom1", "id_nom2", "id_nom3"})
        item_gds->setParam(QLatin1String(name), id);
    item_gds->open();
    const qint64 goods = item_gds->asInt(QStringLiteral("cnt_gds"));
    const qint64 lines = item_gds->asInt(QStringLiteral("cnt_f"));
    const qint64 records = item_gds->asInt(QStringLiteral("cnt_s"));
    item_gds->close();
    if (goods > 0) {
        dialogs::message(QStringLiteral("В номенклатурной группе есть изделия."), QStringLiteral("Удаление"),
                         dialogs::Icon::Error, dialogs::Buttons::Ok, this);
        return;
    }
    if (lines > 0 || records > 0) {
        dialogs::message(QStringLiteral("В номенклатурной группе есть операции."), QStringLiteral("Удаление"),
                         dialogs::Icon::Error, dialogs::Buttons::Ok, this);
        return;
    }
    if (dialogs::confirmDeleteRow(QStringLiteral("Номенклатурная группа «%1»").arg(item->asString(QStringLiteral("s_caption")).trimmed()),
                                  this))
        DataModule6->DelSmena->execute(QStringLiteral("DELETE FROM cmn_classifier.item WHERE id=") + sql::integer(id));
    // The list is reopened even when the user declines. The row number is clamped to the new
    // count: deleting the fifth of five rows leaves four, so qMin(5, 4) returns to row 4.
    const int number = item->recNo();
    item->close();
    item->open();
    if (!item->isEmpty() && number > 0)
        returnToRow(item, qMin(number, item->recordCount()));
}
