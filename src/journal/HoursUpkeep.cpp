// Keeps the hours timesheet's day cells equal to the records they count.
#include "HoursUpkeep.h"

#include "data/Command.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/SqlFormat.h"

#include <QStringList>

#include <algorithm>
#include <tuple>

namespace hours {

namespace {

// A row key leaves the day out, so every cell of one month shares a row. Year comes before month,
// so rows sort in time order within a worker.
auto rowKey(const ShiftCell &c) { return std::make_tuple(c.workerId, c.shift, c.day.year(), c.day.month()); }
auto rowKey(const FatigueCell &c)
{
    return std::make_tuple(c.workerId, c.kind, c.night, c.day.year(), c.day.month(), c.group);
}
// A cell key adds the day as a Julian day number. Cells for the same worker and shift on 3 and 5
// March share a row key but have two cell keys.
auto cellKey(const ShiftCell &c) { return std::make_tuple(c.workerId, c.shift, c.day.toJulianDay()); }
auto cellKey(const FatigueCell &c) { return std::make_tuple(c.workerId, c.kind, c.night, c.group, c.day.toJulianDay()); }

// The cells, each key once, in key order: for rows, the order every writer
// locks them in.
template<typename Cell, typename Key>
QVector<Cell> distinct(QVector<Cell> cells, Key key)
{
    // std::unique drops only adjacent equal keys, which is why the cells are sorted by the same
    // key first.
    std::sort(cells.begin(), cells.end(), [&](const Cell &a, const Cell &b) { return key(a) < key(b); });
    cells.erase(std::unique(cells.begin(), cells.end(), [&](const Cell &a, const Cell &b) { return key(a) == key(b); }),
                cells.end());
    return cells;
}

template<typename Cell>
QVector<Cell> distinctRows(const QVector<Cell> &cells)
{
    return distinct(cells, [](const Cell &c) { return rowKey(c); });
}

template<typename Cell>
QVector<Cell> distinctCells(const QVector<Cell> &cells)
{
    return distinct(cells, [](const Cell &c) { return cellKey(c); });
}

// Numbers are written into the statement text as formatted by sql::integer.
QString n(qint64 value) { return sql::integer(value); }

QString rowWhere(const ShiftCell &c)
{
    return QStringLiteral(" where w_id=") + n(c.workerId) + QStringLiteral(" and smena=") + n(c.shift)
           + QStringLiteral(" and month=") + n(c.day.month()) + QStringLiteral(" and year=") + n(c.day.year());
}

// smena=0 separates fatigue rows from shift rows, which always have smena>0, matching the two
// partial conflict targets of the upserts.
QString rowWhere(const FatigueCell &c)
{
    return QStringLiteral(" where w_id=") + n(c.workerId) + QStringLiteral(" and i_type=") + n(c.kind)
           + QStringLiteral(" and i_night=") + n(c.night) + QStringLiteral(" and month=") + n(c.day.month())
           + QStringLiteral(" and year=") + n(c.day.year()) + QStringLiteral(" and id_nom=") + n(c.group)
           + QStringLiteral(" and smena=0");
}

// The sum over no records is null, which recomputeCells takes as a cell left empty.
QString recordHours(const ShiftCell &c)
{
    return QStringLiteral("select sum(time) from accounts_dep.smena where w_id=") + n(c.workerId)
           + QStringLiteral(" and smena=") + n(c.shift) + QStringLiteral(" and data=") + sql::toDate(c.day);
}

QString recordHours(const FatigueCell &c)
{
    return QStringLiteral("select sum(f.cnt) from accounts_dep.fatigue f where f.id_p=") + n(c.workerId)
           + QStringLiteral(" and f.id_o=") + n(c.kind) + QStringLiteral(" and f.i_night=") + n(c.night)
           + QStringLiteral(" and f.id_nom=") + n(c.group) + QStringLiteral(" and f.d_date=") + sql::toDate(c.day);
}

// The value order must follow the column list in upsertHead for the same cell type.
QString rowValues(const ShiftCell &c)
{
    return QLatin1Char('(') + n(c.shift) + QStringLiteral(", ") + n(c.workerId) + QStringLiteral(", ")
           + n(c.day.month()) + QStringLiteral(", ") + n(c.day.year()) + QLatin1Char(')');
}

QString rowValues(const FatigueCell &c)
{
    return QLatin1Char('(') + n(c.kind) + QStringLiteral(", ") + n(c.workerId) + QStringLiteral(", ") + n(c.night)
           + QStringLiteral(", ") + n(c.day.month()) + QStringLiteral(", ") + n(c.day.year()) + QStringLiteral(", ")
           + n(c.group) + QLatin1Char(')');
}

// The insert that creates the missing rows and the conflict clause that locks
// the existing ones instead: the same statement does both, in its row order.
QString upsertHead(const ShiftCell &)
{
    return QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year) values");
}
QString upsertTail(const ShiftCell &)
{
    // On a conflict the row is updated to the value it already has, because the conflict key
    // includes that column. The update still takes the row lock in PostgreSQL, which do nothing
    // would not.
    return QStringLiteral(" on conflict (w_id, smena, month, year) where smena>0 do update set smena=excluded.smena");
}
QString upsertHead(const FatigueCell &)
{
    return QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, i_night, month, year, id_nom) values");
}
QString upsertTail(const FatigueCell &)
{
    return QStringLiteral(" on conflict (w_id, i_type, i_night, month, year, id_nom) where smena=0 "
                          "do update set i_type=excluded.i_type");
}

