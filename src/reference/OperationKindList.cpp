// The operation kinds list and kind picker (TForm8).
#include "OperationKindList.h"

#include "data/Schema.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "reference/OperationKindCard.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Виды операций (8)"));
    setSizeGripEnabled(true);
    Form8 = this;

    // The grid shows Vid_oper, the same table TForm9 writes through, so a kind saved there appears
    // here after the card's reopen.
    DBGrid1 = makeGrid(DataModule6->Vid_oper, {{QStringLiteral("VID"), QStringLiteral("Операции"), 330}});

    Edit1 = makeSearchField(QStringLiteral("Поиск"));
    Edit1->hide();
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Добавить"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Изменить"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("Удалить"));
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("Выход"));

    auto *bar = widgets::buttonBar({Button1, Button2, Button3}, {Button4});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(Edit1);
    layout->addLayout(bar);
    resize(400, 460);

    // The search goes over the vid column of Vid_oper with TypingOnly keys, while the field itself
    // stays hidden.
    setSearch(Edit1, [] { return DataModule6->Vid_oper; }, QStringLiteral("vid"), SearchKeys::TypingOnly);

    wireButtons(this, DBGrid1, Button1, &TForm8::addKind, Button2, &TForm8::takeRow, Button3,
                &TForm8::deleteKind, Button4);
}

TForm8::~TForm8()
{
    if (Form8 == this)
        Form8 = nullptr;
}

void TForm8::manage()
{
    Tag = Manage;
    // The filter is switched off before opening, so management lists every kind even if a filter
    // was set earlier.
    DataModule6->Vid_oper->setFiltered(false);
    DataModule6->Vid_oper->open();
    prepareManagement(Button2, {Button1, Button3});
    dialogs::exec(this);
    DataModule6->Vid_oper->close();
}

std::optional<TForm8::Pick> TForm8::choose()
{
    // m_pick is reset first, so a pick from an earlier run is never returned.
    m_pick = Pick();
    // There is no value unless runPicker reports that a row was taken.
    if (!runPicker(Picker, DataModule6->Vid_oper, Button2, {Button1, Button3}, true))
        return std::nullopt;
    return m_pick;
}

void TForm8::addKind()
{
    Form9->Edit1->clear();
    Form9->setWindowTitle(QStringLiteral("Заведение нового вида операций"));
    // The card is emptied and set to Add, so its save inserts a new row.
    Form9->Tag = TForm9::Add;
    dialogs::exec(Form9);
}

void TForm8::takeRow()
{
    Table *kinds = DataModule6->Vid_oper;
    // Nothing happens on an empty list or on an id that ids::isFatigueReserved reports; such kinds
    // can't be changed, picked or deleted here.
    if (kinds->isEmpty() || ids::isFatigueReserved(kinds->asInt(QStringLiteral("id"))))
        return;
    // In management the row opens in the card for a rename. In picker mode its id and trimmed name
    // become the pick, and accept ends the picker.
    if (Tag == Manage) {
        Form9->setWindowTitle(QStringLiteral("Изменение данных вида операции"));
        Form9->Tag = TForm9::Change;
        Form9->Edit1->setText(kinds->asString(QStringLiteral("vid")).trimmed());
        dialogs::exec(Form9);
    } else {
        m_pick = {int(kinds->asInt(QStringLiteral("id"))), kinds->asString(QStringLiteral("vid")).trimmed()};
        picked = 1;
        accept();
    }
}

void TForm8::deleteKind()
{
    Table *kinds = DataModule6->Vid_oper;
    if (kinds->isEmpty() || ids::isFatigueReserved(kinds->asInt(QStringLiteral("id"))))
        return;
    if (!dialogs::confirmDelete(QStringLiteral("Удалить вид операции?"), this))
        return;
    // Reopening after the remove re-reads the list without the deleted kind.
    kinds->remove();
    kinds->close();
    kinds->open();
}
