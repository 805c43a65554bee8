// Rounding and the texts of numbers, on screen and in statements.
#pragma once

#include <QString>
#include <QVariant>

// Rounding and the texts of numbers, on screen and in statements.
namespace numbers {

// Rounded to the given decimals, a half going to the even neighbour
// (1.03125 -> 1.0312, 1.09375 -> 1.0938 at 4 decimals).
double roundHalfEven(double value, int decimals);

// An amount without the district coefficient: the amount with it ("с р/к",
// as stored) divided by 1,2 and rounded once to the kopeck, a half away from
// zero as the server rounds numeric(…,2). Every window, workbook and report
// derives it from the amount it stands beside (a row from the row, a total
// from the total), never by adding rounded parts, so one month has one figure.
double withoutRegionalCoefficient(double amount);

// General decimal text with up to 15 significant digits and a point, no
// trailing zeros: the form numbers take in statements.
QString generalText(double value);

// The same with the client's decimal comma, for the screen.
QString displayText(double value);

// A money cell as lists and grids show it: two decimals with the decimal
// comma ("0" from the server shows "0,00"); empty stays empty.
QString moneyText(const QVariant &value);

// What a user reads when a typed text is not the number a field needs.
QString notANumber(const QString &text, bool whole);

} // namespace numbers
