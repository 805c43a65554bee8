// How values are written into statement texts.
#include "SqlFormat.h"

#include <QDate>
#include <QDateTime>

namespace sql {

QString integer(qint64 value) { return QString::number(value); }

QString dateText(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString toDate(const QDate &date)
{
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
    return QStringLiteral("01.%1.%2").arg(month).arg(year);
}

QString nextMonthStart(int month, int year)
{
    return month >= 12 ? monthStart(1, year + 1) : monthStart(month + 1, year);
}

QString quote(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString decimalPoint(const QString &typed)
{
    QString text = typed;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

QString asOf(const QString &alias, const QString &day)
{
    return day + QStringLiteral(">=") + alias + QStringLiteral(".d_from and ") + day + QStringLiteral("<") + alias
           + QStringLiteral(".d_to");
}

QString asOf(const QStringList &aliases, const QString &day)
{
    QStringList conditions;
    for (const QString &alias : aliases)
        conditions.append(asOf(alias, day));
    return conditions.join(QStringLiteral(" and "));
}

QString asOfPeriod(const QStringList &aliases, const QString &day, const QString &from, const QString &to)
{
    QString text = asOf(aliases, day);
    for (const QString &alias : aliases)
        text += QStringLiteral(" and %1.d_to>%2 and %1.d_from<%3").arg(alias, from, to);
    return text;
}

QString rowMonth(const QString &alias)
{
    return QStringLiteral("make_date(%1.year, %1.month, 1)").arg(alias);
}

QString asOfMonth(const QStringList &aliases, const QString &day, const QString &year, const QString &month)
{
    const QString first = QStringLiteral("make_date(%1, %2, 1)").arg(year, month);
    return asOfPeriod(aliases, day, first, QStringLiteral("(%1 + interval '1 month')").arg(first));
}

} // namespace sql
