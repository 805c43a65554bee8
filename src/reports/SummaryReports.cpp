// The summary reports dialog (TForm18) and running a report for a period.
#include "SummaryReports.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Numbers.h"
#include "data/SqlFormat.h"
#include "reports/ExcelWriter.h"
#include "reports/PrintLayouts.h"
#include "widgets/Dialogs.h"
#include "widgets/RadioGroup.h"
#include "widgets/Widgets.h"

#include <QDateEdit>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// Holds the live summary dialog: the constructor sets it and the destructor clears it.
TForm18 *Form18 = nullptr;

namespace summary {

namespace {

// Gives the leading part of the report title. prepare appends the start date, " по " and the end
// date, each in dd.MM.yyyy form.
QString titleOf(Report report)
{
    switch (report) {
    case Report::Workers: return QStringLiteral("   Отчет по рабочим за период с ");
    case Report::Products: return QStringLiteral("   Отчет по продукции за период с ");
    case Report::WorkersDetail: return QStringLiteral("   Детальный отчет по рабочим за период с ");
    case Report::ProductsDetail: return QStringLiteral("   Детальный отчет по продукции за период с ");
    }
    // Reached only by a value outside the four reports, which gets an empty title.
    return {};
}

} // namespace

// Any value outside the four reports gives null.
PrintLayoutForm *layoutFor(Report report)
{
    switch (report) {
    case Report::Workers: return Form16;
    case Report::Products: return Form17;
    case Report::WorkersDetail: return Form20;
    case Report::ProductsDetail: return Form21;
    }
    return nullptr;
}

void setProductFilter(Dataset *dataset, ProductKind kind)
{
    // "All" switches filtering off instead of setting a filter, so whatever filter text was set
    // earlier stays but no longer applies.
    if (kind == ProductKind::All) {
        dataset->setFiltered(false);
        return;
    }
    // Finished products are the rows with naimen=0. Any other kind selects naimen=1.
    dataset->setFilter(kind == ProductKind::Finished ? QStringLiteral("naimen=0") : QStringLiteral("naimen=1"));
    dataset->setFiltered(true);
}

void prepare(Report report, const QDate &start, const QDate &end, ProductKind kind)
{
    PrintLayoutForm *form = layoutFor(report);
    Dataset *query = form->query();
    // The query is closed first so that the new parameters and filter take effect when it is
    // reopened.
    query->close();
    // Date parameters alternate, with odd ones taking the start and even ones the end. With four
    // parameters, data1 and data3 get the start and data2 and data4 get the end. With zero
    // parameters, none are set.
    for (int i = 1; i <= form->dateParameters(); ++i)
        query->setParam(QStringLiteral("data%1").arg(i), i % 2 == 1 ? start : end);
    setProductFilter(query, kind);
    query->open();
    form->QRLabel1 = titleOf(report) + start.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" по ")
                     + end.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace summary

TForm18::TForm18(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form18"));
    setWindowTitle(QStringLiteral("Отчеты (8)"));
    // A fixed-size dialog with only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form18 = this;

    XLS_Rep = widgets::named(new Dataset(DataModule6->reportsConnection(), this), "XLS_Rep");
    // Sums good pieces (kol_vo minus brak) and their mass per product, colour, operation and kind.
    // Only records with data1 ≤ data ＜ data2 count, so the end date itself is excluded.
    XLS_Rep->setSqlLines({
        QStringLiteral("select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid, izdel.marka,"),
        QStringLiteral("izdel.nom, oper.naimen, color,izdel.massa*sum(smena.kol_vo-smena.brak) as mass "),
        QStringLiteral("from accounts_dep.smena,accounts_dep.izdel_at izdel,accounts_dep.vid_oper_at vid_oper, accounts_dep.oper_at oper where izdel.id=smena.i_id and vid_oper.id=oper.vid"),
        // Products and operations as of each record's day: a closed month reads as it was closed.
        QStringLiteral("and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 and ")
            + sql::asOfPeriod({QStringLiteral("izdel"), QStringLiteral("oper"), QStringLiteral("vid_oper")}, QStringLiteral("smena.data"),
                              QStringLiteral(":data1"), QStringLiteral(":data2"))
            + QStringLiteral(" "),
        // Each product by its mark, as the printed report by products has it.
        QStringLiteral("group by izdel.nom, izdel.marka, color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom, izdel.marka"),
    });
    // Both parameters are declared here, before exportToExcel first sets them.
    XLS_Rep->declareParam(QStringLiteral("data1"), ParamList::Type::DateTime);
    XLS_Rep->declareParam(QStringLiteral("data2"), ParamList::Type::DateTime);

    RadioGroup1 = widgets::named(new RadioGroup(QStringLiteral("Вид продукции"),
                                                {QStringLiteral("Все"), QStringLiteral("Готовая продукция"), QStringLiteral("Заготовки")},
                                                this),
                                 "RadioGroup1");
    // Index 0 is "Все", so a new dialog starts with all products.
    RadioGroup1->setItemIndex(0);
    GroupBox1 = widgets::named(new QGroupBox(QStringLiteral("Период отбора"), this), "GroupBox1");
    DTPicker1 = widgets::named(new QDateEdit(GroupBox1), "DTPicker1");
    DTPicker2 = widgets::named(new QDateEdit(GroupBox1), "DTPicker2");
    for (QDateEdit *d : {DTPicker1, DTPicker2}) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    auto *period = new QFormLayout(GroupBox1);
    period->addRow(QStringLiteral("с"), DTPicker1);
    period->addRow(QStringLiteral("по"), DTPicker2);
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("Отчет по рабочим"));
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Отчет по продукции"));
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Детальный отчет по рабочим"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("Детальный отчет по продукции"));
    // The caption doubles as export progress, "Excel (n из total)". It reads 0 из 0 until the
    // first export.
    Button6 = widgets::makeButton(this, "Button6", QStringLiteral("Excel (0 из 0)"));
    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Выход"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    layout->addWidget(GroupBox1);
    // With autoDefault off, pressing Enter in a date field does not fire a report button.
    for (QPushButton *b : {Button4, Button2, Button1, Button3, Button6, Button5}) {
        b->setAutoDefault(false);
        layout->addWidget(b);
    }
    // 180 px wide as the plant knows it, wider only where a caption would
    // otherwise be cut; fixed in size.
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    layout->setContentsMargins(6, 6, 6, 6);
    adjustSize();
    // The width is at least 180. A size hint of 170 gives 180; a hint of 210 stays 210.
    setFixedSize(qMax(180, sizeHint().width()), sizeHint().height());

