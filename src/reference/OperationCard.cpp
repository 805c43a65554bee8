// The operation card (TForm10).
#include "OperationCard.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/SqlFormat.h"
#include "data/DataModule.h"
#include "reference/ProductList.h"
#include "reference/OperationKindList.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Set to the newest card by the constructor, and cleared by the destructor only while it still
// points at that card; TForm4 reaches the card through it.
TForm10 *Form10 = nullptr;

TForm10::TForm10(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form10"));
    Form10 = this;

    norm_ins = new Command(DataModule6->ADO_DB, this);
    norm_ins->setObjectName(QStringLiteral("norm_ins"));
    // Only o_id and price are bound; norma and prize are written as 0, so the first norm row of a
    // new operation starts empty and is filled in later in the norm grid.
    norm_ins->setSql(QStringLiteral("insert into accounts_dep.norm (o_id, norma, price, prize) values (:o_id, 0, :price, 0)"));
    norm_ins->declareParam(QStringLiteral("o_id"), ParamList::Type::Integer);
    norm_ins->declareParam(QStringLiteral("price"), ParamList::Type::Float);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The product name comes only from the product picker or from TForm4 and is never typed, so
    // the text here and productId stay together.
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("..."));
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("..."));
    for (QPushButton *b : {Button3, Button4}) {
        b->setAutoDefault(false);
        b->setFixedWidth(28);
    }
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Index 0 is stored as naimen 0 and index 1 as naimen 1; TForm4 sets the index straight from a
    // row's stored NAIMEN.
    ComboBox1->addItems({QStringLiteral("Готовая продукция"), QStringLiteral("Заготовки")});
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Отмена"));

    auto *box = new QGroupBox(QStringLiteral("Цена операции"), this);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Марка изделия"), box), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Button3, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Операция"), box), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Button4, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Вид"), box), 2, 0);
    grid->addWidget(ComboBox1, 2, 1);
    auto *bar = widgets::buttonBar({Button1}, {Button2});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(bar);
    resize(460, 160);

    connect(Button3, &QPushButton::clicked, this, dialogs::handler(this, &TForm10::pickProduct));
    connect(Button4, &QPushButton::clicked, this, dialogs::handler(this, &TForm10::pickKind));
    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm10::save));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm10::~TForm10()
{
    if (Form10 == this)
        Form10 = nullptr;
}

void TForm10::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The product button takes the focus, since the product field itself takes none.
    Button3->setFocus();
}

void TForm10::pickProduct()
{
    const dialogs::FocusKeeper keep(this);
    // A cancelled pick leaves both the text and productId as they were.
    if (const auto pick = Form3->choose()) {
        Edit1->setText(pick->marka);
        productId = pick->id;
    }
}

void TForm10::pickKind()
{
    const dialogs::FocusKeeper keep(this);
    if (const auto pick = Form8->choose()) {
        // vid arrives trimmed from the kinds picker; kindId changes only on a successful pick.
        Edit2->setText(pick->vid);
        kindId = pick->id;
    }
}

void TForm10::save()
{
    // Any index other than 1 maps to 0: «Заготовки» (index 1) gives naimen 1, and «Готовая
    // продукция» (index 0) gives 0.
    const int n = ComboBox1->currentIndex() == 1 ? 1 : 0;
    // Both names must be present; each is set only together with its id, so a filled field also
    // means a chosen id.
    if (Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty()) {
        dialogs::error(QStringLiteral("Все поля должны быть заполнены!"), this);
        return;
    }
    const QString kind = sql::integer(kindId);
    const QString mark = sql::integer(n);
    const QString product = sql::integer(productId);
    const QString duplicate = QStringLiteral("Операция с такими параметрами уже заведена!");
    Dataset *oper = DataModule6->Oper;
    // Every Tag other than Add takes the change branch. That branch writes to the current row of
    // Oper, so that row must be the operation the card was filled from.
    if (Tag == Add) {
        // The card stays open when CountExists returns true for an operation with the same kind,
        // mark and product; the duplicate message is handed to it.
        if (DataModule6->CountExists(QStringLiteral("select count(ID) as cnt from accounts_dep.OPER where vid=") + kind
                                         + QStringLiteral(" and naimen=") + mark + QStringLiteral(" and i_id=") + product,
                                     duplicate))
            return;
        // The new operation's own price column starts at 0; the price list takes its paid price
        // from the norm rows.
        DataModule6->Oper_ins->execute(QStringLiteral("insert into accounts_dep.oper(vid, naimen, i_id, cena_new)values (")
                                       + kind + QStringLiteral(", ") + mark + QStringLiteral(", ") + product
                                       + QStringLiteral(", 0)"));
        // A new operation gets its first norm row at once, so it is listed and
        // can be priced in "Норматив".
        // The key this connection's insert just took, whatever others insert meanwhile.
        const qint64 id = DataModule6->lookUp(QStringLiteral("select currval('accounts_dep.oper_id_seq') as id"),
                                              QStringLiteral("id")).toLongLong();
        norm_ins->setParam(QStringLiteral("o_id"), id);
        norm_ins->setParam(QStringLiteral("price"), 0.0);
        norm_ins->execute();
    } else {
        const QString id = oper->asString(QStringLiteral("id"));
        // The id<> clause leaves out the operation being edited, so saving it unchanged is not
        // taken for a duplicate.
        if (DataModule6->CountExists(QStringLiteral("select count(*) as cnt from accounts_dep.OPER where vid=") + kind
                                         + QStringLiteral(" and naimen=") + mark + QStringLiteral(" and i_id=") + product
                                         + QStringLiteral(" and id<>") + id,
                                     duplicate))
            return;
        DataModule6->Oper_ed->execute(QStringLiteral("update accounts_dep.oper set vid=") + kind + QStringLiteral(", naimen=")
                                      + mark + QStringLiteral(",  i_id=") + product + QStringLiteral(" where id=") + id);
    }
    // Reopening Oper re-reads the price list, so the new or changed operation shows before the
    // card closes.
    oper->close();
    oper->open();
    accept();
}
