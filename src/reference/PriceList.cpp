// The price list of operations and the operation picker (TForm4).
#include "PriceList.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/Schema.h"
#include "data/SqlFormat.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"
#include "reference/PiecePrice.h"
#include "reference/OperationCard.h"
#include "reference/NormGrid.h"
#include "reports/ExcelWriter.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"
#include "widgets/DayOffBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Цены (4)"));
    Form4 = this;

    // Every operation, with the price it is paid at: the least norm price, or
    // the operation's own price column when it has no norms.
    XLS_Rep = new Dataset(DataModule6->ADO_DB, this);
    XLS_Rep->setObjectName(QStringLiteral("XLS_Rep"));
    // nmn names naimen: 0 reads as finished products and any other value as blanks. Rows come
    // ordered by mark, kind and naimen. Only the export reads this query; the grid shows Oper.
    XLS_Rep->setSqlLines({
        QStringLiteral("select izdel.MARKA, vid_oper.VID, oper.NAIMEN,(SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, "
                       "coalesce((select min(n.price) from accounts_dep.norm n where n.o_id=oper.id)::numeric, oper.CENA_new) as cena, oper.id, oper.i_id,"),
        QStringLiteral(" oper.VID as oper_vid from accounts_dep.OPER,accounts_dep.IZDEL,accounts_dep.VID_OPER where OPER.i_id=IZDEL.id "),
        QStringLiteral("and oper.vid=vid_oper.id order by izdel.marka, vid_oper.vid, oper.naimen"),
    });

    // The grid shows DataModule6->Oper, not XLS_Rep. The flag list pairs with the nine columns in
    // order and gives false to the three key columns id, i_id and oper_vid, which takeRow still
    // reads.
    DBGrid1 = makeGrid(DataModule6->Oper, {{QStringLiteral("MARKA"), QStringLiteral("Марка"), 300},
                             {QStringLiteral("s_caption"), QStringLiteral("Ном. гр. "), 300},
                             {QStringLiteral("VID"), QStringLiteral("Опреция"), 243},
                             {QStringLiteral("cena"), QStringLiteral("Цена (min)"), 74},
                             {QStringLiteral("nmn"), QStringLiteral("Вид"), 139},
                             {QStringLiteral("norma"), QStringLiteral("Нормы (шт.)"), 76},
                             {QStringLiteral("id"), QStringLiteral("id"), 40},
                             {QStringLiteral("i_id"), QStringLiteral("i_id"), 40},
                             {QStringLiteral("oper_vid"), QStringLiteral("oper_vid"), 40}},
                            {true, true, true, true, true, true, false, false, false});

    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Добавить"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Изменить"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("Удалить"));
    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Excel"));
    CheckBox1 = new QCheckBox(QStringLiteral("Цены"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    QFont bold = CheckBox1->font();
    bold.setBold(true);
    CheckBox1->setFont(bold);
    Edit1 = makeSearchField(QStringLiteral("Поиск по марке"));
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("Выход"));
    // These three buttons do not become the Enter button when focused, so Enter stays with
    // Добавить and does not delete, export or close.
    for (QPushButton *b : {Button3, Button5, Button4})
        b->setAutoDefault(false);

    auto *bar = new QHBoxLayout;
    bar->addWidget(Button1);
    bar->addWidget(Button2);
    bar->addWidget(Button3);
    bar->addWidget(Button5);
    bar->addWidget(CheckBox1);
    bar->addWidget(Edit1, 1);
    bar->addWidget(Button4);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bar);
    resize(1210, 560);

    setSearch(Edit1, [] { return DataModule6->Oper; }, QStringLiteral("marka"), SearchKeys::TypingOnly, {},
              SearchMatch::Anywhere);

    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm4::addOperation));
    connect(Button2, &QPushButton::clicked, this, dialogs::handler(this, &TForm4::takeRow));
    // A double click goes to doubleClick, which chooses between the norm grid and the card or
    // pick, by CheckBox1 and by mode.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, dialogs::handler(this, &TForm4::doubleClick));
    connect(Button3, &QPushButton::clicked, this, dialogs::handler(this, &TForm4::deleteOperation));
    connect(Button5, &QPushButton::clicked, this, dialogs::handler(this, &TForm4::exportPrices));
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
}

