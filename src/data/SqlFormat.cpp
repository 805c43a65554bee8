// How values are written into statement texts.
#include "SqlFormat.h"

#include <QDate>
#include <QDateTime>

namespace sql {

QString integer(qint64 value) { return QString::number(value); }

QString dateText(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString toDate(const QDate &date)
{
    // The date goes in as dd.MM.yyyy text with the matching mask, so the server reads it by that
    // mask.
    return QStringLiteral("to_date('%1', 'DD.MM.YYYY')").arg(dateText(date));
}

QString toDateTime(const QDateTime &dateTime)
{
    return QStringLiteral("to_date('%1', 'DD.MM.YYYY HH24:MI:SS')")
        .arg(dateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

QString quotedDate(const QDate &date) { return QLatin1Char('\'') + dateText(date) + QLatin1Char('\''); }

QString monthStart(int month, int year)
{
    // Month and year go in without padding: month 3 gives "01.3." followed by the year.
    return QStringLiteral("01.%1.%2").arg(month).arg(year);
}

QString nextMonthStart(int month, int year)
{
    // December rolls over: nextMonthStart(12, Y) is monthStart(1, Y + 1).
    return month >= 12 ? monthStart(1, year + 1) : monthStart(month + 1, year);
}

QString quote(const QString &text)
{
    QString escaped = text;
    // "it's" becomes 'it''s'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString decimalPoint(const QString &typed)
{
    QString text = typed;
    // Only commas change: "1,5" becomes "1.5"; any other character stays as typed.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

QString asOfPeriod(const QStringList &aliases, const QString &day, const QString &from, const QString &to)
{
    // For aliases a and b, the day tests of both come first, then "a.d_to>from and a.d_from<to"
    // and the same for b, all joined by "and".
    QStringList conditions;
    for (const QString &alias : aliases)
        conditions.append(QStringLiteral("%1>=%2.d_from and %1<%2.d_to").arg(day, alias));
    for (const QString &alias : aliases)
        conditions.append(QStringLiteral("%1.d_to>%2 and %1.d_from<%3").arg(alias, from, to));
    return conditions.join(QStringLiteral(" and "));
}

QString asOfMonth(const QStringList &aliases, const QString &row, const QString &year, const QString &month)
{
    // The month runs from its first day up to, but not including, the first day of the next month.
    // Each timesheet row's day is the first of its own year and month.
    const QString first = QStringLiteral("make_date(%1, %2, 1)").arg(year, month);
    return asOfPeriod(aliases, QStringLiteral("make_date(%1.year, %1.month, 1)").arg(row), first,
                      QStringLiteral("(%1 + interval '1 month')").arg(first));
}

} // namespace sql
