// Writing production records together with their hours timesheet cells.
#include "RecordStore.h"

#include "data/Command.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "data/SqlFormat.h"
#include "data/Transaction.h"
#include "journal/HoursUpkeep.h"

#include <QRegularExpression>

#include <algorithm>

namespace records {

namespace {

QString n(qint64 value) { return sql::integer(value); }

hours::ShiftCell cellOf(const Record &r) { return {r.workerId, r.shift, r.day}; }

// Whether two cells lie in different timesheet rows.
bool rowDiffers(const hours::ShiftCell &a, const hours::ShiftCell &b)
{
    return a.workerId != b.workerId || a.shift != b.shift || a.day.year() != b.day.year() || a.day.month() != b.day.month();
}

const QString Links = QStringLiteral("0");

// The head of both inserts of a record: the editor's and a brigade share's.
const QString InsertHead = QStringLiteral(
    "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod,ok, prize, "
    "id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values(");

// The cells of the records a statement names in its columns w_id, smena and data.
QVector<hours::ShiftCell> cellsOf(TDataModule6 &module, const QString &statement)
{
    Dataset *control = module.Control;
    control->close();
    control->setSql(statement);
    control->open();
    QVector<hours::ShiftCell> cells;
    for (control->first(); !control->eof(); control->next())
        cells.append({control->asInt(QStringLiteral("w_id")), int(control->asInt(QStringLiteral("smena"))),
                      control->value(QStringLiteral("data")).toDate()});
    control->close();
    return cells;
}

// The cells of the records a condition selects, their records locked so that
// nobody moves them before the cells are recomputed.
QVector<hours::ShiftCell> cellsOfRecords(TDataModule6 &module, const QString &which)
{
    return cellsOf(module, QStringLiteral("select s.w_id, s.smena, s.data from accounts_dep.smena s where ") + which
                               + QStringLiteral(" for update"));
}

// Records of the same worker, operation, product, day and shift.
QString duplicateCheck(const Record &r)
{
    return QStringLiteral("select count(id) as cnt from accounts_dep.SMENA where w_id=") + n(r.workerId)
           + QStringLiteral(" and o_id=") + n(r.operId) + QStringLiteral(" and i_id=") + n(r.itemId)
           + QStringLiteral(" and data=to_date('") + sql::dateText(r.day) + QStringLiteral("', 'DD.MM.YYYY') and smena=")
           + n(r.shift);
}

// A save refused inside its transaction: thrown so that the transaction rolls
// back, and nothing of it (a timesheet row created for the lock) stays.
struct Refused
{
    SaveResult result;
};

// A record moved by another workstation between reading where it stands and
// locking it: its row was not locked first, so the work starts again rather
// than lock out of order (which is how deadlocks come about).
struct Moved
{
};

// Runs work(mayRestart) as one save under key, again when a record moved
// under it. Inside a larger transaction (a product's delete) nothing can start
// again: work is told so and locks the moved record's row where it is.
template<typename Work>
db::Kept inLockOrder(TDataModule6 &module, db::SaveKey &key, Work &&work)
{
    const bool mayRestart = !module.ADO_DB->inTransaction();
    for (int attempt = 1;; ++attempt) {
        try {
            return db::runSave(*module.ADO_DB, key, [&] { return work(mayRestart); });
        } catch (const Moved &) {
            if (attempt == 20)
                throw DbError(QStringLiteral("Записи меняются на других рабочих местах слишком часто: действие не выполнено. Повторите его."));
        }
    }
}

// Runs a save as one transaction; a refusal leaves the database as it was.
template<typename Work>
SaveResult saveOrRefuse(TDataModule6 &module, db::SaveKey &key, Work &&work)
{
    try {
        const db::Kept kept = inLockOrder(module, key, [&](bool mayRestart) -> qint64 { return work(mayRestart); });
        return SaveResult{Outcome::Saved, int(kept.rowId), kept.earlier};
    } catch (const Refused &refused) {
        return refused.result;
    }
}

} // namespace

SaveResult add(TDataModule6 &module, const Record &r, Dataset &insertQuery, db::SaveKey &key)
{
    return saveOrRefuse(module, key, [&](bool) -> qint64 {
        // The locked row also guards the duplicate check: every save of this
        // worker, shift and month waits here, so two workstations cannot both
        // find the key free.
        hours::lockRows(module, {cellOf(r)});
        if (module.lookUp(duplicateCheck(r) + QStringLiteral(" and color=") + n(r.colour), QStringLiteral("cnt"))
                .toLongLong() > 0)
            throw Refused{{Outcome::Duplicate, 0}};
        insertQuery.close();
        insertQuery.setSql(
            InsertHead + n(r.workerId) + QStringLiteral(", ") + n(r.itemId) + QStringLiteral(", ") + n(r.operId)
            + QStringLiteral(", ") + r.price + QStringLiteral(",") + n(r.quantity) + QStringLiteral(", ")
            + n(r.rejects) + QStringLiteral(", to_date('") + sql::dateText(r.day)
            + QStringLiteral("', 'DD.MM.YYYY HH24:MI:SS'), ") + n(r.shift) + QStringLiteral(", ") + n(r.colour)
            + QStringLiteral(", ") + n(r.hours) + QStringLiteral(", '") + sql::dateText(QDate::currentDate())
            + QStringLiteral("', '") + QString::fromUtf16(marks::NotApproved) + QStringLiteral("', 0, ") + Links
            + QStringLiteral(", ") + Links + QStringLiteral(", ") + Links + QStringLiteral(", ") + Links
            + QStringLiteral(", ") + Links + QStringLiteral(") returning id as cur_id"));
        insertQuery.open();
        const int id = int(insertQuery.asInt(QStringLiteral("cur_id")));
        insertQuery.close();
        hours::recompute(module, {cellOf(r)});
        return id;
    });
}

SaveResult change(TDataModule6 &module, int id, const Record &r, Command &updateCommand, db::SaveKey &key)
{
    return saveOrRefuse(module, key, [&](bool mayRestart) -> qint64 {
        // Where the record stands now, as stored: another workstation may have
        // moved it since this one listed it. Timesheet rows are locked before
        // the record, the order every writer keeps.
        const QVector<hours::ShiftCell> seen = cellsOf(module, QStringLiteral("select s.w_id, s.smena, s.data from accounts_dep.smena s where s.id=") + n(id));
        if (seen.isEmpty())
            throw Refused{{Outcome::Gone, id}};
        QVector<hours::ShiftCell> cells = {seen.first(), cellOf(r)};
        hours::lockRows(module, cells);
        const QVector<hours::ShiftCell> former = cellsOfRecords(module, QStringLiteral("s.id=") + n(id));
        // Deleted in between: nothing is written, not even the rows just locked.
        if (former.isEmpty())
            throw Refused{{Outcome::Gone, id}};
        if (rowDiffers(former.first(), seen.first())) {
            if (mayRestart)
                throw Moved{};
            hours::lockRows(module, former);
            cells.append(former.first());
        }
        if (module.lookUp(duplicateCheck(r) + QStringLiteral(" and id<>") + n(id) + QStringLiteral(" and color=")
                              + n(r.colour),
                          QStringLiteral("cnt"))
                .toLongLong() > 0)
            throw Refused{{Outcome::Duplicate, id}};
        updateCommand.execute(
            QStringLiteral("update accounts_dep.SMENA set w_id=") + n(r.workerId) + QStringLiteral(", i_id=")
            + n(r.itemId) + QStringLiteral(", o_id=") + n(r.operId) + QStringLiteral(", cena=") + r.price
            + QStringLiteral(", kol_vo=") + n(r.quantity) + QStringLiteral(", brak=") + n(r.rejects)
            + QStringLiteral(", data=to_date('") + sql::dateText(r.day) + QStringLiteral("', 'DD.MM.YYYY'), smena=")
            + n(r.shift) + QStringLiteral(", color=") + n(r.colour) + QStringLiteral(", time=") + n(r.hours)
            + QStringLiteral(", vvod='") + sql::dateText(QDate::currentDate()) + QStringLiteral("', prize=0, id_doc=")
            + Links + QStringLiteral(", id_doc_item=") + Links + QStringLiteral(", f_gds_qty_use=") + Links
            + QStringLiteral(", id_gds_use=") + Links + QStringLiteral(", id_cons_use=") + Links
            + QStringLiteral(" where id=") + n(id));
        hours::recompute(module, cells);
        return id;
    });
}

void remove(TDataModule6 &module, const QString &statement)
{
    // Deleting twice takes nothing the second time: a key of its own is
    // enough to tell the user whether the delete went through.
    db::SaveKey key;
    // The records the delete will take, read first so that their timesheet
    // rows are locked before the records are: the order every writer keeps.
    static const QRegularExpression head(QStringLiteral("^\\s*delete\\s+from\\s+accounts_dep\\.smena"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString select = statement;
    select.replace(head, QStringLiteral("select w_id, smena, data from accounts_dep.smena"));
    inLockOrder(module, key, [&](bool mayRestart) -> qint64 {
        QVector<hours::ShiftCell> cells = cellsOf(module, select);
        hours::lockRows(module, cells);
        // The delete says itself which records it took: a record another
        // workstation committed a moment before is counted out as well.
        const QVector<hours::ShiftCell> taken = cellsOf(module, statement + QStringLiteral(" returning w_id, smena, data"));
        QVector<hours::ShiftCell> moved;
        for (const hours::ShiftCell &c : taken)
            if (std::none_of(cells.cbegin(), cells.cend(), [&](const hours::ShiftCell &k) { return !rowDiffers(c, k); }))
                moved.append(c);
        if (!moved.isEmpty()) {
            if (mayRestart)
                throw Moved{};
            hours::lockRows(module, moved);
        }
        cells += taken;
        hours::recompute(module, cells);
        return 0;
    });
}

bool addBrigadeShares(TDataModule6 &module, const QVector<Share> &shares, int itemId, const QDate &day, int shift,
                      int colour, Command &command, db::SaveKey &key)
{
    if (shares.isEmpty())
        return false;
    return db::runSave(*module.ADO_DB, key, [&]() -> qint64 {
        QVector<hours::ShiftCell> cells;
        for (const Share &s : shares)
            cells.append({s.workerId, shift, day});
        hours::lockRows(module, cells);
        for (const Share &s : shares) {
            command.execute(
                InsertHead + n(s.workerId) + QStringLiteral(", ") + n(itemId) + QStringLiteral(", ") + n(ids::BrigadeShare)
                + QStringLiteral(", ") + s.amount + QStringLiteral(",1,0, to_date('") + sql::dateText(day)
                + QStringLiteral("', 'DD.MM.YYYY HH24:MI:SS'), ") + n(shift) + QStringLiteral(", ") + n(colour)
                + QStringLiteral(", ") + s.hours + QStringLiteral(", '") + sql::dateText(QDate::currentDate())
                + QStringLiteral("', 'no', ") + QStringLiteral("0, 0, 0, 0, 0, 0)"));
            command.execute(QStringLiteral("DELETE FROM accounts_dep.person_temp WHERE id=") + n(s.listRowId));
        }
        hours::recompute(module, cells);
        return 0;
    }).earlier;
}

} // namespace records
