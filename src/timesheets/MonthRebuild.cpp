// The month rebuilds of the hours timesheet, and the month check built on them.
#include "MonthRebuild.h"

#include "data/Command.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/SqlFormat.h"
#include "data/Transaction.h"

#include <QDate>
#include <QPair>

#include <optional>

#include <algorithm>

namespace rebuild {

namespace {

// Integers are written into the SQL text through sql::integer rather than bound as parameters.
QString n(qint64 v) { return sql::integer(v); }

// The day parameter as the windows pass it: 5.3.2024.
QString dayText(int day, int month, int year) { return QStringLiteral("%1.%2.%3").arg(day).arg(month).arg(year); }

// Shift rows carry smena>0 and the other kind smena=0, so each kind deletes only its own rows:
// Shift, 3, 2024 gives "delete … where smena>0 and month=3 and year=2024".
QString deleteMonth(Kind kind, int month, int year)
{
    return (kind == Kind::Shift ? QStringLiteral("delete from accounts_dep.h_tabel where smena>0 and month=")
                                : QStringLiteral("delete from accounts_dep.h_tabel where smena=0 and month="))
           + n(month) + QStringLiteral(" and year=") + n(year);
}

// Writers of single cells wait while a month is made anew (they would
// otherwise race the rebuild for rows of new keys); reads go on. Held to the
// end of the running transaction.
void holdWriters(TDataModule6 &module)
{
    // In PostgreSQL, share row exclusive conflicts with the row exclusive lock that insert, update
    // and delete take and with itself, but not with plain selects, so writers and a second rebuild
    // wait while readers go on.
    module.DelSmena->execute(QStringLiteral("lock table accounts_dep.h_tabel in share row exclusive mode"));
}

template<typename Day>
void eachDay(TDataModule6 &module, Kind kind, int month, int year, const Progress &progress, Day day)
{
    // Lock, refusal, deletion and every day's writes run in one db::transaction, so they belong to
    // a single unit.
    db::transaction(*module.ADO_DB, [&] {
        holdWriters(module);
        // A closed month is refused before anything starts, with the
        // database's own words, also when it has no rows to refuse.
        module.DelSmena->execute(QStringLiteral("select accounts_dep.refuse_closed_month(%1, %2)").arg(year).arg(month));
        // The month of this kind is emptied first, so the first day that meets a key inserts its
        // row and later days update it.
        module.DelSmena->execute(deleteMonth(kind, month, year));
        // February 2024 gives 29, so days 30 and 31 are never written and stay as inserted.
        const int days = QDate(year, month, 1).daysInMonth();
        for (int i = 1; i <= days; ++i) {
            day(i);
            if (progress)
                progress(i, days);
        }
    });
}

} // namespace

// Per day, shift rows sum time by shift and worker, and the other kind sums cnt by person,
// operation, night flag and group; :data is the day.
QString dayQuery(Kind kind)
{
    if (kind == Kind::Shift)
        return QStringLiteral(" select smena, w_id, sum(time) as tim from accounts_dep.smena where data=:data group by smena,w_id;");
    return QStringLiteral(" select f.id_p, f.id_o, f.i_night, sum(f.cnt) as tim, f.id_nom from accounts_dep.fatigue f "
                          "where f.d_date =:data group by f.id_p, f.id_o, f.i_night, f.id_nom order by id_p;");
}

void run(TDataModule6 &module, Kind kind, int month, int year, const Progress &progress)
{
    // The window's and the command line's path, so what is tested is what runs.
    runCounted(module, kind, month, year, progress);
}

// Builds the month cell by cell: for each day and each summed row, it counts timesheet rows with
// the same key and updates that day's column, or inserts a row with it; worker 12 on shift 2 gets
// an insert on day 1 and updates on days 2 onwards.
void runReference(TDataModule6 &module, Kind kind, int month, int year, const Progress &progress)
{
    const QString m = n(month);
    const QString y = n(year);
    Dataset dt(module.ADO_DB);
    dt.setSql(dayQuery(kind));
    dt.declareParam(QStringLiteral("data"), ParamList::Type::DateTime);
    eachDay(module, kind, month, year, progress, [&](int i) {
        // The column of day i, d1 to d31.
        const QString cell = QStringLiteral("d") + n(i);
        dt.close();
        // The date goes in as text in the day.month.year form.
        dt.setParam(QStringLiteral("data"), dayText(i, month, year));
        dt.open();
        for (dt.first(); !dt.eof(); dt.next()) {
            const QString tim = dt.asString(QStringLiteral("tim"));
            if (kind == Kind::Shift) {
                const QString w = dt.asString(QStringLiteral("w_id"));
                const QString s = dt.asString(QStringLiteral("smena"));
                const qint64 cnt = module.lookUp(QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel h_tabel where w_id=")
                                                     + w + QStringLiteral(" and smena=") + s + QStringLiteral(" and month=") + m
                                                     + QStringLiteral(" and year=") + y,
                                                 QStringLiteral("cnt")).toLongLong();
                // Any nonzero count updates every row holding that key.
                if (cnt != 0)
                    module.H_Tabel_ins->execute(QStringLiteral("update accounts_dep.h_tabel set ") + cell + QStringLiteral("='")
                                                + tim + QStringLiteral("' where w_id=") + w + QStringLiteral(" and smena=") + s
                                                + QStringLiteral(" and month=") + m + QStringLiteral(" and year=") + y);
                else
                    module.H_Tabel_ins->execute(QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, ") + cell
                                                + QStringLiteral(") values(") + s + QStringLiteral(", ") + w + QStringLiteral(", ")
                                                + m + QStringLiteral(", ") + y + QStringLiteral(", ") + tim + QLatin1Char(')'));
            } else {
                const QString p = dt.asString(QStringLiteral("id_p"));
                const QString o = dt.asString(QStringLiteral("id_o"));
                const QString night = dt.asString(QStringLiteral("i_night"));
                const QString group = dt.asString(QStringLiteral("id_nom"));
                // The other kind's row key is worker, operation, night flag, month, year and
                // group; the same text serves the count, the update and, through its parts, the
                // insert.
                const QString key = QStringLiteral(" where w_id=") + p + QStringLiteral(" and i_type=") + o
                                    + QStringLiteral(" and i_night=") + night + QStringLiteral(" and month=") + m
                                    + QStringLiteral(" and year=") + y + QStringLiteral(" and id_nom=") + group;
                const qint64 cnt = module.lookUp(QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel h_tabel") + key,
                                                 QStringLiteral("cnt")).toLongLong();
                if (cnt != 0)
                    module.H_Tabel_ins->execute(QStringLiteral("update accounts_dep.h_tabel set ") + cell + QLatin1Char('=') + tim + key);
                else
                    module.H_Tabel_ins->execute(QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, i_night, month, year, ")
                                                + cell + QStringLiteral(", id_nom) values(") + o + QStringLiteral(", ") + p
                                                + QStringLiteral(", ") + night + QStringLiteral(", ") + m + QStringLiteral(", ") + y
                                                + QStringLiteral(", ") + tim + QStringLiteral(",") + group + QLatin1Char(')'));
            }
        }
        // Closed after each day so the next day reopens the query with its own parameter.
        dt.close();
    });
}

namespace {

// Rows with the columns smena, w_id, i_type, i_night, id_nom, fio, d1..d31,
// keyed as the rebuilds key them.
MonthRows monthRows(Dataset &rows)
{
    // Keys are readable labels: shift rows by shift and worker, other rows by kind, day or night,
    // worker and group; two i_type values get their own labels, the rest show their number.
    MonthRows result;
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString worker = QStringLiteral("работник %1 (%2)").arg(rows.asString(QStringLiteral("w_id")),
                                                                    rows.asString(QStringLiteral("fio")).trimmed());
        QString key;
        if (rows.asInt(QStringLiteral("smena")) > 0) {
            key = QStringLiteral("смена %1, ").arg(rows.asInt(QStringLiteral("smena"))) + worker;
        } else {
            const qint64 kind = rows.asInt(QStringLiteral("i_type"));
            key = (kind == 7777 ? QStringLiteral("хоз. работы") : kind == 7778 ? QStringLiteral("ср. сдельная")
                                                                               : QStringLiteral("вид %1").arg(kind))
                  + (rows.asInt(QStringLiteral("i_night")) ? QStringLiteral(", ночь, ") : QStringLiteral(", день, ")) + worker
                  + QStringLiteral(", группа ") + rows.asString(QStringLiteral("id_nom"));
        }
        // A key held twice shows as such rather than hiding a row.
        while (result.contains(key))
            key += QStringLiteral(" (ещё одна строка)");
        // Always 31 cells, also for shorter months, so comparisons can index days 0–30 without
        // checking length.
        QStringList cells;
        for (int d = 1; d <= 31; ++d)
            cells.append(rows.asString(QStringLiteral("d%1").arg(d)));
        result.insert(key, cells);
    }
    return result;
}

// The 31 day sums of a column over the rows of a month, as cells d1..d31.
QString daySums(const QString &column, const QString &date)
{
    // For s.time, s.data and day 5 this gives "sum(s.time) filter (where extract(day from s.data)
    // = 5) as d5"; a day with no rows sums to null.
    QStringList sums;
    for (int d = 1; d <= 31; ++d)
        sums.append(QStringLiteral("sum(%1) filter (where extract(day from %2) = %3) as d%3").arg(column, date).arg(d));
    return sums.join(QStringLiteral(", "));
}

} // namespace

