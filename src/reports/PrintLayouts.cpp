// The four summary print layouts (TForm16, TForm17, TForm20, TForm21).
#include "PrintLayouts.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Numbers.h"
#include "data/SqlFormat.h"

// Each form's constructor stores its own address here, so each pointer refers to the instance of
// that form built last and stays null until one is built.
TForm16 *Form16 = nullptr;
TForm17 *Form17 = nullptr;
TForm20 *Form20 = nullptr;
TForm21 *Form21 = nullptr;

using report::Band;
using report::Context;
using report::Item;
using report::Mask;

namespace {

// Backgrounds shared by the four layouts: GroupGrey behind group headers, TotalGrey behind total
// cells, SummaryGrey behind the summary band and TitleGrey behind the title text.
const QColor GroupGrey(0xE0, 0xE0, 0xE0);
const QColor TotalGrey(0xEF, 0xEF, 0xEF);
const QColor SummaryGrey(0xDC, 0xDC, 0xDC);
const QColor TitleGrey(0xF4, 0xF4, 0xF4);
const Qt::Alignment Centre = Qt::AlignHCenter;

using Value = std::function<QVariant(const Context &)>;

// A fixed-text item. Width 0 is the default and is passed on unchanged, and nothing here computes
// a width from the text.
Item label(int x, int y, const QString &text, double size, bool bold, int width = 0, Qt::Alignment align = Qt::AlignLeft)
{
    Item i;
    i.x = x;
    i.y = y;
    i.width = width;
    i.label = text;
    i.fontSize = size;
    i.bold = bool(bold);
    i.alignment = align;
    return i;
}

// A computed item. The Value function is stored and called with a Context when the report is laid
// out, not when the item is built. The default QColor is invalid, which leaves the item with no
// background of its own.
Item value(int x, int y, int width, Value v, double size, bool bold, Mask mask = Mask::General,
           Qt::Alignment align = Qt::AlignLeft, QColor background = {})
{
    Item i;
    i.x = x;
    i.y = y;
    i.width = width;
    i.value = std::move(v);
    i.fontSize = size;
    i.bold = bold;
    i.mask = mask;
    i.alignment = align;
    i.background = background;
    return i;
}

// The name is captured by value, so the function can still be called after the caller's string is
// gone.
Value field(const QString &name) { return [name](const Context &c) { return c.value(name); }; }

// "Итого по <name>:" before a group's totals, ending where they begin, so a
// total says whose it is.
Item totalOf(const QString &name, int y, int end, double size = 9)
{
    // The label starts at x 1 and is end - 1 wide, so its right edge is at end. For example,
    // totalOf("nom", 22, 515) spans 1 to 515, just left of the total at x 521. The group key's
    // text is trimmed, so padded names print without trailing blanks.
    return value(1, y, end - 1, [name](const Context &c) {
        return QVariant(QStringLiteral("Итого по %1:").arg(c.text(name).trimmed()));
    }, size, true, Mask::General, Qt::AlignRight | Qt::AlignVCenter);
}
// sumOf reads a column through Context::sum and number() turns any double function into a
// QVariant. The layouts pick one or the other, or field(), for each column.
Value sumOf(const QString &name) { return [name](const Context &c) { return QVariant(c.sum(name)); }; }
Value number(std::function<double(const Context &)> f) { return [f](const Context &c) { return QVariant(f(c)); }; }

// IF(naimen=0,'Готовая продукция','Заготовки')
Value productKind()
{
    // A naimen of 0 prints "Готовая продукция", and any other value, for example 3, prints
    // "Заготовки".
    return [](const Context &c) {
        return QVariant(c.number(QStringLiteral("naimen")) == 0 ? QStringLiteral("Готовая продукция")
                                                                : QStringLiteral("Заготовки"));
    };
}

// if(color>0,if(color=1,' (грунт)',' (RAL: '+STR(color)+')'),' ')
Value colourText()
{
    return [](const Context &c) {
        // The colour is truncated to a whole number. A value of 0 or below prints a single space,
        // 1 prints " (грунт)", and any other value, for example 5, prints " (RAL: 5)".
        const qint64 colour = qint64(c.number(QStringLiteral("color")));
        if (colour <= 0)
            return QVariant(QStringLiteral(" "));
        return QVariant(colour == 1 ? QStringLiteral(" (грунт)") : QStringLiteral(" (RAL: %1)").arg(colour));
    };
}

// Every layout band is built here. The background and items are optional, so a spacer band needs
// only a kind and a height.
Band band(Band::Kind kind, int height, QColor background = {}, QVector<Item> items = {})
{
    Band b;
    b.kind = kind;
    b.height = height;
    b.background = background;
    b.items = std::move(items);
    return b;
}

// Level 0 is the outer group. The key is read as text from keyField on each row, so the same field
// name must appear in the query's output. keepWithFooter is only passed on to the band.
Band group(Band::Kind kind, int level, const QString &keyField, int height, QColor background, QVector<Item> items,
           bool keepWithFooter = false)
{
    Band b = band(kind, height, background, std::move(items));
    b.level = level;
    b.key = [keyField](const Context &c) { return c.text(keyField); };
    b.keepWithFooter = keepWithFooter;
    return b;
}

// The column captions of a report, at the top of every page (under the
// title on the first), over the columns they name.
struct Caption
{
    int x;
    int width;
    const char *text;
    Qt::Alignment alignment;
};
// Every caption goes on one 16-high page header at y 1, in bold size 8, with a rule below. Each
// caption's x and width match the column of values it names in that layout's detail band.
Band captions(std::initializer_list<Caption> list)
{
    Band b = band(Band::Kind::PageHeader, 16);
    for (const Caption &c : list)
        b.items += label(c.x, 1, QString::fromUtf8(c.text), 8, true, c.width, c.alignment);
    b.ruleBelow = true;
    return b;
}

// Products, operations, their kinds and (with workers) the workers' names as
// of each record's day: a closed month reads as it was closed.
QString asOfRecordDay(bool withWorkers, int from = 1)
{
    // The condition is built with a space on both sides, so it can be added between any two lines
    // of the query text. Its period parameters are :data<from> and :data<from+1>. The default
    // gives :data1 and :data2, and from 9 gives :data9 and :data10, the same pair that bounds
    // smena.data in that query.
    QStringList aliases{QStringLiteral("izdel"), QStringLiteral("oper"), QStringLiteral("vid_oper")};
    if (withWorkers)
        aliases.append(QStringLiteral("person"));
    return QStringLiteral(" and ")
           + sql::asOfPeriod(aliases, QStringLiteral("smena.data"), QStringLiteral(":data%1").arg(from),
                             QStringLiteral(":data%1").arg(from + 1))
           + QLatin1Char(' ');
}

// Twelve date parameters, each pair a half-open range (>= lower, < upper). data1 and data2 bound
// the work records, and data3 to data12 bound the five fatigue sub-selects in pairs. f_sum78 is
// filtered by worker only, so it is the same on every row of one worker. f_sum7_all and f_sum8_all
// have no row filter, so they are the same on every row.
QStringList tReportByWorkers()
{
    return {
        QStringLiteral("select person.s_caption fio, sum(smena.kol_vo-smena.brak)::numeric(10,2) as kolvo,vid_oper.vid, "),
        QStringLiteral("sum((kol_vo-brak)*smena.cena)::numeric(10,2) as summa,izdel.nom, oper.naimen, color,"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7777),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7778),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum78 from accounts_dep.fatigue f where f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_all from accounts_dep.fatigue f where f.d_date<:data10 and f.d_date>=:data9 and f.id_o=7777),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where f.d_date<:data12 and f.d_date>=:data11 and f.id_o=7778)"),
        QStringLiteral("from accounts_dep.erp_person_at person,accounts_dep.smena,accounts_dep.izdel_at izdel,accounts_dep.vid_oper_at vid_oper,"),
        QStringLiteral("accounts_dep.oper_at oper where w_id=s_code::integer and izdel.id=smena.i_id and vid_oper.id=oper.vid"),
        QStringLiteral("and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1") + asOfRecordDay(true),
        QStringLiteral("group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, color"),
        QStringLiteral("order by fio, izdel.nom"),
    };
}

