// The shared data module (TDataModule6): the connection and the shared datasets.
#include "DataModule.h"

#include "Command.h"
#include "Connection.h"
#include "Schema.h"
#include "SqlFormat.h"
#include "Table.h"
#include "Dataset.h"
#include "widgets/Dialogs.h"

#include <QStringList>

// Global handle to the module; the destructor resets it to null only while it still points at the
// instance being destroyed.
TDataModule6 *DataModule6 = nullptr;

namespace {

// Makes a dataset on the module's main connection with the module as its Qt parent, so the
// destructor's sweep of direct children deletes it before the connection goes.
Dataset *makeQuery(TDataModule6 *owner, const QString &name, const QStringList &lines)
{
    auto *query = new Dataset(owner->ADO_DB, owner);
    query->setObjectName(name);
    query->setSqlLines(lines);
    return query;
}

// Same as makeQuery for statements that read nothing back; the lines are kept as given and joined
// with newlines when run.
Command *makeCommand(TDataModule6 *owner, const QString &name, const QStringList &lines)
{
    auto *command = new Command(owner->ADO_DB, owner);
    command->setObjectName(name);
    command->setSqlLines(lines);
    return command;
}

// Each record's worker is the person whose id or whose personnel code is the
// record's w_id (both, when they are two people). As one list of keys the
// server joins it by hash instead of two index probes a record, which at
// 3,000 workers was most of the time a list took; the rows are those of the
// reference text, which a test compares on a generated plant.
const QString WorkerKeys = QStringLiteral(
    "(select id as key, s_caption from cmn_contractor.person union all "
    "select s_code::t_id, s_caption from cmn_contractor.person where s_code::t_id is distinct from id) person");

// Rewrites the reference text: the person table becomes the WorkerKeys list and the two-way match
// becomes one equality on key. A person with id 5 and code 7 gives keys 5 and 7, so records with
// w_id 5 or 7 both find that person; a person whose code equals its id yields one key, not two
// matching rows. Both branches of the reference text hold these exact fragments; spelling them
// differently there leaves the text unrewritten.
QStringList shiftListLines(int shift)
{
    QStringList lines = TDataModule6::shiftListReferenceLines(shift);
    for (QString &line : lines) {
        line.replace(QStringLiteral("cmn_contractor.person person"), WorkerKeys);
        line.replace(QStringLiteral("(w_id=person.id or s_code::t_id=w_id)"), QStringLiteral("person.key=w_id"));
    }
    return lines;
}

// The day-hours sum is inlined three times: as the total, in the zero test and as the divisor, so
// a worker with no hours gets an average price of 0 instead of a division by zero. Only the shift
// number is formatted into the text; month, year and the two dates stay parameters, declared by
// the constructor.
QStringList hoursTimesheetLines(int shift)
{
    const QString s = TDataModule6::dayHoursSum();
    return {
        QStringLiteral("select person.s_caption fio, "),
        QStringLiteral("(") + s + QStringLiteral(") as summ, "),
        QStringLiteral("case when (") + s + QStringLiteral(")=0 then 0 else"),
        QStringLiteral("(sum(s.cena*(kol_vo-brak))/(") + s
            + QStringLiteral(")) end ::numeric(10,2) as average_price, sum(s.cena*(kol_vo-brak))::numeric(10,2) as cena_all,"),
        QStringLiteral("h_tabel.*"),
        QStringLiteral("from accounts_dep.h_tabel, accounts_dep.erp_person_at person, accounts_dep.smena s where "),
        // Names as of the row's month: a closed month reads as it was closed.
        QStringLiteral("h_tabel.w_id=person.s_code::integer and ") + sql::asOfMonth({QStringLiteral("person")}, QStringLiteral("h_tabel"), QStringLiteral(":yea"), QStringLiteral(":mnth"))
            + QStringLiteral(" and h_tabel.smena=%1 and month=:mnth and s.w_id = h_tabel.w_id and").arg(shift),
        QStringLiteral("h_tabel.year=:yea and s.data >=:date1 and s.data <:date2"),
        QStringLiteral("group by person.s_caption,h_tabel.w_id,h_tabel.month,h_tabel.year,h_tabel.smena,h_tabel.id "),
        QStringLiteral("order by fio"),
    };
}

} // namespace

