// Keeps the hours timesheet's day cells equal to the records they count.
#include "HoursUpkeep.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/SqlFormat.h"
#include "data/DataModule.h"

#include <QDate>
#include <QStringList>

namespace hours {

namespace {

QString shiftRowKey(int workerId, int shift, const QDate &day)
{
    return QStringLiteral(" where w_id=") + sql::integer(workerId) + QStringLiteral(" and smena=")
           + sql::integer(shift) + QStringLiteral(" and month=") + sql::integer(day.month())
           + QStringLiteral(" and year=") + sql::integer(day.year());
}

// The worker's hours of the day in the shift: one row, or none without records.
QString dayHoursStatement(int workerId, int shift, const QDate &day)
{
    return QStringLiteral("select sum(time) as tim from accounts_dep.smena where w_id=") + sql::integer(workerId)
           + QStringLiteral(" and smena=") + sql::integer(shift) + QStringLiteral(" and data=to_date('")
           + sql::dateText(day) + QStringLiteral("', 'DD.MM.YYYY') group by w_id, smena, data");
}

} // namespace

void afterRecordSaved(TDataModule6 &module, int workerId, int shift, const QDate &day)
{
    const qint64 rows = module.lookUp(QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel where w_id=")
                                   + sql::integer(workerId) + QStringLiteral(" and smena=") + sql::integer(shift)
                                   + QStringLiteral(" and month=") + sql::integer(day.month())
                                   + QStringLiteral(" and year=") + sql::integer(day.year()),
                               QStringLiteral("cnt")).toLongLong();
    const qint64 total = module.lookUp(dayHoursStatement(workerId, shift, day), QStringLiteral("tim")).toLongLong();
    const QString cell = QStringLiteral("d") + sql::integer(day.day());
    if (rows != 0)
        module.H_Tabel_ins->execute(QStringLiteral("update accounts_dep.h_tabel set ") + cell + QLatin1Char('=')
                                    + sql::integer(total) + shiftRowKey(workerId, shift, day));
    else
        module.H_Tabel_ins->execute(QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, ") + cell
                                    + QStringLiteral(") values(") + sql::integer(shift) + QStringLiteral(", ")
                                    + sql::integer(workerId) + QStringLiteral(", ") + sql::integer(day.month())
                                    + QStringLiteral(", ") + sql::integer(day.year()) + QStringLiteral(", ")
                                    + sql::integer(total) + QLatin1Char(')'));
}

void afterRecordDeleted(TDataModule6 &module, int workerId, int shift, const QDate &day)
{
    const QVariant left = module.lookUp(dayHoursStatement(workerId, shift, day), QStringLiteral("tim"));
    const QString cell = QStringLiteral("d") + sql::integer(day.day());
    // Records left on the day keep the cell, even at 0 hours, as a rebuild would.
    if (left.isValid()) {
        module.H_Tabel_ins->execute(QStringLiteral("update accounts_dep.h_tabel set ") + cell + QLatin1Char('=')
                                    + sql::integer(left.toLongLong()) + shiftRowKey(workerId, shift, day));
    } else {
        module.H_Tabel_ins->execute(QStringLiteral("update accounts_dep.h_tabel set ") + cell + QStringLiteral("=null")
                                    + shiftRowKey(workerId, shift, day));
        QStringList days;
        for (int d = 1; d <= 31; ++d)
            days.append(QStringLiteral("d%1").arg(d));
        module.H_Tabel_ins->execute(QStringLiteral("delete from accounts_dep.h_tabel") + shiftRowKey(workerId, shift, day)
                                    + QStringLiteral(" and coalesce(") + days.join(QLatin1Char(','))
                                    + QStringLiteral(") is null"));
    }
}

} // namespace hours