// Only data1 and data2 are used. mass is the product's massa times the quantity net of brak,
// rounded to two decimals.
QStringList tReportByProducts()
{
    return {
        // Each product by its mark: products of one group differ by it alone.
        QStringLiteral("select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid, izdel.marka,"),
        QStringLiteral("izdel.nom, oper.naimen, color,  round((izdel.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass"),
        QStringLiteral("from accounts_dep.smena,accounts_dep.izdel_at izdel,accounts_dep.vid_oper_at vid_oper, accounts_dep.oper_at oper where izdel.id=smena.i_id and vid_oper.id=oper.vid"),
        QStringLiteral("and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 ") + asOfRecordDay(false),
        QStringLiteral("group by izdel.nom, izdel.marka, color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom, izdel.marka"),
    };
}

// Twenty-two date parameters. data9 and data10 bound the work records, and every other pair
// belongs to one sub-select. Each sub-select runs once for every output row.
QStringList wReportReference()
{
    return {
        QStringLiteral("select s_caption fio, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time,"),
        QStringLiteral("sum(smena.kol_vo)::numeric(10,2) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*"),
        QStringLiteral("smena.cena)::numeric(10,2) as summa, color, sum(prize*(kol_vo-brak)*cena/100)::numeric(10,2) as s_prize,"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where f.d_date<:data2 and f.d_date>=:data1 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_n from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=0),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_n from accounts_dep.fatigue f where f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1),"),
        QStringLiteral("(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum7h from accounts_dep.fatigue f where f.d_date<:data12 and f.d_date>=:data11 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),"),
        QStringLiteral("(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum7h_n from accounts_dep.fatigue f where f.d_date<:data14 and f.d_date>=:data13 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),"),
        QStringLiteral("(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h from accounts_dep.fatigue f where f.d_date<:data16 and f.d_date>=:data15 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=0),"),
        QStringLiteral("(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h_n from accounts_dep.fatigue f where f.d_date<:data18 and f.d_date>=:data17 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_all from accounts_dep.fatigue f where f.d_date<:data20 and f.d_date>=:data19 and f.id_o=7777),"),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where f.d_date<:data22 and f.d_date>=:data21 and f.id_o=7778)"),
        QStringLiteral("from accounts_dep.erp_person_at person,accounts_dep.izdel_at izdel,accounts_dep.oper_at oper,accounts_dep.smena,accounts_dep.vid_oper_at vid_oper "),
        QStringLiteral("where smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=izdel.id "),
        QStringLiteral("and smena.o_id=oper.id and w_id=s_code::integer and oper.vid=vid_oper.id "),
        QStringLiteral("and smena.data<:data10 and smena.data>=:data9") + asOfRecordDay(true, 9),
        QStringLiteral("group by fio, marka,vid_oper.vid, oper.naimen, color, w_id "),
        QStringLiteral("order by fio, marka, vid_oper.vid, oper.naimen"),
    };
}