// The shift lists' statement as first written (see shiftListLines).
QStringList TDataModule6::shiftListReferenceLines(int shift)
{
    // Shift 1 has its own text: a different column order, the id first and != for the mark. Every
    // other number takes the second text with the shift formatted in.
    if (shift == 1) {
        return {
            QStringLiteral("select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, "),
            QStringLiteral("smena.cena,person.s_caption fio, izdel.marka, vid_oper.vid, (SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, oper.naimen,  smena.brak, smena.kol_vo::numeric,"),
            QStringLiteral("round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, color,time, smena.ok, vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use"),
            QStringLiteral("from cmn_contractor.person person, accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper "),
            QStringLiteral("where smena.i_id=izdel.id and smena.o_id=oper.id and (w_id=person.id or s_code::t_id=w_id) and "),
            QStringLiteral("oper.vid=vid_oper.id and smena.smena=1 and smena.data=:data and ok!=:ok order by "),
            QStringLiteral("fio, izdel.marka, vid_oper.vid, oper.naimen, color"),
        };
    }
    return {
        QStringLiteral("select smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, "),
        QStringLiteral("smena.cena, s_caption fio, izdel.marka, vid_oper.vid, (SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, oper.naimen, smena.kol_vo::numeric, smena.brak, "),
        QStringLiteral("round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, smena.id, color,time,smena.ok,vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use  "),
        QStringLiteral("from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper "),
        QStringLiteral("where smena.i_id=izdel.id and smena.o_id=oper.id and (w_id=person.id or s_code::t_id=w_id) and "),
        QStringLiteral("oper.vid=vid_oper.id and smena.smena=%1 and smena.data=:data and ok<>:ok order by fio").arg(shift),
    };
}

// Builds coalesce(d1,0)+…+coalesce(d31,0): an empty day counts as 0 instead of making the whole
// sum null. For d1=8, d2=4 and the rest empty the sum is 12.
QString TDataModule6::dayHoursSum()
{
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days.append(QStringLiteral("coalesce(d%1,0)").arg(d));
    return days.join(QLatin1Char('+'));
}

// The 31 day columns d1 to d31 joined by commas, with no coalesce, for lists of columns.
QString TDataModule6::dayCells()
{
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days.append(QStringLiteral("d%1").arg(d));
    return days.join(QLatin1Char(','));
}

// The connection is made in the initializer list, before any dataset, since each dataset is handed
// it. It is not opened here, and nothing here runs a statement.
TDataModule6::TDataModule6(QObject *parent) : QObject(parent), ADO_DB(new Connection)
{
    setObjectName(QStringLiteral("DataModule6"));

    Workers = makeQuery(this, QStringLiteral("Workers"),
                        {QStringLiteral("select * from accounts_dep.person order by fio")});
    Izdel = makeQuery(this, QStringLiteral("Izdel"),
                      {QStringLiteral("select *  from accounts_dep.IZDEL order by marka")});
    // A Table is given its table name apart from its select text.
    Vid_oper = new Table(ADO_DB, this);
    Vid_oper->setObjectName(QStringLiteral("Vid_oper"));
    Vid_oper->setTableName(QStringLiteral("accounts_dep.vid_oper"));
    Vid_oper->setSql(QStringLiteral("select * from accounts_dep.VID_OPER order by vid"));
    Oper = makeQuery(this, QStringLiteral("Oper"), {
        QStringLiteral("select izdel.MARKA, vid_oper.VID, oper.NAIMEN, i.s_caption  , (SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn,"),
        QStringLiteral("count(o_id) norma, min(price)::numeric cena, oper.id, oper.i_id, oper.VID as oper_vid "),
        QStringLiteral("from accounts_dep.norm,accounts_dep.OPER,accounts_dep.IZDEL,accounts_dep.VID_OPER, cmn_classifier.item i"),
        QStringLiteral("where OPER.i_id=IZDEL.id and norm.o_id=oper.id and oper.vid=vid_oper.id and i.id =izdel.id_class_item"),
        QStringLiteral("group by izdel.MARKA, vid_oper.VID, oper.NAIMEN, oper.id, oper.i_id, oper.VID, i.s_caption  "),
        QStringLiteral("order by izdel.marka, vid_oper.vid, oper.naimen"),
    });

    // Pointers to the four members let one loop fill them, each at index shift minus one.
    Dataset **lists[] = {&Smena1, &Smena2, &Smena3, &Smena4};
    for (int shift = 1; shift <= 4; ++shift) {
        Dataset *list = makeQuery(this, QStringLiteral("Smena%1").arg(shift), shiftListLines(shift));
        // Each list needs both parameters set before it opens; the date is typed as a date-time.
        list->declareParam(QStringLiteral("data"), ParamList::Type::DateTime);
        list->declareParam(QStringLiteral("ok"), ParamList::Type::Text);
        // Shift 1 starts by leaving approved records out; the login sets all four
        // to a mark no record carries.
        list->setParam(QStringLiteral("ok"), shift == 1 ? QString::fromUtf16(marks::Approved)
                                                        : QString::fromUtf16(marks::Nothing));
        *lists[shift - 1] = list;
    }

    // Hours sheets exist for shifts 1 to 3 only, with no fourth.
    Dataset **sheets[] = {&H_Tabel_1, &H_Tabel_2, &H_Tabel_3};
    for (int shift = 1; shift <= 3; ++shift) {
        Dataset *sheet = makeQuery(this, QStringLiteral("H_Tabel_%1").arg(shift), hoursTimesheetLines(shift));
        sheet->declareParam(QStringLiteral("mnth"), ParamList::Type::Integer);
        sheet->declareParam(QStringLiteral("yea"), ParamList::Type::Integer);
        sheet->declareParam(QStringLiteral("date1"), ParamList::Type::DateTime);
        sheet->declareParam(QStringLiteral("date2"), ParamList::Type::DateTime);
        *sheets[shift - 1] = sheet;
    }

    Oper_ins = makeCommand(this, QStringLiteral("Oper_ins"),
                           {QStringLiteral("insert into accounts_dep.oper(vid, naimen, i_id, cena_new) "),
                            QStringLiteral("values (:oper_vid, :naimen, :i_id, :cena_new)")});
    Oper_ed = makeCommand(this, QStringLiteral("Oper_ed"),
                          {QStringLiteral("update accounts_dep.oper set vid=:oper_vid, naimen=:naimen,  i_id=:i_id, cena_new=:cena_new where id=:id")});
    Oper_del = makeCommand(this, QStringLiteral("Oper_del"),
                           {QStringLiteral("delete from accounts_dep.oper where id=:id")});
    // Insert and update share the four value parameters; only update and delete take the id.
    for (Command *c : {Oper_ins, Oper_ed}) {
        c->declareParam(QStringLiteral("oper_vid"), ParamList::Type::Integer);
        c->declareParam(QStringLiteral("naimen"), ParamList::Type::Integer);
        c->declareParam(QStringLiteral("i_id"), ParamList::Type::Integer);
        // A price typed with the database's separator, compared on the server.
        c->declareParam(QStringLiteral("cena_new"), ParamList::Type::Text);
    }
    Oper_ed->declareParam(QStringLiteral("id"), ParamList::Type::Integer);
    Oper_del->declareParam(QStringLiteral("id"), ParamList::Type::Integer);

    // These have no text yet: it is set at the time of use (lookUp replaces Control's text each
    // call).
    Control = makeQuery(this, QStringLiteral("Control"), {});
    SQL_exec = makeCommand(this, QStringLiteral("SQL_exec"), {});
    DelSmena = makeCommand(this, QStringLiteral("DelSmena"), {});
    H_Tabel_ins = makeCommand(this, QStringLiteral("H_Tabel_ins"), {});
}

