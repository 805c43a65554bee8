// How values are written into statement texts.
#pragma once

#include <QString>
#include <QStringList>

class QDate;
class QDateTime;

// How values are written into statement texts. Every statement of the program
// builds its values through these helpers.
namespace sql {

// Plain decimal digits, leading minus when negative.
QString integer(qint64 value);
// DD.MM.YYYY
QString dateText(const QDate &date);
// to_date('DD.MM.YYYY', 'DD.MM.YYYY')
QString toDate(const QDate &date);
// to_date('DD.MM.YYYY HH24:MI:SS', 'DD.MM.YYYY HH24:MI:SS')
QString toDateTime(const QDateTime &dateTime);
// 'DD.MM.YYYY', for a column compared directly with the text.
QString quotedDate(const QDate &date);
// Day-based month bounds "01.M.Y" without leading zeros: the first day of the
// month (inclusive) and the first day of the next month (exclusive).
QString monthStart(int month, int year);
QString nextMonthStart(int month, int year);
// A text literal: single quotes, an embedded quote doubled, so a typed
// "Д'Артаньян" neither breaks the statement nor changes its meaning.
QString quote(const QString &text);
// A number typed with a decimal comma, sent with a point.
QString decimalPoint(const QString &typed);
// The conditions that pick, of the "_at" reference views joined as aliases,
// the rows as they stood on day (an expression): the copy a closed month
// took when it was closed, the live rows otherwise. The statement runs over
// the period [from, to) (expressions, such as ":data1"): the reference rows
// of other periods are left out before the join, so a closed month's
// statement is planned as an open month's is.
QString asOfPeriod(const QStringList &aliases, const QString &day, const QString &from, const QString &to);
// The same for the rows of the hours timesheet joined as row, in a statement
// over one month given as year and month parameters (such as ":yea", ":mnth").
QString asOfMonth(const QStringList &aliases, const QString &row, const QString &year, const QString &month);

} // namespace sql