// The detailed report by workers as one pass over the period's lines: the
// Part's text (kept as wReportReference, which the tests compare with) runs
// ten sub-selects for every output row. Each sum keeps its own period
// parameters, so the two agree whatever the parameters hold.
QStringList wReport()
{
    // Builds one filtered sum. The arguments fill %1 to %6 in order: what, kind, night, from, to,
    // name. For example, ("f_sum7", "f.cnt*f.price", 7777, 0, 1, 2) gives f.d_date<:data2 and
    // f.d_date>=:data1, the same range as f_sum7 in wReportReference.
    const auto fatigue = [](const char *name, const char *what, int kind, int night, int from, int to) {
        return QStringLiteral("coalesce(sum(%1) filter (where f.id_o=%2 and f.i_night=%3 and f.d_date<:data%5 and f.d_date>=:data%4),0)::numeric(10,2) %6")
            .arg(QLatin1String(what)).arg(kind).arg(night).arg(from).arg(to).arg(QLatin1String(name));
    };
    // w groups the work lines as the reference query does and keeps w_id for the join. f reads the
    // fatigue rows once for the workers in w, within the earliest lower bound and latest upper
    // bound of the eight ranges, and each filter keeps its own range inside that span. The left
    // join and coalesce turn a worker with no fatigue rows into zeros. a computes the two
    // all-plant sums once and is cross joined onto every row.
    return {
        QStringLiteral("with w as (select s_caption fio, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time,"),
        QStringLiteral("sum(smena.kol_vo)::numeric(10,2) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*"),
        QStringLiteral("smena.cena)::numeric(10,2) as summa, color, sum(prize*(kol_vo-brak)*cena/100)::numeric(10,2) as s_prize, w_id"),
        QStringLiteral("from accounts_dep.erp_person_at person,accounts_dep.izdel_at izdel,accounts_dep.oper_at oper,accounts_dep.smena,accounts_dep.vid_oper_at vid_oper "),
        QStringLiteral("where smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=izdel.id "),
        QStringLiteral("and smena.o_id=oper.id and w_id=s_code::integer and oper.vid=vid_oper.id "),
        QStringLiteral("and smena.data<:data10 and smena.data>=:data9") + asOfRecordDay(true, 9),
        QStringLiteral("group by fio, marka,vid_oper.vid, oper.naimen, color, w_id), "),
        QStringLiteral("f as (select f.id_p, ") + fatigue("f_sum7", "f.cnt*f.price", 7777, 0, 1, 2) + QStringLiteral(", ")
            + fatigue("f_sum7_n", "f.cnt*f.price", 7777, 1, 3, 4) + QStringLiteral(", ")
            + fatigue("f_sum8", "f.cnt*f.price", 7778, 0, 5, 6) + QStringLiteral(", ")
            + fatigue("f_sum8_n", "f.cnt*f.price", 7778, 1, 7, 8) + QStringLiteral(", ")
            + fatigue("f_sum7h", "f.cnt", 7777, 0, 11, 12) + QStringLiteral(", ")
            + fatigue("f_sum7h_n", "f.cnt", 7777, 1, 13, 14) + QStringLiteral(", ")
            + fatigue("f_sum8h", "f.cnt", 7778, 0, 15, 16) + QStringLiteral(", ")
            + fatigue("f_sum8h_n", "f.cnt", 7778, 1, 17, 18),
        QStringLiteral("from accounts_dep.fatigue f where f.id_p in (select w_id from w) "
                       "and f.d_date>=least(cast(:data1 as date),cast(:data3 as date),cast(:data5 as date),cast(:data7 as date),"
                       "cast(:data11 as date),cast(:data13 as date),cast(:data15 as date),cast(:data17 as date)) "
                       "and f.d_date<greatest(cast(:data2 as date),cast(:data4 as date),cast(:data6 as date),cast(:data8 as date),"
                       "cast(:data12 as date),cast(:data14 as date),cast(:data16 as date),cast(:data18 as date)) group by f.id_p), "),
        QStringLiteral("a as (select (select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:data20 and f.d_date>=:data19 and f.id_o=7777) f_sum7_all, "),
        QStringLiteral("(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:data22 and f.d_date>=:data21 and f.id_o=7778) f_sum8_all) "),
        QStringLiteral("select w.fio, w.marka, w.vid, w.naimen, w.sum_time, w.kolvo, w.brk, w.summa, w.color, w.s_prize, "),
        QStringLiteral("coalesce(f.f_sum7,0)::numeric(10,2) f_sum7, coalesce(f.f_sum7_n,0)::numeric(10,2) f_sum7_n, "),
        QStringLiteral("coalesce(f.f_sum8,0)::numeric(10,2) f_sum8, coalesce(f.f_sum8_n,0)::numeric(10,2) f_sum8_n, "),
        QStringLiteral("coalesce(f.f_sum7h,0)::numeric(10,2) f_sum7h, coalesce(f.f_sum7h_n,0)::numeric(10,2) f_sum7h_n, "),
        QStringLiteral("coalesce(f.f_sum8h,0)::numeric(10,2) f_sum8h, coalesce(f.f_sum8h_n,0)::numeric(10,2) f_sum8h_n, "),
        QStringLiteral("a.f_sum7_all, a.f_sum8_all from w left join f on f.id_p=w.w_id cross join a "),
        QStringLiteral("order by fio, marka, vid, naimen"),
    };
}


