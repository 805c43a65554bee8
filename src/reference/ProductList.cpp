// The products list and product picker (TForm3).
#include "ProductList.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/Schema.h"
#include "data/SqlFormat.h"
#include "data/Transaction.h"
#include "journal/RecordStore.h"
#include "data/DataModule.h"
#include "reference/ProductCard.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"
#include "widgets/LookupCombo.h"
#include "widgets/NumberEdits.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Global handle to the products list, set by the constructor and cleared by the destructor only
// while it still points here.
TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Изделия (3)"));
    Form3 = this;

    // Two counting queries used by deleteProduct(): ii_oper counts the product's price rows in
    // oper, and Izdel_Smena counts its smena records from a given day on.
    ii_oper = new Dataset(DataModule6->ADO_DB, this);
    ii_oper->setObjectName(QStringLiteral("ii_oper"));
    ii_oper->setSql(QStringLiteral("select count(*) as cnt from accounts_dep.oper o where o.i_id =:id_ii"));
    ii_oper->declareParam(QStringLiteral("id_ii"), ParamList::Type::Integer);
    Izdel_Smena = new Dataset(DataModule6->ADO_DB, this);
    Izdel_Smena->setObjectName(QStringLiteral("Izdel_Smena"));
    Izdel_Smena->setSql(QStringLiteral("select count(*) as cnt from accounts_dep.smena s where s.i_id =:id_ii and s.\"data\">=:dt"));
    Izdel_Smena->declareParam(QStringLiteral("id_ii"), ParamList::Type::Integer);
    Izdel_Smena->declareParam(QStringLiteral("dt"), ParamList::Type::DateTime);

    // Izdel backs the grid: marka, the group name and massa, the last shown under the heading
    // "Коробки".
    DBGrid1 = makeGrid(DataModule6->Izdel, {{QStringLiteral("marka"), QStringLiteral("Марка изделия"), 260},
                             {QStringLiteral("nom"), QStringLiteral("Номенклатурная группа"), 220, Qt::AlignLeft | Qt::AlignVCenter, {}, true},
                             {QStringLiteral("massa"), QStringLiteral("Коробки"), 80}});

    Edit1 = makeSearchField(QStringLiteral("Поиск"));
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
    resize(680, 500);

    // Typing in the search field looks up by marka on Izdel, which is fetched fresh each time
    // through the lambda.
    setSearch(Edit1, [] { return DataModule6->Izdel; }, QStringLiteral("marka"), SearchKeys::AllButUpDown);

    wireButtons(this, DBGrid1, Button1, &TForm3::addProduct, Button2, &TForm3::takeRow, Button3,
                &TForm3::deleteProduct, Button4);
}

TForm3::~TForm3()
{
    if (Form3 == this)
        Form3 = nullptr;
}

QString TForm3::recordsSinceText(const QDate &today)
{
    // January is mapped to 13 so that subtracting one gives 12. For example, March gives
    // "01.2.2000" and January gives "01.12.2000". The year is always 2000 whatever today's year
    // is.
    const int month = today.month() == 1 ? 13 : today.month();
    return QStringLiteral("01.%1.2000").arg(month - 1);
}

void TForm3::manage()
{
    // Izdel stays open only for the modal run and is closed again once the list is dismissed.
    Tag = Manage;
    DataModule6->Izdel->open();
    prepareManagement(Button2, {Button1, Button3});
    dialogs::exec(this);
    DataModule6->Izdel->close();
}

std::optional<TForm3::Pick> TForm3::choose()
{
    // m_pick is reset first, so a cancelled pick can never hand back the previous product.
    // runPicker returning false gives nullopt.
    m_pick = Pick();
    if (!runPicker(Picker, DataModule6->Izdel, Button2, {Button1, Button3}, true))
        return std::nullopt;
    return m_pick;
}

void TForm3::addProduct()
{
    Dataset *izdel = DataModule6->Izdel;
    // The row position is saved so the list can return to it after the card closes.
    const int number = izdel->recNo();
    // Form7 is shared between adding and changing, so the name and figure are cleared to start a
    // new product blank.
    Form7->Edit1->clear();
    Form7->Edit2->clear();
    Form7->setWindowTitle(QStringLiteral("Заведение нового изделия (7)"));
    Form7->Tag = TForm7::Add;
    Form7->openGroups();
    dialogs::exec(Form7);
    Form7->closeGroups();
    returnToRow(izdel, number);
}

