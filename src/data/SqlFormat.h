// How values are written into statement texts.
#pragma once

#include <QString>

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

} // namespace sql