void TForm4::manage()
{
    Tag = Manage;
    // Oper is opened for the window's run and closed again once it ends.
    DataModule6->Oper->open();
    prepareManagement(Button2, {Button1, Button3});
    dialogs::exec(this);
    DataModule6->Oper->close();
}

std::optional<TForm4::Pick> TForm4::choose(int currentOperation)
{
    Dataset *oper = DataModule6->Oper;
    m_pick = Pick();
    // The callback places the cursor on the operation currentOperation names when it is found, and
    // on the first row otherwise; a value of 0 always lands on the first row.
    const bool taken = runPicker(Picker, oper, Button2, {Button1, Button3}, false, [&] {
        if (currentOperation == 0 || !oper->locate(QStringLiteral("id"), currentOperation))
            oper->first();
    });
    // The editor's part after the pick: the list shows every operation again.
    oper->setFiltered(false);
    if (!taken)
        return std::nullopt;
    return m_pick;
}

void TForm4::addOperation()
{
    // Both names are emptied, so TForm10::save refuses until both pickers have run, and each pick
    // sets its id too. productId and kindId left over from an earlier card therefore never reach
    // the insert.
    Form10->Edit1->clear();
    Form10->Edit2->clear();
    Form10->ComboBox1->setCurrentIndex(0);
    Form10->setWindowTitle(QStringLiteral("Заведение новой цены за операцию"));
    Form10->Tag = TForm10::Add;
    const dialogs::FocusKeeper keep(this);
    dialogs::exec(Form10);
}

void TForm4::doubleClick()
{
    // With Цены unchecked, or in picker mode, a double click acts as Изменить or as a pick; only
    // in management with Цены checked does it open the norm grid.
    if (!CheckBox1->isChecked() || Tag == Picker) {
        takeRow();
        return;
    }
    Dataset *oper = DataModule6->Oper;
    if (oper->isEmpty())
        return;
    const dialogs::FocusKeeper keep(this);
    // showFor filters norm to this id and runs the norm dialog; that dialog's save reopens Oper
    // and returns to the same row number.
    Form22->showFor(int(oper->asInt(QStringLiteral("id"))));
}

void TForm4::takeRow()
{
    Dataset *oper = DataModule6->Oper;
    // On an empty list, or on an id that ids::isFatigueReserved reports, nothing is changed,
    // picked or deleted.
    if (oper->isEmpty() || ids::isFatigueReserved(oper->asInt(QStringLiteral("id"))))
        return;
    // The card gets both names, the mark and both ids, so a save without new picks writes the
    // row's own product and kind back.
    if (Tag == Manage) {
        Form10->setWindowTitle(QStringLiteral("Изменение данных о цене за операцию"));
        Form10->Tag = TForm10::Change;
        Form10->Edit1->setText(oper->asString(QStringLiteral("MARKA")).trimmed());
        Form10->Edit2->setText(oper->asString(QStringLiteral("VID")).trimmed());
        Form10->ComboBox1->setCurrentIndex(int(oper->asInt(QStringLiteral("NAIMEN"))));
        Form10->productId = int(oper->asInt(QStringLiteral("i_id")));
        Form10->kindId = int(oper->asInt(QStringLiteral("oper_vid")));
        const dialogs::FocusKeeper keep(this);
        dialogs::exec(Form10);
        return;
    }

    // In picker mode the mark is read again from izdel by i_id, not from the grid row.
    const int itemId = int(oper->asInt(QStringLiteral("i_id")));
    const QString marka = DataModule6->lookUp(QStringLiteral("select marka from accounts_dep.izdel where id=")
                                                  + sql::integer(itemId),
                                              QStringLiteral("marka")).toString();
    m_pick = pickOf(itemId, int(oper->asInt(QStringLiteral("id"))), int(oper->asInt(QStringLiteral("NAIMEN"))),
                    oper->asFloat(QStringLiteral("cena")), marka, oper->asString(QStringLiteral("VID")));
    // Sets picked and accepts; choose then returns m_pick.
    picked = 1;
    accept();
}

