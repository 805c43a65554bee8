// Rounding and the texts of numbers, on screen and in statements.
#include "Numbers.h"

#include "Dataset.h"

#include <QLocale>

#include <cmath>

namespace numbers {

double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Texts of the product decide ties that binary arithmetic blurs
    // (2.675 * 100 is 267.49999...).
    const double nearest = std::nearbyint(scaled);
    const QString exact = QString::number(scaled, 'f', 9);
    if (exact.endsWith(QStringLiteral(".500000000"))) {
        const double down = std::floor(scaled);
        return (std::fmod(down, 2.0) == 0.0 ? down : down + 1.0) / scale;
    }
    return nearest / scale;
}

double withoutRegionalCoefficient(double amount)
{
    // In whole kopecks: k / 1,2 = 10k / 12, rounded half away from zero.
    const qint64 kopecks = qRound64(amount * 100.0);
    const qint64 tenfold = (kopecks < 0 ? -kopecks : kopecks) * 10;
    const qint64 rounded = (tenfold * 2 + 12) / 24;
    return double(kopecks < 0 ? -rounded : rounded) / 100.0;
}

QString generalText(double value)
{
    return QLocale::c().toString(value, 'g', 15);
}

QString displayText(double value)
{
    return Dataset::displayLocale().toString(value, 'g', 15);
}

QString moneyText(const QVariant &value)
{
    const QString text = Dataset::displayText(value).trimmed();
    bool ok = false;
    const double number = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? Dataset::displayLocale().toString(number, 'f', 2) : text;
}

QString notANumber(const QString &text, bool whole)
{
    return whole ? QStringLiteral("«%1» — не целое число. Введите его цифрами, без букв и пробелов.").arg(text)
                 : QStringLiteral("«%1» — не число. Введите его цифрами, дробную часть через запятую.").arg(text);
}

} // namespace numbers
