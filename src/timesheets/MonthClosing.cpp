// Closing a month for changes once its pay is handed over, and reopening it.
#include "MonthClosing.h"

#include "data/Command.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Schema.h"
#include "data/SqlFormat.h"
#include "data/Transaction.h"
#include "timesheets/MonthRebuild.h"

#include "data/DbError.h"

#include <QDate>
#include <QThread>

namespace closing {

namespace {
QString n(qint64 v) { return sql::integer(v); }
void closeOnce(TDataModule6 &module, int month, int year, const QString &closedBy);
} // namespace

QString monthText(int month, int year) { return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year); }

bool isClosed(TDataModule6 &module, int month, int year)
{
    return module.lookUp(QStringLiteral("select count(*) as cnt from accounts_dep.closed_month where year=") + n(year)
                             + QStringLiteral(" and month=") + n(month),
                         QStringLiteral("cnt"))
               .toLongLong()
           > 0;
}

QVector<QPair<int, int>> closedMonths(TDataModule6 &module)
{
    Dataset rows(module.ADO_DB);
    rows.setSql(QStringLiteral("select year, month from accounts_dep.closed_month order by year desc, month desc"));
    rows.open();
    QVector<QPair<int, int>> months;
    for (rows.first(); !rows.eof(); rows.next())
        months.append({int(rows.asInt(QStringLiteral("year"))), int(rows.asInt(QStringLiteral("month")))});
    return months;
}

QStringList unfinished(TDataModule6 &module, int month, int year)
{
    QStringList lines;
    const QDate first(year, month, 1);
    const qint64 open = module.lookUp(QStringLiteral("select count(*) as cnt from accounts_dep.smena where data>=")
                                          + sql::toDate(first) + QStringLiteral(" and data<") + sql::toDate(first.addMonths(1))
                                          + QStringLiteral(" and coalesce(ok, '') not in ('") + QString::fromUtf16(marks::Approved)
                                          + QStringLiteral("', '") + QString::fromUtf16(marks::ApprovedOld) + QStringLiteral("')"),
                                      QStringLiteral("cnt"))
                              .toLongLong();
    if (open > 0)
        lines.append(QStringLiteral("Не подтверждено записей (нет «ok»): %1.").arg(open));
    const QStringList differences = rebuild::check(module, month, year);
    if (!differences.isEmpty()) {
        lines.append(QStringLiteral("Табель расходится с записями, расхождений: %1 (нужно «Перестроить»):").arg(differences.size()));
        for (int i = 0; i < differences.size() && i < 10; ++i)
            lines.append(QStringLiteral("  ") + differences.at(i));
        if (differences.size() > 10)
            lines.append(QStringLiteral("  …"));
    }
    return lines;
}

void close(TDataModule6 &module, int month, int year, const QString &closedBy)
{
    // Should the server still break a deadlock by choosing the close, the
    // close is tried again (each try is short).
    for (int attempt = 1;; ++attempt) {
        try {
            closeOnce(module, month, year, closedBy);
            return;
        } catch (const DbError &e) {
            if (!db::isDeadlock(e) || attempt == 50)
                throw;
            QThread::msleep(20);
        }
    }
}

namespace {
void closeOnce(TDataModule6 &module, int month, int year, const QString &closedBy)
{
    db::transaction(*module.ADO_DB, [&] {
        // Every save in flight holds this lock, shared, to its commit: the
        // close waits for them, and saves that come later wait for the close
        // and are then refused.
        module.DelSmena->execute(QStringLiteral("select pg_advisory_xact_lock(accounts_dep.month_close_lock_key())"));
        // The moment it holds the lock: every save before it has committed.
        module.DelSmena->execute(QStringLiteral("insert into accounts_dep.closed_month (year, month, closed_by, closed_at) values (")
                                 + n(year) + QStringLiteral(", ") + n(month) + QStringLiteral(", ") + sql::quote(closedBy)
                                 + QStringLiteral(", clock_timestamp()) on conflict (year, month) do nothing"));
    });
}
} // namespace

void reopen(TDataModule6 &module, int month, int year)
{
    db::transaction(*module.ADO_DB, [&] {
        module.DelSmena->execute(QStringLiteral("delete from accounts_dep.closed_month where year=") + n(year)
                                 + QStringLiteral(" and month=") + n(month));
    });
}

} // namespace closing