// Reads both kinds of stored rows with worker names, keyed as monthRows keys them, for comparing
// months before and after a change.
MonthRows readMonth(TDataModule6 &module, int month, int year)
{
    Dataset rows(module.ADO_DB);
    rows.setSql(QStringLiteral("select h.smena, h.w_id, h.i_type, h.i_night, h.id_nom, p.fio, ") + TDataModule6::dayCells()
                + QStringLiteral(" from accounts_dep.h_tabel h left join accounts_dep.person p on p.id=h.w_id where h.month=")
                + n(month) + QStringLiteral(" and h.year=") + n(year)
                + QStringLiteral(" order by h.smena, h.w_id, h.i_type, h.i_night, h.id_nom"));
    rows.open();
    return monthRows(rows);
}

namespace {

// The month's rows as the two rebuilds would make them (columns smena, w_id,
// i_type, i_night, id_nom, d1..d31), of one kind or of both.
QString expectedRows(int month, int year, std::optional<Kind> kind)
{
    const QDate first(year, month, 1);
    // %3 is left open for the date column: for March 2024 and s.data the filter runs from 1 March
    // up to, but not including, 1 April.
    const QString period = QStringLiteral(">=%1 and %3<%2").arg(sql::toDate(first), sql::toDate(first.addMonths(1)));
    // Shift rows get 0 for i_type, i_night and id_nom so they line up column by column with
    // storedRows.
    const QString shift = QStringLiteral("select s.smena, s.w_id::bigint as w_id, 0::bigint as i_type, 0::bigint as i_night, "
                                         "0::bigint as id_nom, ") + daySums(QStringLiteral("s.time"), QStringLiteral("s.data"))
                          + QStringLiteral(" from accounts_dep.smena s where s.data") + QString(period).arg(QStringLiteral("s.data"))
                          + QStringLiteral(" group by s.smena, s.w_id");
    const QString fatigue = QStringLiteral("select 0 as smena, f.id_p::bigint as w_id, f.id_o::bigint as i_type, "
                                           "f.i_night::bigint as i_night, f.id_nom::bigint as id_nom, ")
                            + daySums(QStringLiteral("f.cnt"), QStringLiteral("f.d_date"))
                            + QStringLiteral(" from accounts_dep.fatigue f where f.d_date") + QString(period).arg(QStringLiteral("f.d_date"))
                            + QStringLiteral(" group by f.id_p, f.id_o, f.i_night, f.id_nom");
    if (kind == Kind::Shift)
        return shift;
    if (kind == Kind::Fatigue)
        return fatigue;
    // With no kind given, both kinds are produced in one result.
    return shift + QStringLiteral(" union all ") + fatigue;
}

// The month's rows as the timesheet holds them, keyed as expectedRows keys
// them (a shift row's other key columns count as 0).
QString storedRows(int month, int year, std::optional<Kind> kind)
{
    // The except all in throughTable compares by position, so the columns here keep the order of
    // expectedRows: smena, w_id, i_type, i_night, id_nom, then the day cells.
    QString which = QStringLiteral("h.month=") + n(month) + QStringLiteral(" and h.year=") + n(year);
    if (kind == Kind::Shift)
        which += QStringLiteral(" and h.smena>0");
    else if (kind == Kind::Fatigue)
        which += QStringLiteral(" and h.smena=0");
    return QStringLiteral("select h.smena, h.w_id::bigint as w_id, (case when h.smena>0 then 0 else h.i_type end)::bigint as i_type, "
                          "(case when h.smena>0 then 0 else h.i_night end)::bigint as i_night, "
                          "(case when h.smena>0 then 0 else h.id_nom end)::bigint as id_nom, ")
           + TDataModule6::dayCells() + QStringLiteral(" from accounts_dep.h_tabel h where ") + which;
}

} // namespace