// Only data1 and data2 are used. The rows are grouped by product, mark, operation kind, operation
// and colour, and ordered by product, so the nom groups in TForm21 arrive contiguous.
QStringList iReport()
{
    return {
        QStringLiteral("select izdel.marka, vid_oper.vid vid, oper.naimen, izdel.nom,"),
        QStringLiteral("sum(smena.kol_vo)::numeric as kolvo, sum(smena.brak) as brk, "),
        QStringLiteral("sum((kol_vo-brak)*smena.cena) as summa, color, round((izdel.massa*sum(smena.kol_vo))::numeric,2) as mass "),
        QStringLiteral("from accounts_dep.izdel_at izdel,accounts_dep.oper_at oper,accounts_dep.smena,accounts_dep.vid_oper_at vid_oper where smena.o_id=oper.id and smena.i_id=izdel.id "),
        QStringLiteral("and smena.o_id=oper.id and oper.vid=vid_oper.id and smena.data<:data2 and "),
        QStringLiteral("smena.data>=:data1") + asOfRecordDay(false) + QStringLiteral(" group by izdel.nom, marka, vid_oper.vid, oper.naimen, color,massa "),
        QStringLiteral("order by izdel.nom,marka, vid_oper.vid, oper.naimen"),
    };
}

} // namespace

// Returns the one-sub-select-per-row text of the detailed report by workers, so that it can be
// compared with wReport's results.
QStringList detailedReportByWorkersReference() { return wReportReference(); }

// The dataset is created on the reports connection with this object as its parent. data1 to dataN
// are declared as DateTime, so dateParameters must cover the highest :dataN in the text. For
// example, TForm20 passes 22 for wReport.
PrintLayoutForm::PrintLayoutForm(const char *name, const char *queryName, const QStringList &lines, int dateParameters,
                                 QObject *parent)
    : QObject(parent), m_query(new Dataset(DataModule6->reportsConnection(), this)), m_dateParameters(dateParameters)
{
    setObjectName(QLatin1String(name));
    m_query->setObjectName(QLatin1String(queryName));
    m_query->setSqlLines(lines);
    // A month of a plant's records: tens of thousands of rows.
    m_query->setManyRows(true);
    for (int i = 1; i <= dateParameters; ++i)
        m_query->declareParam(QStringLiteral("data%1").arg(i), ParamList::Type::DateTime);
}

// Each form supplies layout(), and the query's rows are paginated against it. The query must
// already have been run for the rows to hold data.
QVector<report::Page> PrintLayoutForm::pages() const
{
    return report::paginate(layout(), report::rowsOf(m_query));
}

// QRLabel1 is passed as the preview's title, and layout() is built again here beside the one that
// pages() builds.
void PrintLayoutForm::preview(QWidget *parent) const { report::preview(layout(), pages(), QRLabel1, parent); }

// The title text is QRLabel1 as it stands when the layout is built. Only the title item gets
// TitleGrey, and the band itself has no background.
report::Band PrintLayoutForm::titleBand(int height, double fontSize, int x) const
{
    const QString title = QRLabel1;
    Item t = label(x, 0, title, fontSize, true);
    t.background = TitleGrey;
    return band(Band::Kind::ReportHeader, height, {}, {t});
}

// Each layout begins with this zero-height report header, ahead of the title band.
QVector<report::Band> PrintLayoutForm::opening() { return {band(Band::Kind::ReportHeader, 0)}; }

// One label with the text "{page}" at x 666, 45 wide, at size 9. The same footer ends all four
// layouts.
report::Band PrintLayoutForm::pageFooter()
{
    return band(Band::Kind::PageFooter, 20, {}, {label(666, 2, QStringLiteral("{page}"), 9, false, 45)});
}

// Twelve date parameters, matching the highest :dataN in tReportByWorkers. t_Report and Form16
// give the rest of the program access to the dataset and the form.
TForm16::TForm16(QObject *parent) : PrintLayoutForm("Form16", "t_Report", tReportByWorkers(), 12, parent)
{
    t_Report = query();
    Form16 = this;
}

