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
// Turns an integer into its literal form for statement text.
QString n(qint64 v) { return sql::integer(v); }
} // namespace

// The month is padded to two digits, so month 3 gives "03." followed by the year.
QString monthText(int month, int year) { return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year); }

bool isClosed(TDataModule6 &module, int month, int year)
{
    // The month counts as closed when at least one closed_month row has this year and month.
    return module.lookUp(QStringLiteral("select count(*) as cnt from accounts_dep.closed_month where year=") + n(year)
                             + QStringLiteral(" and month=") + n(month),
                         QStringLiteral("cnt"))
               .toLongLong()
           > 0;
}

QVector<QPair<int, int>> closedMonths(TDataModule6 &module)
{
    Dataset rows(module.ADO_DB);
    // Newest first; each pair is (year, month).
    rows.setSql(QStringLiteral("select year, month from accounts_dep.closed_month order by year desc, month desc"));
    rows.open();
    QVector<QPair<int, int>> months;
    for (rows.first(); !rows.eof(); rows.next())
        months.append({int(rows.asInt(QStringLiteral("year"))), int(rows.asInt(QStringLiteral("month")))});
    return months;
}

QStringList unfinished(TDataModule6 &module, int month, int year)
{
    // Each kind lists its first lines and says how many more there are.
    constexpr int Shown = 15;
    // For example, 20 unconfirmed records give 15 listed lines plus "… и ещё 5."
    const auto more = [](int shown, qint64 all) {
        return all > shown ? QStringList{QStringLiteral("  … и ещё %1.").arg(all - shown)} : QStringList{};
    };
    // An empty result means nothing was found unfinished. Otherwise there are up to two sections:
    // unconfirmed records, and differences between the timesheet and the records.
    QStringList lines;
    const QDate first(year, month, 1);
    // The range is half-open, from the first of the month to the first of the next. coalesce
    // counts a record with no "ok" mark as unconfirmed, as it does any mark other than the two
    // approved ones.
    const QString inMonth = QStringLiteral(" s.data>=") + sql::toDate(first) + QStringLiteral(" and s.data<")
                            + sql::toDate(first.addMonths(1)) + QStringLiteral(" and coalesce(s.ok, '') not in ('")
                            + QString::fromUtf16(marks::Approved) + QStringLiteral("', '") + QString::fromUtf16(marks::ApprovedOld)
                            + QStringLiteral("')");
    const qint64 open = module.lookUp(QStringLiteral("select count(*) as cnt from accounts_dep.smena s where") + inMonth,
                                      QStringLiteral("cnt"))
                            .toLongLong();
    if (open > 0) {
        lines.append(QStringLiteral("Не подтверждено записей (нет «ok»): %1.").arg(open));
        // Which ones, as the journal shows them: day, shift, worker, product and operation.
        Dataset records(module.ADO_DB);
        // Left joins with fallbacks keep a record whose worker, product or operation is missing in
        // the list, shown by its id. The ordering matches how the journal shows records.
        records.setSql(QStringLiteral("select to_char(s.data, 'DD.MM.YYYY') as day, s.smena, coalesce(p.fio, 'работник ' || s.w_id) as fio, "
                                      "coalesce(i.marka, 'изделие ' || s.i_id) as marka, coalesce(v.vid, '') as vid, s.kol_vo "
                                      "from accounts_dep.smena s left join accounts_dep.person p on p.id = s.w_id "
                                      "left join accounts_dep.izdel i on i.id = s.i_id left join accounts_dep.oper o on o.id = s.o_id "
                                      "left join accounts_dep.vid_oper v on v.id = o.vid where")
                       + inMonth + QStringLiteral(" order by s.data, s.smena, fio, s.id limit ") + n(Shown));
        records.open();
        for (records.first(); !records.eof(); records.next())
            lines.append(QStringLiteral("  %1, смена %2: %3 — %4, %5, %6 шт.")
                             .arg(records.asString(QStringLiteral("day")), records.asString(QStringLiteral("smena")),
                                  records.asString(QStringLiteral("fio")).trimmed(), records.asString(QStringLiteral("marka")).trimmed(),
                                  records.asString(QStringLiteral("vid")).trimmed(), records.asString(QStringLiteral("kol_vo"))));
        lines += more(Shown, open);
    }
    // Each difference the rebuild check reports becomes a line; at most Shown are listed, followed
    // by a count of the rest.
    const QStringList differences = rebuild::check(module, month, year);
    if (!differences.isEmpty()) {
        lines.append(QStringLiteral("Табель расходится с записями, расхождений: %1 (нужно «Перестроить»):").arg(differences.size()));
        for (int i = 0; i < differences.size() && i < Shown; ++i)
            lines.append(QStringLiteral("  ") + differences.at(i));
        lines += more(Shown, differences.size());
    }
    return lines;
}

void close(TDataModule6 &module, int month, int year)
{
    // Should the server still break a deadlock by choosing the close, the
    // close is tried again (each try is short).
    // One key for every try: a close whose answer was lost is found kept
    // rather than refused as a month closed already.
    db::SaveKey key;
    // Only a deadlock is retried, with 20 ms between tries, for at most 50 tries. Any other error,
    // or the 50th deadlock, is thrown on.
    for (int attempt = 1;; ++attempt) {
        try {
            db::runSave(*module.ADO_DB, key, [&]() -> qint64 {
                // The close itself is done by the server function; the 0 returned below is not
                // used here.
                module.DelSmena->execute(QStringLiteral("select accounts_dep.close_month(%1, %2)").arg(n(year), n(month)));
                return 0;
            });
            return;
        } catch (const DbError &e) {
            if (!db::isDeadlock(e) || attempt == 50)
                throw;
            QThread::msleep(20);
        }
    }
}

void reopen(TDataModule6 &module, int month, int year, const QString &reason)
{
    // A new key for each call. There is a single try with no deadlock retry, and any error is
    // thrown on to the caller.
    db::SaveKey key;
    db::runSave(*module.ADO_DB, key, [&]() -> qint64 {
        module.DelSmena->execute(QStringLiteral("select accounts_dep.reopen_month(%1, %2, %3)")
                                     .arg(n(year), n(month), sql::quote(reason.trimmed())));
        return 0;
    });
}

bool guardInstalled(TDataModule6 &module)
{
    // The server function's result is cast to int, and only 1 counts as installed.
    return module.lookUp(QStringLiteral("select accounts_dep.guard_installed()::int as installed"), QStringLiteral("installed"))
               .toInt()
           == 1;
}

QString guardMissingText()
{
    return QStringLiteral("Защита закрытых месяцев в этой базе не установлена: любой, кто знает пароль программы, может "
                          "обойти её из psql. Администратор базы данных устанавливает её один раз: sudo -u postgres psql "
                          "-d kedr_erp -f /usr/share/smena/db/guard.sql");
}

} // namespace closing
