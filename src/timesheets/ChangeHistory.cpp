// The history of changes of records and lines, as the database keeps it.
#include "ChangeHistory.h"

#include "data/SqlFormat.h"

#include <QDate>

namespace history {

// Nine columns, in the order in which select produces them; the windows walk this array for their
// grid columns and export headings, so its order must follow the statement. The width is the
// column's width in the grid.
const Column Columns[9] = {
    {"changed", "Когда", 130},  {"station", "Рабочее место", 120}, {"role", "Роль", 100},
    {"what", "Что", 110},       {"action", "Действие", 80},       {"row_id", "Номер", 60},
    {"fio", "Работник", 160},   {"day", "Дата", 80},              {"change", "Изменения", 600},
};

namespace {

// Builds one statement on change_log, with a left join to person for the worker's name. The where
// text is pasted in as finished SQL, and rows come newest first by c.id. The cases turn the table
// name and the action letter ('I', 'U', anything else) into words; month closes and access codes
// have their own wording.
QString select(const QString &where)
{
    return QStringLiteral(
               "select to_char(c.changed_at, 'DD.MM.YYYY HH24:MI:SS') as changed, c.station, coalesce(c.role, '') as role, "
               "case when c.table_name = 'smena' then 'запись смены' "
               "when c.table_name = 'closed_month' then 'месяц' "
               "when c.table_name = 'access_code' then 'код доступа' "
               "when coalesce(c.new_values->>'id_o', c.old_values->>'id_o') = '7778' then 'ср. сдельная' "
               "else 'хоз. работы' end as what, "
               "case when c.table_name = 'closed_month' then case c.action when 'I' then 'закрыт' else 'открыт снова' end "
               "when c.table_name = 'access_code' then case c.action when 'I' then 'задан' when 'U' then 'изменён' else 'удалён' end "
               "when c.action = 'I' then 'добавлено' when c.action = 'U' then 'изменено' else 'удалено' end as action, "
               "c.row_id, coalesce(p.fio, '') as fio, "
               "case when c.table_name = 'closed_month' then to_char(c.day, 'MM.YYYY') else to_char(c.day, 'DD.MM.YYYY') end as day, "
               // A close names the month, a reopen its reason; a code change
               // the role, never the code.
               "case when c.table_name = 'closed_month' and c.action = 'I' then 'месяц ' || to_char(c.day, 'MM.YYYY') || ' закрыт' "
               "when c.table_name = 'closed_month' then 'месяц ' || to_char(c.day, 'MM.YYYY') || ' открыт снова; причина: ' "
               "|| coalesce(c.new_values->>'reason', 'не указана') "
               "when c.table_name = 'access_code' then 'роль: ' || coalesce(accounts_dep.role_spoken(c.new_values->>'role'), "
               "c.new_values->>'role', '') "
               "else coalesce(accounts_dep.change_text(c.old_values, c.new_values), '') end as change "
               "from accounts_dep.change_log c left join accounts_dep.person p on p.id = c.worker where ")
           + where + QStringLiteral(" order by c.id desc");
}

// A half-open range from the first of the month up to the first of the next month, checked against
// both day and old_day, so a change that moved a line out of the month is found as well; addMonths
// carries month 12 over into the next year.
QString inMonth(int month, int year)
{
    const QDate first(year, month, 1);
    const QString from = sql::toDate(first);
    const QString to = sql::toDate(first.addMonths(1));
    return QStringLiteral("((c.day >= %1 and c.day < %2) or (c.old_day >= %1 and c.old_day < %2))").arg(from, to);
}

} // namespace

QString ofRecord(int recordId)
{
    // Only changes of shift records (table smena) with this row id.
    return select(QStringLiteral("c.table_name = 'smena' and c.row_id = ") + sql::integer(recordId));
}

QString ofWorker(qint64 worker, int month, int year)
{
    // The worker may be the new or the former one of a change, so lines moved away from them still
    // show.
    return select(QStringLiteral("(c.worker = %1 or c.old_worker = %1) and ").arg(worker) + inMonth(month, year));
}

// Every change whose day or former day falls in the month, whoever it concerns.
QString ofMonth(int month, int year) { return select(inMonth(month, year)); }

} // namespace history