// Band order: opening, title, a 2-high spacer, captions, the worker header (level 0), the product
// header (level 1), detail, the product footer, the worker footer, summary and page footer. The
// headers go from outer to inner and the footers from inner to outer.
report::Layout TForm16::layout() const
{
    report::Layout l;
    l.bands = opening();
    l.bands += titleBand(16, 10);
    l.bands += band(Band::Kind::ReportHeader, 2);
    l.bands += captions({{1, 161, "Вид продукции", Qt::AlignLeft},
                         {168, 146, "Операция", Centre},
                         {320, 106, "Цвет", Qt::AlignLeft},
                         {444, 73, "Кол-во", Centre},
                         {521, 90, "Сумма с р/к", Centre},
                         {617, 95, "Сумма без р/к", Centre}});
    l.bands += group(Band::Kind::GroupHeader, 0, QStringLiteral("fio"), 25, GroupGrey,
                     {value(1, 4, 600, field(QStringLiteral("fio")), 10, true)});
    l.bands += group(Band::Kind::GroupHeader, 1, QStringLiteral("nom"), 20, {},
                     {value(1, 2, 600, field(QStringLiteral("nom")), 10, true)}, true);
    l.bands += band(Band::Kind::Detail, 16, {},
                    {value(1, 0, 161, productKind(), 9, false),
                     value(168, 0, 146, field(QStringLiteral("vid")), 9, false, Mask::General, Centre),
                     value(320, 0, 106, colourText(), 9, false),
                     value(444, 0, 73, field(QStringLiteral("kolvo")), 9, false, Mask::General, Centre),
                     value(522, 0, 89, field(QStringLiteral("summa")), 9, false, Mask::Fixed2, Centre)});
    // A product group's total is its summed summa plus that row's f_sum7 and f_sum8. These two are
    // read with number() because they come from the product's sub-select, not from the work lines.
    const auto groupTotal = [](const Context &c) {
        return c.sum(QStringLiteral("summa")) + c.number(QStringLiteral("f_sum7")) + c.number(QStringLiteral("f_sum8"));
    };
    // The first line, at y 2, shows f_sum7 and f_sum8 under their labels and the group's quantity
    // and sums. The second line, at y 22, shows groupTotal with and without the regional
    // coefficient.
    l.bands += group(Band::Kind::GroupFooter, 1, QStringLiteral("nom"), 44, {},
                     {label(146, 2, QStringLiteral("Хоз.р.:"), 9, false),
                      value(205, 2, 73, field(QStringLiteral("f_sum7")), 9, true, Mask::Fixed2),
                      label(298, 2, QStringLiteral("Ср. сд.:"), 9, false),
                      value(353, 2, 73, field(QStringLiteral("f_sum8")), 9, true, Mask::Fixed2),
                      value(444, 2, 73, sumOf(QStringLiteral("kolvo")), 9, true),
                      value(521, 2, 90, sumOf(QStringLiteral("summa")), 9, true, Mask::Fixed2),
                      value(617, 2, 90, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.sum(QStringLiteral("summa"))); }), 9, true, Mask::Fixed2),
                      totalOf(QStringLiteral("nom"), 22, 515),
                      value(521, 22, 90, number(groupTotal), 9, true, Mask::Fixed2),
                      value(617, 22, 90, number([groupTotal](const Context &c) { return numbers::withoutRegionalCoefficient(groupTotal(c)); }), 9, true, Mask::Fixed2)});
    // At y 4, the worker's summed summa. At y 24, the same plus f_sum78, whose sub-select counts
    // all of the worker's fatigue rows across products.
    Band workerFooter = group(Band::Kind::GroupFooter, 0, QStringLiteral("fio"), 48, {},
        {totalOf(QStringLiteral("fio"), 4, 515),
         label(1, 24, QStringLiteral("С хоз. работами и ср. сдельной:"), 9, true, 514, Qt::AlignRight | Qt::AlignVCenter),
         value(521, 4, 90, sumOf(QStringLiteral("summa")), 9, true, Mask::Fixed2, Qt::AlignLeft, TotalGrey),
         value(617, 4, 90, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.sum(QStringLiteral("summa"))); }), 9, true, Mask::Fixed2, Qt::AlignLeft, TotalGrey),
         value(521, 24, 90, number([](const Context &c) { return c.sum(QStringLiteral("summa")) + c.number(QStringLiteral("f_sum78")); }), 9, true, Mask::Fixed2, Qt::AlignLeft, TotalGrey),
         value(617, 24, 90, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.sum(QStringLiteral("summa")) + c.number(QStringLiteral("f_sum78"))); }), 9, true, Mask::Fixed2, Qt::AlignLeft, TotalGrey)});
    workerFooter.ruleBelow = true;
    l.bands += workerFooter;
    // Every row carries the same f_sum7_all and f_sum8_all, so reading them from one row gives the
    // plant-wide values.
    const auto all = [](const Context &c) {
        return c.sum(QStringLiteral("summa")) + c.number(QStringLiteral("f_sum7_all")) + c.number(QStringLiteral("f_sum8_all"));
    };
    // The grand totals under captions of their own; every line says what it adds.
    const auto grandLabel = [](int y, const char *text) {
        return label(300, y, QString::fromUtf8(text), 11, true, 183, Qt::AlignRight);
    };
    // Captions at y 4 and four money lines at 28, 52, 76 and 100, 24 apart, inside a band 128
    // high. The left column is with the regional coefficient and the right one without it.
    Band summary = band(Band::Kind::Summary, 128, SummaryGrey,
        {label(489, 4, QStringLiteral("Сумма с р/к"), 9, true, 106, Centre),
         label(601, 4, QStringLiteral("Сумма без р/к"), 9, true, 106, Centre),
         grandLabel(28, "Сделка:"),
         value(489, 28, 106, sumOf(QStringLiteral("summa")), 11, true, Mask::Fixed2),
         value(601, 28, 106, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.sum(QStringLiteral("summa"))); }), 11, true, Mask::Fixed2),
         grandLabel(52, "Хоз.р.:"),
         value(489, 52, 106, field(QStringLiteral("f_sum7_all")), 11, true, Mask::Fixed2),
         value(601, 52, 106, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.number(QStringLiteral("f_sum7_all"))); }), 11, true, Mask::Fixed2),
         grandLabel(76, "Ср.сд.:"),
         value(489, 76, 106, field(QStringLiteral("f_sum8_all")), 11, true, Mask::Fixed2),
         value(601, 76, 106, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.number(QStringLiteral("f_sum8_all"))); }), 11, true, Mask::Fixed2),
         grandLabel(100, "Итого:"),
         value(489, 100, 106, number(all), 11, true, Mask::Fixed2),
         value(601, 100, 106, number([all](const Context &c) { return numbers::withoutRegionalCoefficient(all(c)); }), 11, true, Mask::Fixed2)});
    summary.boxed = true;
    l.bands += summary;
    l.bands += pageFooter();
    return l;
}