    connect(Button4, &QPushButton::clicked, this, [this] { dialogs::guarded([this] { showReport(summary::Report::Workers); }, this); });
    connect(Button2, &QPushButton::clicked, this, [this] { dialogs::guarded([this] { showReport(summary::Report::Products); }, this); });
    connect(Button1, &QPushButton::clicked, this, [this] { dialogs::guarded([this] { showReport(summary::Report::WorkersDetail); }, this); });
    connect(Button3, &QPushButton::clicked, this, [this] { dialogs::guarded([this] { showReport(summary::Report::ProductsDetail); }, this); });
    connect(Button6, &QPushButton::clicked, this, dialogs::handler(this, &TForm18::exportToExcel));
    // Exit just rejects the dialog; nothing else is cleaned up here.
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
}

TForm18::~TForm18()
{
    // The global is cleared only while it still points here, so a newer dialog's registration
    // survives the old one's destruction.
    if (Form18 == this)
        Form18 = nullptr;
}

void TForm18::openForPreviousMonth(const QDate &today)
{
    // Start is the first of the previous month and end is the first of the current one. From any
    // day in January, addMonths(-1) gives December of the year before.
    const QDate first(today.year(), today.month(), 1);
    DTPicker1->setDate(first.addMonths(-1));
    DTPicker2->setDate(first);
    dialogs::exec(this);
}

summary::ProductKind TForm18::productKind() const
{
    // Clamped before the cast, so an index of -1 (nothing selected) becomes 0 and anything above 2
    // becomes 2.
    return static_cast<summary::ProductKind>(qBound(0, RadioGroup1->itemIndex(), 2));
}