namespace {

// The rows the rebuilds would make are computed once, into a table of the
// transaction; what differs is read against it, and the rebuild, when it
// writes, copies from it. Needs a transaction running.
QPair<MonthRows, MonthRows> throughTable(TDataModule6 &module, int month, int year, std::optional<Kind> kind, bool write)
{
    // Needs a transaction already running: the lock and the temporary table both last until it
    // ends.
    Command *c = module.H_Tabel_ins;
    holdWriters(module);
    if (write)
        c->execute(QStringLiteral("select accounts_dep.refuse_closed_month(%1, %2)").arg(year).arg(month));
    // A table of that name already in the session would make the create fail.
    c->execute(QStringLiteral("drop table if exists pg_temp.rebuilt"));
    c->execute(QStringLiteral("create temp table rebuilt on commit drop as select * from (")
               + expectedRows(month, year, kind) + QStringLiteral(") e"));
    // Only the rows that differ leave the server: the timesheet's rows that
    // the rebuilds would not make as they are, and the rows they would make
    // that it does not hold.
    const QString stored = storedRows(month, year, kind);
    const QString rebuilt = QStringLiteral("select * from rebuilt");
    // except all keeps duplicates by count: a row held twice in one side and once in the other
    // leaves one copy.
    const auto rowsOf = [&](const QString &these, const QString &butNot) {
        Dataset rows(module.ADO_DB);
        rows.setSql(QStringLiteral("select d.*, p.fio from (select * from (") + these
                    + QStringLiteral(") a except all select * from (") + butNot
                    + QStringLiteral(") b) d left join accounts_dep.person p on p.id=d.w_id"));
        rows.open();
        return monthRows(rows);
    };
    // First the stored rows that would go, then the computed rows that would come; a key in both
    // means the same row differs in some day.
    const QPair<MonthRows, MonthRows> difference = {rowsOf(stored, rebuilt), rowsOf(rebuilt, stored)};
    if (write) {
        QStringList cells;
        for (int d = 1; d <= 31; ++d)
            cells.append(QStringLiteral("d%1").arg(d));
        const QString days = cells.join(QStringLiteral(", "));
        const QString m = n(month);
        const QString y = n(year);
        // Only the kinds asked for are replaced; with no kind given, both are deleted and copied
        // from the table.
        if (kind != Kind::Fatigue) {
            c->execute(deleteMonth(Kind::Shift, month, year));
            c->execute(QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, ") + days
                       + QStringLiteral(") select smena, w_id, ") + m + QStringLiteral(", ") + y + QStringLiteral(", ") + days
                       + QStringLiteral(" from rebuilt where smena>0"));
        }
        if (kind != Kind::Shift) {
            c->execute(deleteMonth(Kind::Fatigue, month, year));
            c->execute(QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, i_night, month, year, id_nom, ") + days
                       + QStringLiteral(") select i_type, w_id, i_night, ") + m + QStringLiteral(", ") + y
                       + QStringLiteral(", id_nom, ") + days + QStringLiteral(" from rebuilt where smena=0"));
        }
    }
    return difference;
}

} // namespace

