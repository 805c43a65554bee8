// Closing a month for changes once its pay is handed over, and reopening it.
#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class TDataModule6;

// The database refuses every write dated in a closed month (records, lines,
// brigade rows, timesheet rows), whoever writes; these functions only mark a
// month closed or open and say what is still unfinished in it.
namespace closing {

bool isClosed(TDataModule6 &module, int month, int year);
// Closed months, newest first, as (year, month).
QVector<QPair<int, int>> closedMonths(TDataModule6 &module);

// What should be finished before a month is closed: the records not yet
// approved (their count, then the first of them by day, shift, worker,
// product and operation) and the timesheet cells that differ from the
// records (their count, then the first of them). Empty when nothing is.
QStringList unfinished(TDataModule6 &module, int month, int year);

// Closes the month: waits for saves in flight (each lands wholly before the
// close or is refused wholly after it). The server closes it only for a
// session signed in as the administrator, and writes who and when into the
// history.
void close(TDataModule6 &module, int month, int year);
// Opens it again, for the administrator's session only; the reason (not
// blank) goes into the history.
void reopen(TDataModule6 &module, int month, int year, const QString &reason);
// Whether the database's superuser installed the guard that the stations'
// own account cannot undo (db/guard.sql).
bool guardInstalled(TDataModule6 &module);
// What to say where the guard is missing, in Russian.
QString guardMissingText();

// "03.2024".
QString monthText(int month, int year);

} // namespace closing
