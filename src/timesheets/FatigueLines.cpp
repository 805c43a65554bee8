// Household-works and average-piecework lines with their timesheet cells.
#include "FatigueLines.h"

#include "data/Command.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Numbers.h"
#include "data/SqlFormat.h"
#include "data/Transaction.h"
#include "journal/HoursUpkeep.h"

#include <optional>

namespace fatigue {

namespace {

// A short name for the integer formatter the statements below use.
QString n(qint64 v) { return sql::integer(v); }

// The cell a stored line feeds, its row locked against being moved meanwhile.
std::optional<hours::FatigueCell> storedCell(TDataModule6 &module, qint64 id)
{
    Dataset *control = module.Control;
    // The shared Control dataset is closed both before and after use, so it is left closed. The
    // for update lock lasts until the transaction around the caller ends.
    control->close();
    control->setSql(QStringLiteral("select f.id_p, f.id_o, f.i_night, f.id_nom, f.d_date from accounts_dep.fatigue f where f.id=")
                    + n(id) + QStringLiteral(" for update"));
    control->open();
    std::optional<hours::FatigueCell> cell;
    // An id that is not found leaves the optional empty; change and remove read that as the line
    // being gone.
    if (!control->isEmpty())
        cell = hours::FatigueCell{control->asInt(QStringLiteral("id_p")), int(control->asInt(QStringLiteral("id_o"))),
                                  int(control->asInt(QStringLiteral("i_night"))), control->asInt(QStringLiteral("id_nom")),
                                  control->value(QStringLiteral("d_date")).toDate()};
    control->close();
    return cell;
}

} // namespace

double hourlyRate(double normPrice, bool holiday, bool night)
{
    double price = normPrice;
    // The holiday doubling and the night factor multiply, so their order does not change the
    // result; a night alone turns 150 into 180.
    if (holiday)
        price *= 2;
    if (night)
        price *= 1.2;
    return price;
}

QString hourlyPrice(double normPrice, bool holiday, bool night)
{
    return numbers::generalText(hourlyRate(normPrice, holiday, night));
}

bool add(TDataModule6 &module, const Line &l, db::SaveKey &key)
{
    // An added line has only the cell it joins, built from the line's own fields.
    const hours::FatigueCell cell{l.worker, l.kind, l.night, l.group, l.day};
    return db::runSave(*module.ADO_DB, key, [&]() -> qint64 {
        // The cell's rows are locked before the insert and recomputed after it, all inside one
        // save, so the line and the cell are written together.
        hours::lockRows(module, {cell});
        // i_mnth and i_year come from the line's day; priceAveragePiecework finds lines by these
        // two columns. The price goes in as statement text, just as given.
        module.SQL_exec->execute(
            QStringLiteral("INSERT INTO accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, "
                           "i_holiday, i_night)VALUES(")
            + n(l.group) + QStringLiteral(", ") + n(l.kind) + QStringLiteral(" ,") + n(l.worker) + QStringLiteral(", '")
            + sql::dateText(l.day) + QStringLiteral("', ") + n(l.day.month()) + QStringLiteral(", ") + n(l.day.year())
            + QStringLiteral(", ") + n(l.shift) + QStringLiteral(", ") + n(l.hours) + QStringLiteral(", ") + l.price
            + QStringLiteral(", ") + n(l.holiday) + QStringLiteral(", ") + n(l.night) + QLatin1Char(')'));
        hours::recompute(module, {cell});
        return 0;
    }).earlier;
}

bool change(TDataModule6 &module, qint64 id, const Line &l, db::SaveKey &key)
{
    // Gone: nothing written and no key kept, so a repeat finds it gone again.
    struct Gone
    {
    };
    try {
        // The result of runSave is not needed here; only a Gone thrown out of the lambda, caught
        // below, makes the call return false.
        db::runSave(*module.ADO_DB, key, [&]() -> qint64 {
            const std::optional<hours::FatigueCell> former = storedCell(module, id);
            if (!former)
                throw Gone{};
            // The line keeps its date; it may move to another worker, kind or group.
            const hours::FatigueCell now{l.worker, l.kind, l.night, l.group, former->day};
            // The former and the new cell are both locked and recomputed, so the hours leave one
            // cell and join the other. When the line stays on the same cell, that cell is simply
            // listed twice.
            hours::lockRows(module, {*former, now});
            module.SQL_exec->execute(QStringLiteral("UPDATE accounts_dep.fatigue SET id_nom=") + n(l.group)
                                     + QStringLiteral(", id_o=") + n(l.kind) + QStringLiteral(", id_p=") + n(l.worker)
                                     + QStringLiteral(", cnt=") + n(l.hours) + QStringLiteral(", price=") + l.price
                                     + QStringLiteral(", i_holiday=") + n(l.holiday) + QStringLiteral(", i_night=")
                                     + n(l.night) + QStringLiteral(" where id=") + n(id));
            hours::recompute(module, {*former, now});
            return id;
        });
    } catch (const Gone &) {
        return false;
    }
    return true;
}

// Runs without a save key; an id already deleted ends the transaction with nothing written.
void remove(TDataModule6 &module, qint64 id)
{
    db::transaction(*module.ADO_DB, [&] {
        const std::optional<hours::FatigueCell> former = storedCell(module, id);
        if (!former)
            return;
        hours::lockRows(module, {*former});
        module.SQL_exec->execute(QStringLiteral("delete from accounts_dep.fatigue where id=") + n(id));
        hours::recompute(module, {*former});
    });
}

void priceAveragePiecework(TDataModule6 &module, int month, int year)
{
    // December rolls over: month 12 of a year runs up to month 1 of the next year.
    const int nextMonth = month == 12 ? 1 : month + 1;
    const int nextYear = month == 12 ? year + 1 : year;
    // Each average-piecework line (id_o 7778) of the month gets the worker's piece earnings for
    // that month divided by their summed time, rounded to two places. The earnings are quantity
    // minus brak, times cena raised by a fifth when the line's night flag is set, then doubled
    // when i_holiday is not 0. Zero time, or no shifts at all, gives 0.
    module.SQL_exec->execute(
        QStringLiteral("UPDATE accounts_dep.fatigue f SET price=coalesce((select case when coalesce(sum(s.time),0)::numeric(10,2)=0 "
                       "then 0 else  coalesce(sum((s.kol_vo-s.brak)*((s.cena+s.cena*f.i_night*0.2)*(case when f.i_holiday = 0 "
                       "then 1 else 2 end)))/sum(time),0)::numeric(10,2) end as price  from accounts_dep.smena s, "
                       "accounts_dep.izdel gas, accounts_dep.person p where  s.data<'01.")
        + n(nextMonth) + QLatin1Char('.') + n(nextYear) + QStringLiteral("' and s.data>='01.") + n(month) + QLatin1Char('.')
        + n(year) + QStringLiteral("' and p.id=s.w_id and p.id=f.id_p group by p.id order by fio),0) where i_mnth = ")
        + n(month) + QStringLiteral(" and i_year = ") + n(year) + QStringLiteral(" and id_o =7778"));
}

} // namespace fatigue
