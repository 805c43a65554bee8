// The month rebuilds of the hours timesheet, and the month check built on them.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class TDataModule6;

// A month's rows of one kind of the hours timesheet made anew from their
// source: shift rows (smena 1 to 4) from the production records, fatigue rows
// (smena 0) from the household-works and average-piecework lines. The month's
// rows of that kind are deleted, then each day of the month is added. A
// rebuild is one transaction: other workstations see the old month until the
// new one is complete, and a failure leaves it as it was.
namespace rebuild {

enum class Kind { Shift, Fatigue };

// The day query of the window that starts the rebuild (its dt): one row per
// key of a day that has source rows, parameter data.
QString dayQuery(Kind kind);

// Called after each day with the day and the month's number of days.
using Progress = std::function<void(int day, int days)>;

// The month's rows of the kind in one statement the server computes: every
// key's 31 cells summed from the month's source rows at once (runCounted
// without the count).
void run(TDataModule6 &module, Kind kind, int month, int year, const Progress &progress = {});

// The same result the way it was first specified: per key and day a count,
// then an update or an insert. Kept as the reference that the fast path is
// measured and tested against.
void runReference(TDataModule6 &module, Kind kind, int month, int year, const Progress &progress = {});

// A month's rows keyed as the rebuilds key them, each with its 31 cells as
// texts (empty for an empty cell).
using MonthRows = QMap<QString, QStringList>;
MonthRows readMonth(TDataModule6 &module, int month, int year);
// What differs between two readings, one line each; empty when they agree.
QStringList differences(const MonthRows &before, const MonthRows &after);
// How many day cells differ between two readings (a row only in one of them
// counts with its filled cells).
int changedCells(const MonthRows &before, const MonthRows &after);

// run, saying how many day cells of the month it changed (read in the same
// transaction, under the same lock).
int runCounted(TDataModule6 &module, Kind kind, int month, int year, const Progress &progress = {});

// What both rebuilds would change in the month, without changing anything.
QStringList check(TDataModule6 &module, int month, int year);
// Runs both rebuilds (one transaction) and says what they changed.
QStringList rebuildBoth(TDataModule6 &module, int month, int year);

} // namespace rebuild