// Two date parameters, for tReportByProducts' single period.
TForm17::TForm17(QObject *parent) : PrintLayoutForm("Form17", "t_Report", tReportByProducts(), 2, parent)
{
    t_Report = query();
    Form17 = this;
}

report::Layout TForm17::layout() const
{
    report::Layout l;
    l.bands = opening();
    l.bands += titleBand(20, 10, 0);
    l.bands += band(Band::Kind::ReportHeader, 2);
    l.bands += captions({{1, 150, "Изделие", Qt::AlignLeft},
                         {155, 110, "Вид продукции", Qt::AlignLeft},
                         {270, 110, "Операция", Centre},
                         {385, 115, "Цвет", Qt::AlignLeft},
                         {505, 73, "Коробки", Centre},
                         {616, 89, "Кол-во", Centre}});
    // A single group level by product. Each product's marks follow as detail rows.
    l.bands += group(Band::Kind::GroupHeader, 0, QStringLiteral("nom"), 20, GroupGrey,
                     {value(1, 2, 600, field(QStringLiteral("nom")), 10, true)}, true);
    l.bands += band(Band::Kind::Detail, 16, {},
                    {value(1, 0, 150, field(QStringLiteral("marka")), 9, false),
                     value(155, 0, 110, productKind(), 9, false),
                     value(270, 0, 110, field(QStringLiteral("vid")), 9, false, Mask::General, Centre),
                     value(385, 0, 115, colourText(), 9, false),
                     value(505, 0, 73, field(QStringLiteral("mass")), 9, false, Mask::General, Centre),
                     value(616, 0, 89, field(QStringLiteral("kolvo")), 9, false, Mask::General, Centre)});
    // The footer sums mass and kolvo for the product, with its name right-aligned to end at x 499,
    // just before the mass column at 505.
    l.bands += group(Band::Kind::GroupFooter, 0, QStringLiteral("nom"), 20, TotalGrey,
                     {totalOf(QStringLiteral("nom"), 2, 499),
                      value(505, 2, 73, sumOf(QStringLiteral("mass")), 9, true),
                      value(616, 2, 90, sumOf(QStringLiteral("kolvo")), 9, true)});
    // The summed mass is printed with Mask::Fixed0, at size 11 and not bold, while the quantity is
    // bold.
    Band summary = band(Band::Kind::Summary, 22, SummaryGrey,
                        {label(402, 2, QStringLiteral("Итого:"), 11, true),
                         value(496, 2, 89, sumOf(QStringLiteral("mass")), 11, false, Mask::Fixed0),
                         value(608, 2, 106, sumOf(QStringLiteral("kolvo")), 11, true)});
    summary.boxed = true;
    l.bands += summary;
    l.bands += pageFooter();
    return l;
}

// wReport gets 22 date parameters, the same data1 to data22 as wReportReference, so both accept
// one parameter list.
TForm20::TForm20(QObject *parent) : PrintLayoutForm("Form20", "w_Report", wReport(), 22, parent)
{
    w_Report = query();
    Form20 = this;
}

