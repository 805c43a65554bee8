// Keeps the hours timesheet's day cells equal to the records they count.
#pragma once

#include <QDate>
#include <QString>
#include <QVector>

class TDataModule6;

// Every writer of production records and fatigue lines keeps the day cells of
// the hours timesheet (accounts_dep.h_tabel) in the same transaction as the
// records, in three steps:
//
//   1. lockRows: the rows of the cells about to change are locked, created
//      empty when missing (the database holds one row per key, so two
//      workstations cannot both create one);
//   2. the records are written;
//   3. recompute: each cell takes the sum of its records, read only now that
//      the row is locked, so whatever another workstation committed before is
//      counted, and whoever commits later recomputes after us.
//
// Rows are locked in key order and before any cell is written, so writers of
// the same rows queue up instead of deadlocking. A cell left without records
// is emptied, and a row whose days are all empty goes, as the month rebuild
// would leave them.
namespace hours {

// A day cell of a shift row: the worker's production hours in one shift.
struct ShiftCell
{
    qint64 workerId = 0;
    int shift = 1;
    QDate day;
};

// A day cell of a fatigue row: the worker's hours of household works (7777)
// or average piecework (7778), by day or night, in one nomenclature group.
struct FatigueCell
{
    qint64 workerId = 0;
    int kind = 0;
    int night = 0;
    qint64 group = 0;
    QDate day;
};

// Both need a transaction running on the module's connection.
void lockRows(TDataModule6 &module, const QVector<ShiftCell> &cells);
void lockRows(TDataModule6 &module, const QVector<FatigueCell> &cells);
void recompute(TDataModule6 &module, const QVector<ShiftCell> &cells);
void recompute(TDataModule6 &module, const QVector<FatigueCell> &cells);

} // namespace hours