// Lists a removed row with its hour total, a changed row day by day (empty shown as "пусто"), and
// a missing row with its total; cells that are not numbers add 0 to the total.
QStringList differences(const MonthRows &before, const MonthRows &after)
{
    QStringList lines;
    const auto hours = [](const QStringList &cells) {
        qint64 sum = 0;
        for (const QString &c : cells)
            sum += c.toLongLong();
        return sum;
    };
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key())) {
            lines.append(QStringLiteral("%1: строки быть не должно (в ней %2 ч.)").arg(it.key()).arg(hours(it.value())));
            continue;
        }
        const QStringList &now = after[it.key()];
        for (int d = 0; d < 31; ++d)
            if (it.value().at(d) != now.at(d))
                lines.append(QStringLiteral("%1: день %2: %3 → %4")
                                 .arg(it.key())
                                 .arg(d + 1)
                                 .arg(it.value().at(d).isEmpty() ? QStringLiteral("пусто") : it.value().at(d),
                                      now.at(d).isEmpty() ? QStringLiteral("пусто") : now.at(d)));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            lines.append(QStringLiteral("%1: строки нет, а должна быть (%2 ч.)").arg(it.key()).arg(hours(it.value())));
    return lines;
}

// A row in both counts its differing days, and a row on one side counts its filled cells: a
// missing row with 5 filled days adds 5.
int changedCells(const MonthRows &before, const MonthRows &after)
{
    const auto filled = [](const QStringList &cells) {
        return int(std::count_if(cells.cbegin(), cells.cend(), [](const QString &c) { return !c.isEmpty(); }));
    };
    int count = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend()) {
            count += filled(it.value());
            continue;
        }
        for (int d = 0; d < 31; ++d)
            count += it.value().at(d) != now->at(d) ? 1 : 0;
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            count += filled(it.value());
    return count;
}