TForm4::Pick TForm4::pickOf(int itemId, int operId, int naimen, double basePrice, const QString &marka, const QString &kind)
{
    Pick pick;
    pick.itemId = itemId;
    pick.operId = operId;
    pick.naimen = naimen;
    pick.basePrice = basePrice;
    // Form1's CBox1 is passed as the day-off flag, together with Form1->ShiftNo. A base of 10 on a
    // day off in shift 3 gives 10 × 2 × 1.2 = 24, and in shift 4 on a working day 10 × 1.5 = 15.
    pick.price = prices::piecePrice(basePrice, Form1->CBox1->isChecked(), Form1->ShiftNo);
    // The text is the trimmed mark, the trimmed kind and the kind name of naimen, joined by "; ".
    pick.text = marka.trimmed() + QStringLiteral("; ") + kind.trimmed() + QStringLiteral("; ") + ids::productKindName(naimen);
    return pick;
}

void TForm4::deleteOperation()
{
    Dataset *oper = DataModule6->Oper;
    if (oper->isEmpty() || ids::isFatigueReserved(oper->asInt(QStringLiteral("id"))))
        return;
    if (!dialogs::confirmDelete(QStringLiteral("Удалить операцию?"), this))
        return;
    // The row goes through Oper_del by id, then Oper is reopened so the row drops out of the list.
    DataModule6->Oper_del->setParam(QStringLiteral("id"), oper->asInt(QStringLiteral("id")));
    DataModule6->Oper_del->execute();
    oper->close();
    oper->open();
}

void TForm4::exportPrices()
{
    // XLS_Rep is reopened at each export, so the sheet holds what the database holds now.
    XLS_Rep->close();
    XLS_Rep->open();
    ExcelWriter &excel = sharedExcelWriter();
    // A result of -1 from OpenWorkbook ends the export: the override cursor is restored and the
    // query closed, with nothing written.
    if (excel.OpenWorkbook(widgets::exportName(windowTitle())) == -1) {
        QGuiApplication::restoreOverrideCursor();
        XLS_Rep->close();
        return;
    }
    const QStringList header = {QStringLiteral("Марка"), QStringLiteral("Операция"), QStringLiteral("Цена"),
                                QStringLiteral("Вид")};
    // The headers fill row 1, columns 1 to 4, in the order mark, operation, price, kind.
    for (int c = 0; c < header.size(); ++c)
        excel.WriteCell(1, c + 1, 1, header.at(c), 1);
    int row = 2;
    // Data starts at row 2 and row moves on with each record, so the n-th record lands on row n +
    // 1.
    for (XLS_Rep->first(); !XLS_Rep->eof(); XLS_Rep->next(), ++row) {
        excel.WriteCell(1, 1, row, XLS_Rep->asString(QStringLiteral("MARKA")), 1);
        excel.WriteCell(1, 2, row, XLS_Rep->asString(QStringLiteral("VID")), 1);
        excel.WriteCell(1, 3, row, XLS_Rep->asString(QStringLiteral("cena")), 1);
        // The kind column is named from NAIMEN through ids::productKindName, not read from the
        // query's nmn.
        excel.WriteCell(1, 4, row, ids::productKindName(XLS_Rep->asInt(QStringLiteral("NAIMEN"))), 1);
    }
    excel.SetVisible(true);
    XLS_Rep->close();
}
