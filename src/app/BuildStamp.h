// The program's build stamp and how it is read from the compiler's date and time.
#pragma once

#include <QString>

// The program's build stamp: date as yyyymmdd and time as seconds since midnight.
struct BuildStamp
{
    int date = 0;
    int time = 0;
};

// From the compiler's texts "Mmm dd yyyy" and "hh:mm:ss"; a date text starting
// with "?" (no date known) gives 1 January 1900.
BuildStamp parseBuildStamp(const QString &dateText, const QString &timeText);

// The texts the program was built with; set once by main().
void setProgramBuildTexts(const QString &dateText, const QString &timeText);
BuildStamp programBuildStamp();