report::Layout TForm20::layout() const
{
    report::Layout l;
    l.bands = opening();
    l.bands += titleBand(29, 10, 0);
    l.bands += band(Band::Kind::ReportHeader, 2);
    l.bands += captions({{1, 155, "Изделие", Qt::AlignLeft},
                         {162, 110, "Операция", Centre},
                         {278, 61, "Цвет", Centre},
                         {345, 113, "Вид продукции", Qt::AlignLeft},
                         {478, 34, "Часы", Centre},
                         {530, 34, "Брак", Centre},
                         {570, 66, "Кол-во", Centre},
                         {642, 74, "Сумма с р/к", Centre}});
    // A single group level by worker. The detail rows follow in the query's order of mark,
    // operation kind and operation.
    l.bands += group(Band::Kind::GroupHeader, 0, QStringLiteral("fio"), 20, GroupGrey,
                     {value(1, 2, 600, field(QStringLiteral("fio")), 10, true)}, true);
    l.bands += band(Band::Kind::Detail, 16, {},
                    {value(1, 0, 155, field(QStringLiteral("marka")), 8, false),
                     value(162, 0, 110, field(QStringLiteral("vid")), 8, false, Mask::General, Centre),
                     value(278, 0, 61, field(QStringLiteral("color")), 8, false, Mask::General, Centre),
                     value(345, 0, 113, productKind(), 8, false),
                     value(478, 0, 34, field(QStringLiteral("sum_time")), 8, false, Mask::General, Centre),
                     value(530, 0, 34, field(QStringLiteral("brk")), 8, false, Mask::General, Centre),
                     value(570, 0, 66, field(QStringLiteral("kolvo")), 8, false, Mask::General, Centre),
                     value(642, 0, 74, field(QStringLiteral("summa")), 8, false, Mask::Fixed2, Centre)});
    // The first line, at y 2, holds the worker's totals on TotalGrey. At y 26 are the captions of
    // the table that the loop below adds.
    QVector<Item> footer = {
        totalOf(QStringLiteral("fio"), 2, 523),
        value(529, 2, 35, sumOf(QStringLiteral("brk")), 9, true, Mask::General, Qt::AlignLeft, TotalGrey),
        value(570, 2, 66, sumOf(QStringLiteral("kolvo")), 9, true, Mask::General, Qt::AlignLeft, TotalGrey),
        value(642, 2, 74, sumOf(QStringLiteral("summa")), 9, true, Mask::Fixed2, Qt::AlignLeft, TotalGrey),
        label(435, 26, QStringLiteral("Часы"), 9, true),
        label(497, 26, QStringLiteral("Сумма с р/к (р.)"), 9, true),
        label(611, 26, QStringLiteral("Сумма без р/к (р.)"), 9, true),
    };
    // One line of the worker's table. A null hours function leaves the hours cell out. masked
    // prints hours with two decimals. A labelWidth of 0 means the default of 86.
    struct Row
    {
        const char *label;
        std::function<double(const Context &)> hours, amount;
        bool masked;
        int labelWidth;
    };
    // Reads one named column from the current row. These per-worker fatigue values are the same on
    // every row of the worker, so they are not summed.
    const auto f = [](const char *name) {
        const QString n = QString::fromLatin1(name);
        return [n](const Context &c) { return c.number(n); };
    };
    // The worker's total hours: summed sum_time plus the four fatigue hour columns. amountAll
    // below adds the matching money columns in the same way.
    const auto hoursAll = [](const Context &c) {
        return c.sum(QStringLiteral("sum_time")) + c.number(QStringLiteral("f_sum7h")) + c.number(QStringLiteral("f_sum7h_n"))
               + c.number(QStringLiteral("f_sum8h")) + c.number(QStringLiteral("f_sum8h_n"));
    };
    const auto amountAll = [](const Context &c) {
        return c.sum(QStringLiteral("summa")) + c.number(QStringLiteral("f_sum7")) + c.number(QStringLiteral("f_sum7_n"))
               + c.number(QStringLiteral("f_sum8")) + c.number(QStringLiteral("f_sum8_n"));
    };
    // The hourly price of piece work; no hours print 0.
    const auto hourPrice = [](const Context &c) {
        const double hours = c.sum(QStringLiteral("sum_time"));
        return hours == 0 ? 0.0 : c.sum(QStringLiteral("summa")) / hours;
    };
    // The table's order is its print order: four fatigue lines, piece work, the total, then the
    // hourly price, which has no hours.
    const QVector<Row> table = {
        {"Хоз. раб. (дн.)", f("f_sum7h"), f("f_sum7"), false, 0},
        {"Хоз. раб. (нч.)", f("f_sum7h_n"), f("f_sum7_n"), false, 0},
        {"Ср. сд. (дн.)", f("f_sum8h"), f("f_sum8"), false, 0},
        {"Ср. сд. (нч.)", f("f_sum8h_n"), f("f_sum8_n"), false, 0},
        {"Сдел.", [](const Context &c) { return c.sum(QStringLiteral("sum_time")); },
         [](const Context &c) { return c.sum(QStringLiteral("summa")); }, true, 0},
        {"Итого:", hoursAll, amountAll, true, 0},
        {"Цена ср. сд. за 1 ч.:", nullptr, hourPrice, true, 114},
    };
    // Lines start at y 46 and step 25, so the seven rows sit at 46, 71, 96, 121, 146, 171 and 196,
    // inside the 224-high footer.
    int y = 46;
    for (const Row &row : table) {
        // Money always with its two decimals; hours as the rows give them.
        const Mask hoursMask = row.masked ? Mask::Fixed2 : Mask::General;
        footer += label(320, y, QString::fromUtf8(row.label), 9, true, row.labelWidth ? row.labelWidth : 86);
        if (row.hours)
            footer += value(407, y, 86, number(row.hours), 9, true, hoursMask);
        footer += value(497, y, 90, number(row.amount), 9, true, Mask::Fixed2);
        // The function is copied into the lambda because row refers into the local table, which is
        // gone once layout() returns and before any value is computed.
        const auto amount = row.amount;
        footer += value(619, y, 86, number([amount](const Context &c) { return numbers::withoutRegionalCoefficient(amount(c)); }), 9, true, Mask::Fixed2);
        y += 25;
    }
    // The footer's height of 224 must stay above the last row's y plus its text whenever rows are
    // added to the table.
    l.bands += group(Band::Kind::GroupFooter, 0, QStringLiteral("fio"), 224, {}, footer);
    const auto all = [](const Context &c) {
        return c.sum(QStringLiteral("summa")) + c.number(QStringLiteral("f_sum7_all")) + c.number(QStringLiteral("f_sum8_all"));
    };
    // Money under its two captions, each line named; pieces on a line of their own below.
    const auto grandLabel = [](int y, const char *text) {
        return label(250, y, QString::fromUtf8(text), 11, true, 225, Qt::AlignRight);
    };
    // Money cells in the summary share one form: 106 wide, bold size 11, two decimals, on
    // TotalGrey.
    const auto money = [](int x, int y, Value v) { return value(x, y, 106, std::move(v), 11, true, Mask::Fixed2, Qt::AlignLeft, TotalGrey); };
    // Money lines at y 32, 58, 84 and 110, 26 apart, under the captions at y 8. The summed
    // quantity stands on its own line at y 136, inside a band 162 high.
    Band summary = band(Band::Kind::Summary, 162, {},
        {label(10, 136, QStringLiteral("Кол-во:"), 11, true),
         value(80, 136, 120, sumOf(QStringLiteral("kolvo")), 11, true, Mask::General, Qt::AlignLeft, TotalGrey),
         label(481, 8, QStringLiteral("Сумма с р/к"), 9, true, 106, Centre),
         label(593, 8, QStringLiteral("Сумма без р/к"), 9, true, 106, Centre),
         grandLabel(32, "Сделка:"),
         money(481, 32, sumOf(QStringLiteral("summa"))),
         money(593, 32, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.sum(QStringLiteral("summa"))); })),
         grandLabel(58, "Хоз.р.:"),
         money(481, 58, field(QStringLiteral("f_sum7_all"))),
         money(593, 58, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.number(QStringLiteral("f_sum7_all"))); })),
         grandLabel(84, "Ср.сд.:"),
         money(481, 84, field(QStringLiteral("f_sum8_all"))),
         money(593, 84, number([](const Context &c) { return numbers::withoutRegionalCoefficient(c.number(QStringLiteral("f_sum8_all"))); })),
         grandLabel(110, "Итого:"),
         money(481, 110, number(all)),
         money(593, 110, number([all](const Context &c) { return numbers::withoutRegionalCoefficient(all(c)); }))});
    summary.boxed = true;
    l.bands += summary;
    l.bands += pageFooter();
    return l;
}

