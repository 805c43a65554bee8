// The history of changes of records and lines, as the database keeps it.
#include "ChangeHistory.h"

#include "data/SqlFormat.h"

#include <QDate>

namespace history {

const Column Columns[9] = {
    {"changed", "Когда", 130},  {"station", "Рабочее место", 120}, {"role", "Роль", 100},
    {"what", "Что", 110},       {"action", "Действие", 80},       {"row_id", "Номер", 60},
    {"fio", "Работник", 160},   {"day", "Дата", 80},              {"change", "Изменения", 600},
};

namespace {

QString select(const QString &where)
{
    return QStringLiteral(
               "select to_char(c.changed_at, 'DD.MM.YYYY HH24:MI:SS') as changed, c.station, coalesce(c.role, '') as role, "
               "case when c.table_name = 'smena' then 'запись смены' "
               "when coalesce(c.new_values->>'id_o', c.old_values->>'id_o') = '7778' then 'ср. сдельная' "
               "else 'хоз. работы' end as what, "
               "case c.action when 'I' then 'добавлено' when 'U' then 'изменено' else 'удалено' end as action, "
               "c.row_id, coalesce(p.fio, '') as fio, to_char(c.day, 'DD.MM.YYYY') as day, "
               "coalesce(accounts_dep.change_text(c.old_values, c.new_values), '') as change "
               "from accounts_dep.change_log c left join accounts_dep.person p on p.id = c.worker where ")
           + where + QStringLiteral(" order by c.id desc");
}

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
    return select(QStringLiteral("c.table_name = 'smena' and c.row_id = ") + sql::integer(recordId));
}

QString ofWorker(qint64 worker, int month, int year)
{
    return select(QStringLiteral("(c.worker = %1 or c.old_worker = %1) and ").arg(worker) + inMonth(month, year));
}

QString ofMonth(int month, int year) { return select(inMonth(month, year)); }

} // namespace history
