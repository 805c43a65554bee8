// The program's build stamp and how it is read from the compiler's date and time.
#include "BuildStamp.h"

#include <QStringList>

namespace {

// These are the texts until setProgramBuildTexts is called: the leading "?" gives the date 1
// January 1900, and every "?" in the time counts 0, so the time is 0.
QString g_dateText = QStringLiteral("??? ?? ????");
QString g_timeText = QStringLiteral("??:??:??");

// Digit value of the character at a 1-based position; anything else counts 0.
int digitAt(const QString &text, int position)
{
    // A position outside the text gives a null QChar, which is no digit and counts 0, so a short
    // text is never read past its end.
    const QChar c = position >= 1 && position <= text.size() ? text.at(position - 1) : QChar();
    return c.isDigit() ? c.digitValue() : 0;
}

} // namespace

BuildStamp parseBuildStamp(const QString &dateText, const QString &timeText)
{
    int month = 1;
    int day = 1;
    int year = 1900;
    if (!dateText.startsWith(QLatin1Char('?'))) {
        static const QStringList months = {
            QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
            QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
            QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
        const int index = months.indexOf(dateText.left(3));
        month = index >= 0 ? index + 1 : 1;
        // The compiler pads a one-digit day with a space, and a space counts 0, so " 5" gives day
        // 5; the year is read from positions 8 to 11.
        day = 10 * digitAt(dateText, 5) + digitAt(dateText, 6);
        year = 1000 * digitAt(dateText, 8) + 100 * digitAt(dateText, 9) + 10 * digitAt(dateText, 10)
               + digitAt(dateText, 11);
    }
    BuildStamp stamp;
    stamp.date = year * 10000 + month * 100 + day;
    const int hours = 10 * digitAt(timeText, 1) + digitAt(timeText, 2);
    const int minutes = 10 * digitAt(timeText, 4) + digitAt(timeText, 5);
    const int seconds = 10 * digitAt(timeText, 7) + digitAt(timeText, 8);
    // For example, "13:07:42" gives 13*3600 + 7*60 + 42 = 47262.
    stamp.time = hours * 3600 + minutes * 60 + seconds;
    return stamp;
}

void setProgramBuildTexts(const QString &dateText, const QString &timeText)
{
    g_dateText = dateText;
    g_timeText = timeText;
}

BuildStamp programBuildStamp() { return parseBuildStamp(g_dateText, g_timeText); }