// Takes ownership: the previous reports connection is deleted. Passing the one already held does
// nothing, so it is never deleted while kept. Passing null deletes the old one and keeps none.
void TDataModule6::setReportsConnection(Connection *connection)
{
    if (connection == m_reports)
        return;
    delete m_reports;
    m_reports = connection;
}

// Children are deleted here by hand because the QObject base destructor would delete them only
// after this body, when the connection they point to is already gone.
TDataModule6::~TDataModule6()
{
    // Datasets are children of this object and go first; the connection last.
    const auto children = findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    delete m_reports;
    delete ADO_DB;
    if (DataModule6 == this)
        DataModule6 = nullptr;
}

// Maps 1 to 4 onto the shift lists; any other number gives null, which callers must check.
Dataset *TDataModule6::shiftList(int shift) const
{
    switch (shift) {
    case 1: return Smena1;
    case 2: return Smena2;
    case 3: return Smena3;
    case 4: return Smena4;
    default: return nullptr;
    }
}

// Reuses the one Control dataset: clears its text, sets the given statement, opens it, reads the
// field from the row it stands on, then closes. An empty result gives an invalid QVariant. The
// statement carries no parameters, so its values must already be in the text.
QVariant TDataModule6::lookUp(const QString &statement, const QString &field)
{
    Control->close();
    Control->clearSql();
    Control->addSql(statement);
    Control->open();
    const QVariant value = Control->isEmpty() ? QVariant() : Control->value(field);
    Control->close();
    return value;
}

// The statement must name its count column cnt. An empty result turns into 0, which counts as
// none. Only a count above 0 shows the message and returns true.
bool TDataModule6::CountExists(const QString &statement, const QString &message)
{
    const bool exists = lookUp(statement, QStringLiteral("cnt")).toLongLong() > 0;
    if (exists)
        dialogs::error(message);
    return exists;
}

// Only the first separator is replaced: a comma if there is one, else a dot. With the delimiter
// ".", "12,50" becomes "12.50" and "1,234.5" becomes "1.234.5". Text with neither is returned
// unchanged. An empty delimiter is set to "." and stays so for later calls.
QString TDataModule6::FormatDecimal(const QString &text)
{
    int pos = text.indexOf(QLatin1Char(','));
    if (pos < 0)
        pos = text.indexOf(QLatin1Char('.'));
    if (pos < 0)
        return text;
    if (DecimalDelimiter.isEmpty())
        DecimalDelimiter = QStringLiteral(".");
    QString result = text;
    result.replace(pos, 1, DecimalDelimiter);
    return result;
}