int runCounted(TDataModule6 &module, Kind kind, int month, int year, const Progress &progress)
{
    // The work is done before any progress is reported, so the progress runs from 1 to the month's
    // day count at once after it.
    return db::transaction(*module.ADO_DB, [&] {
        const auto [before, after] = throughTable(module, month, year, kind, true);
        const int days = QDate(year, month, 1).daysInMonth();
        if (progress)
            for (int d = 1; d <= days; ++d)
                progress(d, days);
        // The number of cells the rebuild changed.
        return changedCells(before, after);
    });
}

namespace {

// Runs both rebuilds in the running transaction and says what they changed.
QStringList runBoth(TDataModule6 &module, int month, int year)
{
    // What the rebuilds change is what differs now, read under their lock.
    const auto [before, after] = throughTable(module, month, year, std::nullopt, true);
    // Readable lines for each changed row and day.
    return differences(before, after);
}

} // namespace

QStringList check(TDataModule6 &module, int month, int year)
{
    QStringList lines;
    // What the rebuilds would make of the month, computed without writing
    // (a closed month is checked as well), both readings under the lock.
    db::rolledBack(*module.ADO_DB, [&] {
        const auto [before, after] = throughTable(module, month, year, std::nullopt, false);
        lines = differences(before, after);
    });
    return lines;
}

QStringList rebuildBoth(TDataModule6 &module, int month, int year)
{
    // Both kinds are replaced in one transaction, and the lines describe what changed.
    return db::transaction(*module.ADO_DB, [&] { return runBoth(module, month, year); });
}

} // namespace rebuild