void TForm18::showReport(summary::Report report)
{
    summary::prepare(report, DTPicker1->date(), DTPicker2->date(), productKind());
    PrintLayoutForm *form = summary::layoutFor(report);
    // The query is opened by prepare, and this guard closes it when showReport leaves, whether the
    // preview returns or throws.
    const auto close = qScopeGuard([form] { form->query()->close(); });
    form->preview(this);
}

void TForm18::exportToExcel()
{
    // The query is closed before its parameters change, in the same way as prepare, but only data1
    // and data2 exist here.
    XLS_Rep->close();
    XLS_Rep->setParam(QStringLiteral("data1"), DTPicker1->date());
    XLS_Rep->setParam(QStringLiteral("data2"), DTPicker2->date());
    summary::setProductFilter(XLS_Rep, productKind());
    XLS_Rep->open();
    // Closes the query on every way out, including the early return when the workbook cannot be
    // opened.
    const auto close = qScopeGuard([this] { XLS_Rep->close(); });
    ExcelWriter &excel = sharedExcelWriter();
    // When OpenWorkbook returns -1, the export stops before the button's counter is touched.
    if (excel.OpenWorkbook(QStringLiteral("Отчет по продукции %1-%2")
                               .arg(DTPicker1->date().toString(QStringLiteral("dd.MM.yyyy")),
                                    DTPicker2->date().toString(QStringLiteral("dd.MM.yyyy"))))
        == -1)
        return;
    // With 25 records the suffix is " из 25)", so the button reads "Excel (0 из 25)" and then
    // counts up.
    const QString suffix = QStringLiteral(" из %1)").arg(XLS_Rep->recordCount());
    Button6->setText(QStringLiteral("Excel (0") + suffix);
    XLS_Rep->first();
    // The columns under the names the printed report gives them.
    const QStringList header = {QStringLiteral("Номенклатурная группа"), QStringLiteral("Изделие"), QStringLiteral("Операция"),
                                QStringLiteral("Вид продукции"), QStringLiteral("Коробки"), QStringLiteral("Кол-во")};
    // The header goes in row 1, columns 1 to 6. The second argument of WriteCell is the column and
    // the third the row.
    for (int c = 0; c < header.size(); ++c)
        excel.WriteCell(1, c + 1, 1, header.at(c), 1);
    // Data starts in row 2, so row − 1 is always the number of records written so far.
    int row = 2;
    for (; !XLS_Rep->eof(); XLS_Rep->next(), ++row) {
        // Colour 1 adds " (грунт)", and a colour above 1 adds its RAL number: 7035 gives " (RAL:
        // 7035)". Zero or a negative colour adds nothing.
        const qint64 colour = XLS_Rep->asInt(QStringLiteral("color"));
        QString kind = XLS_Rep->asString(QStringLiteral("vid"));
        if (colour == 1)
            kind += QStringLiteral(" (грунт)");
        else if (colour > 1)
            kind += QStringLiteral(" (RAL: %1)").arg(colour);
        excel.WriteCell(1, 1, row, XLS_Rep->asString(QStringLiteral("nom")), 1);
        excel.WriteCell(1, 2, row, XLS_Rep->asString(QStringLiteral("marka")), 1);
        excel.WriteCell(1, 3, row, kind, 1);
        // naimen 0 reads as finished products and any other value as blanks, which matches the two
        // filter strings.
        excel.WriteCell(1, 4, row,
                        XLS_Rep->asInt(QStringLiteral("naimen")) == 0 ? QStringLiteral("Готовая продукция")
                                                                       : QStringLiteral("Заготовки"),
                        1);
        // Column 5, headed "Коробки", takes the summed mass of the row.
        excel.WriteCell(1, 5, row, numbers::displayText(XLS_Rep->asFloat(QStringLiteral("mass"))), 0);
        // Good pieces are whole; a fractional sum would be rounded half away from zero.
        excel.WriteCell(1, 6, row, QString::number(std::llround(XLS_Rep->asFloat(QStringLiteral("kolvo")))), 0);
        // repaint draws the new count at once, because the loop never returns to the event loop
        // while it runs.
        Button6->setText(QStringLiteral("Excel (%1").arg(row - 1) + suffix);
        Button6->repaint();
    }
    // The workbook is made visible only after every row has been written.
    excel.SetVisible(true);
}
