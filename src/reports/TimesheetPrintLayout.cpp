// The printed monthly hours timesheet (TForm15).
#include "TimesheetPrintLayout.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/SqlFormat.h"

// The instance the rest of the program reaches as Form15; the constructor sets it, and the
// destructor clears it only while it still points at this object, so a newer TForm15 is never
// cleared by an older one.
TForm15 *Form15 = nullptr;

using report::Band;
using report::Context;
using report::Item;

namespace {

// Where day 1 … 31 stands, in the heading and the lines alike.
constexpr int DayX[31] = {307, 332, 354, 378, 401, 425, 449, 474, 498, 520, 541, 562, 583, 604, 625, 646,
                          667, 688, 709, 730, 751, 772, 793, 814, 835, 856, 877, 898, 919, 940, 961};

// Builds one report item at (x, y) with its width, font size, weight and alignment; the default is
// centred, so day cells and totals pass no alignment.
Item item(int x, int y, int width, double size, bool bold, Qt::Alignment align = Qt::AlignHCenter)
{
    Item i;
    i.x = x;
    i.y = y;
    i.width = width;
    i.fontSize = size;
    i.bold = bold;
    i.alignment = align;
    return i;
}

} // namespace

// H_Tabel runs on the reports connection and has this object as its parent; its statement adds up
// the day columns d1 … d31 of h_tabel into sd1 … sd31 for each worker of one month and year.
TForm15::TForm15(QObject *parent) : QObject(parent), H_Tabel(new Dataset(DataModule6->reportsConnection(), this))
{
    setObjectName(QStringLiteral("Form15"));
    Form15 = this;
    H_Tabel->setObjectName(QStringLiteral("H_Tabel"));
    H_Tabel->setSqlLines({
        QStringLiteral("select person.s_caption fio,sum(d1) as sd1,sum(d2) as sd2,sum(d3) as sd3,sum(d4) as sd4,"),
        QStringLiteral("sum(d5) as sd5,sum(d6) as sd6,sum(d7) as sd7,sum(d8) as sd8,sum(d9) as sd9,"),
        QStringLiteral("sum(d10) as sd10,sum(d11) as sd11,sum(d12) as sd12,sum(d13) as sd13,"),
        QStringLiteral("sum(d14) as sd14,sum(d15) as sd15,sum(d16) as sd16,sum(d17) as sd17,"),
        QStringLiteral("sum(d18) as sd18,sum(d19) as sd19,sum(d20) as sd20,sum(d21) as sd21,"),
        QStringLiteral("sum(d22) as sd22,sum(d23) as sd23,sum(d24) as sd24,sum(d25) as sd25,"),
        QStringLiteral("sum(d26) as sd26,sum(d27) as sd27,sum(d28) as sd28,sum(d29) as sd29,"),
        QStringLiteral("sum(d30) as sd30,sum(d31) as sd31 from accounts_dep.h_tabel, accounts_dep.erp_person_at person where"),
        // Names as of the row's month (a closed month reads as it was
        // closed); one row per worker, namesakes apart.
        QStringLiteral("h_tabel.w_id=person.s_code::t_integer and ") + sql::asOfMonth({QStringLiteral("person")}, QStringLiteral("h_tabel"), QStringLiteral(":yea"), QStringLiteral(":mnth"))
            + QStringLiteral(" and month=:mnth and"),
        QStringLiteral("year=:yea group by h_tabel.w_id, fio order by fio, h_tabel.w_id"),
    });
    // The parameters are declared once here; openMonth only sets their values.
    H_Tabel->declareParam(QStringLiteral("mnth"), ParamList::Type::Integer);
    H_Tabel->declareParam(QStringLiteral("yea"), ParamList::Type::Integer);
}

TForm15::~TForm15()
{
    if (Form15 == this)
        Form15 = nullptr;
}

void TForm15::openMonth(int month, int year)
{
    // The dataset is closed before the parameters change so that the next open reads the new
    // month.
    H_Tabel->close();
    H_Tabel->setParam(QStringLiteral("mnth"), month);
    H_Tabel->setParam(QStringLiteral("yea"), year);
    H_Tabel->open();
}

report::Layout TForm15::layout() const
{
    report::Layout l;
    l.orientation = QPageLayout::Landscape;
    // The page header: the title at the left, a numbered cell for each day at the DayX positions,
    // and "Итого" at x 1000, ruled above and below.
    Band heading;
    heading.kind = Band::Kind::PageHeader;
    heading.height = 25;
    heading.ruleAbove = true;
    heading.ruleBelow = true;
    Item title = item(0, 4, 300, 10, true, Qt::AlignLeft);
    title.label = QRLabel33;
    heading.items.append(title);
    for (int d = 1; d <= 31; ++d) {
        // Heading day d and line day d both take DayX[d - 1], so each number stands over its
        // column; day 3, for example, sits at x 354 in both.
        Item day = item(DayX[d - 1], 4, 20, 10, true);
        day.label = QString::number(d);
        day.sides = true;
        heading.items.append(day);
    }
    Item total = item(1000, 4, 37, 10, true);
    total.label = QStringLiteral("Итого");
    heading.items.append(total);

    // The detail band, printed once for each dataset row.
    Band line;
    line.kind = Band::Kind::Detail;
    line.height = 24;
    line.ruleAbove = true;
    line.ruleBelow = true;
    Item fio = item(0, 4, 304, 10, false, Qt::AlignLeft);
    fio.value = [](const Context &c) { return c.value(QStringLiteral("fio")); };
    line.items.append(fio);
    for (int d = 1; d <= 31; ++d) {
        Item day = item(DayX[d - 1], 4, 20, 9, false);
        const QString field = QStringLiteral("sd%1").arg(d);
        // The field name is captured by value, so each cell's lambda keeps its own name (day 5
        // reads sd5) after the loop has ended.
        day.value = [field](const Context &c) { return c.value(field); };
        // Rules between all day cells: every other one is boxed at its sides.
        day.sides = d % 2 == 1;
        line.items.append(day);
    }
    // The line total is worked out from the 31 day sums when the line is printed; the dataset has
    // no total column.
    Item sum = item(1000, 4, 39, 9, true);
    // An empty day prints empty and counts 0.
    sum.value = [](const Context &c) {
        qint64 hours = 0;
        for (int d = 1; d <= 31; ++d)
            hours += qint64(c.number(QStringLiteral("sd%1").arg(d)));
        return QVariant(hours);
    };
    line.items.append(sum);

    Band footer;
    footer.kind = Band::Kind::PageFooter;
    footer.height = 17;
    Item page = item(955, 0, 92, 10, false, Qt::AlignRight);
    page.label = QStringLiteral("{page}");
    footer.items.append(page);
    // The bands are handed on in the order heading, line, footer.
    l.bands = {heading, line, footer};
    return l;
}

QVector<report::Page> TForm15::pages() const
{
    // Each call builds the layout again and paginates whatever rows H_Tabel holds now, so
    // openMonth must run first for a month to appear.
    return report::paginate(layout(), report::rowsOf(H_Tabel));
}

// The preview gets the layout, its pages and the QRLabel33 text.
void TForm15::preview(QWidget *parent) const { report::preview(layout(), pages(), QRLabel33, parent); }
