// Choosing a month in the timesheet windows: month list, year list, weekends.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "timesheets/MonthRebuild.h"

#include <functional>

class Dataset;
class LookupCombo;
class QComboBox;
class QProgressBar;
class QObject;
class QWidget;

namespace month {

// "Январь" … "Декабрь".
const QStringList &names();
// The month list ComboBox1 of a timesheet window.
QComboBox *makeMonthList(QWidget *parent);
// The year query q_year of a timesheet window: the years the timesheet holds.
Dataset *makeYearQuery(QObject *owner);
// The year lookup cb_year over it.
LookupCombo *makeYearList(QWidget *parent, Dataset *q_year);
// The year list on q_year (the years the timesheet holds), with the given
// year offered even before any row has it, and chosen.
void offerYears(Dataset *q_year, LookupCombo *years, int year);
// The days of the month that fall on a Saturday or a Sunday: with w the
// weekday of the 1st counted from Sunday = 1, day d when (d + w) mod 7 is 1 or 2.
QSet<int> weekendDays(int month, int year);
// The day of a day column's field "d1" … "d31"; 0 for any other field.
int dayOf(const QString &field);
// The title colour of a day column: red on a weekend, silver past the
// month's end (days); none otherwise.
QVariant dayTitleColour(int day, const QSet<int> &weekend, int days);

// Runs a month rebuild with the progress bar moving day by day, then shows
// the month again through reopen and says how many cells it changed. The rebuild is one transaction: when it
// fails the month is as it was, so it is shown again before the error goes on.
void rebuildShowingProgress(QProgressBar *bar, rebuild::Kind kind, int month, int year,
                            const std::function<void()> &reopen, QWidget *parent);

// The period's bounds into the date parameters named prefix1 … prefixN: even
// numbers the first day of the month, odd numbers the first day of the next.
void setPeriod(Dataset *dataset, const QString &prefix, int count, int month, int year);

} // namespace month