// Two date parameters, for iReport's single period.
TForm21::TForm21(QObject *parent) : PrintLayoutForm("Form21", "i_Report", iReport(), 2, parent)
{
    i_Report = query();
    Form21 = this;
}

report::Layout TForm21::layout() const
{
    report::Layout l;
    l.bands = opening();
    l.bands += titleBand(20, 9, 0);
    l.bands += band(Band::Kind::ReportHeader, 2);
    l.bands += captions({{4, 193, "Изделие", Qt::AlignLeft},
                         {200, 105, "Операция", Qt::AlignLeft},
                         {307, 40, "Цвет", Centre},
                         {350, 120, "Вид продукции", Qt::AlignLeft},
                         {470, 33, "Брак", Centre},
                         {505, 71, "Коробки", Centre},
                         {575, 63, "Кол-во", Centre},
                         {642, 74, "Сумма с р/к", Centre}});
    // A single group level by product, kept together with its footer in the same way as in
    // TForm17.
    l.bands += group(Band::Kind::GroupHeader, 0, QStringLiteral("nom"), 20, GroupGrey,
                     {value(1, 2, 600, field(QStringLiteral("nom")), 10, true)}, true);
    l.bands += band(Band::Kind::Detail, 16, {},
                    {value(4, 0, 197, field(QStringLiteral("marka")), 9, false),
                     value(200, 0, 105, field(QStringLiteral("vid")), 9, false),
                     value(307, 0, 40, field(QStringLiteral("color")), 9, false, Mask::General, Centre),
                     value(350, 0, 120, productKind(), 9, false),
                     value(474, 0, 25, field(QStringLiteral("brk")), 9, false, Mask::General, Centre),
                     value(505, 0, 71, field(QStringLiteral("mass")), 9, false, Mask::General, Centre),
                     value(575, 0, 63, field(QStringLiteral("kolvo")), 9, false, Mask::General, Centre),
                     value(642, 0, 72, field(QStringLiteral("summa")), 9, false, Mask::Fixed2, Centre)});
    // The footer sums brak, mass, quantity and summa for the product. The label ends at x 464,
    // before the brak column at 470.
    l.bands += group(Band::Kind::GroupFooter, 0, QStringLiteral("nom"), 20, TotalGrey,
                     {totalOf(QStringLiteral("nom"), 2, 464),
                      value(470, 2, 33, sumOf(QStringLiteral("brk")), 9, true),
                      value(502, 2, 71, sumOf(QStringLiteral("mass")), 9, true, Mask::Fixed2),
                      value(575, 2, 63, sumOf(QStringLiteral("kolvo")), 9, true),
                      value(642, 2, 76, sumOf(QStringLiteral("summa")), 9, true, Mask::Fixed2)});
    // The grand totals repeat the footer's four sums on TotalGrey. They are printed at size 11 and
    // not bold, with summa to two decimals.
    Band summary = band(Band::Kind::Summary, 25, SummaryGrey,
                        {label(377, 3, QStringLiteral("Итого:"), 11, true),
                         value(470, 3, 32, sumOf(QStringLiteral("brk")), 11, false, Mask::General, Qt::AlignLeft, TotalGrey),
                         value(502, 3, 71, sumOf(QStringLiteral("mass")), 11, false, Mask::General, Qt::AlignLeft, TotalGrey),
                         value(575, 3, 63, sumOf(QStringLiteral("kolvo")), 11, false, Mask::General, Qt::AlignLeft, TotalGrey),
                         value(642, 3, 72, sumOf(QStringLiteral("summa")), 11, false, Mask::Fixed2, Qt::AlignLeft, TotalGrey)});
    summary.boxed = true;
    l.bands += summary;
    l.bands += pageFooter();
    return l;
}