template<typename Cell>
void lockRowsOf(TDataModule6 &module, const QVector<Cell> &cells)
{
    // Without a transaction the row locks would end with this statement, before the records are
    // written.
    Q_ASSERT(module.ADO_DB->inTransaction());
    // Only rows.first() picks the head and tail, whose text does not depend on the cell.
    const QVector<Cell> rows = distinctRows(cells);
    if (rows.isEmpty())
        return;
    QStringList values;
    for (const Cell &c : rows)
        values.append(rowValues(c));
    // One statement inserts or locks all the rows, in the sorted order that every writer uses.
    module.H_Tabel_ins->execute(upsertHead(rows.first()) + values.join(QStringLiteral(", "))
                                + upsertTail(rows.first()));
}

template<typename Cell>
void recomputeCells(TDataModule6 &module, const QVector<Cell> &cells)
{
    Q_ASSERT(module.ADO_DB->inTransaction());
    // The column is d followed by the day of the month, so a cell on the 7th updates d7.
    for (const Cell &c : distinctCells(cells)) {
        const QString cell = QStringLiteral("d") + n(c.day.day());
        // The cell is set to the fresh sum, and the new value comes back as tim.
        const QVariant hours = module.lookUp(QStringLiteral("update accounts_dep.h_tabel set ") + cell
                                                 + QStringLiteral("=(") + recordHours(c) + QLatin1Char(')')
                                                 + rowWhere(c) + QStringLiteral(" returning ") + cell
                                                 + QStringLiteral(" as tim"),
                                             QStringLiteral("tim"));
        // A valid but null result means the cell now has no records. The row is then deleted only
        // if every dayCells() column is null, so other days with values keep it.
        if (hours.isValid() && hours.isNull())
            module.H_Tabel_ins->execute(QStringLiteral("delete from accounts_dep.h_tabel") + rowWhere(c)
                                        + QStringLiteral(" and coalesce(") + TDataModule6::dayCells()
                                        + QStringLiteral(") is null"));
    }
}

} // namespace

// Thin wrappers that give the header's overloads one template each for locking and recomputing.
void lockRows(TDataModule6 &module, const QVector<ShiftCell> &cells) { lockRowsOf(module, cells); }
void lockRows(TDataModule6 &module, const QVector<FatigueCell> &cells) { lockRowsOf(module, cells); }
void recompute(TDataModule6 &module, const QVector<ShiftCell> &cells) { recomputeCells(module, cells); }
void recompute(TDataModule6 &module, const QVector<FatigueCell> &cells) { recomputeCells(module, cells); }

} // namespace hours