void TForm3::takeRow()
{
    Dataset *izdel = DataModule6->Izdel;
    // With an empty list, or an id for which ids::isFatigueReserved holds, the row can be neither
    // changed nor picked.
    if (izdel->isEmpty() || ids::isFatigueReserved(izdel->asInt(QStringLiteral("id"))))
        return;
    const int number = izdel->recNo();
    if (Tag == Manage) {
        Form7->setWindowTitle(QStringLiteral("Изменение данных изделия (7)"));
        Form7->Tag = TForm7::Change;
        Form7->Edit1->setText(izdel->asString(QStringLiteral("marka")).trimmed());
        Form7->Edit2->setText(sql::decimalPoint(izdel->asString(QStringLiteral("massa")).trimmed()));
        Form7->openGroups();
        // The group key is set only after openGroups(), once the lookup has rows to match it
        // against.
        Form7->cb_item->setKeyValue(izdel->value(QStringLiteral("id_class_item")));
        dialogs::exec(Form7);
    } else {
        // Picker mode fills m_pick and marks picked; accept() then ends the modal run, and
        // choose() returns this pick.
        m_pick = {int(izdel->asInt(QStringLiteral("id"))), izdel->asString(QStringLiteral("marka")).trimmed()};
        picked = 1;
        accept();
    }
    Form7->closeGroups();
    returnToRow(izdel, number);
}

void TForm3::deleteProduct()
{
    Dataset *izdel = DataModule6->Izdel;
    if (izdel->isEmpty())
        return;
    // Reserved ids are never deleted, just as takeRow() never edits them.
    const qint64 id = izdel->asInt(QStringLiteral("id"));
    if (ids::isFatigueReserved(id))
        return;
    const QString x = sql::integer(id);

    // Each counter is closed, given the product id and reopened, so the counts are re-run for this
    // product.
    Izdel_Smena->close();
    Izdel_Smena->setParam(QStringLiteral("id_ii"), id);
    // The start day is passed as text from recordsSinceText(), for example "01.2.2000" in March.
    Izdel_Smena->setParam(QStringLiteral("dt"), recordsSinceText(QDate::currentDate()));
    Izdel_Smena->open();
    ii_oper->close();
    ii_oper->setParam(QStringLiteral("id_ii"), id);
    ii_oper->open();

    // The price warning is shown only when price rows exist; declining it keeps the prices.
    const bool deletePrices = ii_oper->asInt(QStringLiteral("cnt")) > 0
                              && dialogs::confirmDelete(QStringLiteral("По изделию есть расценки они будут удалены!!!"), this);
    bool removeProduct = false;
    // The wording of the final confirmation depends on whether records exist; in both cases its
    // answer decides removeProduct.
    const bool hasRecords = Izdel_Smena->asInt(QStringLiteral("cnt")) > 0;
    if (hasRecords)
        removeProduct = dialogs::confirmDelete(QStringLiteral("По изделию есть операции в текущем, предыдущем месяцах и ранее, "
                                                              "они будут удалены. Удалить изделие? "),
                                               this);
    else
        removeProduct = dialogs::confirmDelete(QStringLiteral("Удалить изделие? "), this);

    // Records go before the prices they were paid at, and both before the
    // product: the database refuses to leave a record without its operation.
    // All of it is one transaction: a refused step (the product still has
    // prices) keeps the records and their hours too.
    db::transaction(*DataModule6->ADO_DB, [&] {
        // Records are removed only when the product removal itself was confirmed; records::remove
        // gets the whole DataModule6 as well as the statement.
        if (removeProduct && hasRecords)
            records::remove(*DataModule6, QStringLiteral("delete from accounts_dep.smena s where s.i_id =") + x);
        if (deletePrices)
            DataModule6->DelSmena->execute(QStringLiteral("delete from accounts_dep.oper o where o.i_id =") + x);
        if (removeProduct)
            DataModule6->DelSmena->execute(QStringLiteral("delete from cmn_gds_and_srv.gds_and_srv  where id=") + x);
    });
    // The counters are closed and Izdel is reopened, so the list reflects whatever the transaction
    // left.
    Izdel_Smena->close();
    ii_oper->close();
    izdel->close();
    izdel->open();
}
