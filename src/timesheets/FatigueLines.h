// Household-works and average-piecework lines with their timesheet cells.
#pragma once

#include "data/Transaction.h"

#include <QDate>
#include <QString>

class TDataModule6;

// Each writer of a fatigue line is one transaction with the fatigue-row cell
// of the hours timesheet it feeds (and, for a line moved to another worker,
// kind or group, the cell it leaves): both are written, or neither.
namespace fatigue {

enum class Kind { HouseholdWorks = 7777, AveragePiecework = 7778 };

// A line as the card saves it.
struct Line
{
    qint64 group = 0;
    int kind = 7777;
    qint64 worker = 0;
    QDate day; // an added line's date; a changed line keeps its own
    int shift = 1;
    int hours = 0;
    QString price; // statement text, a point as the separator
    int holiday = 0;
    int night = 0;
};

// The hourly price: the kind's norm price, doubled on a holiday, then raised
// by a fifth at night (150 → 360 on a holiday night); hourlyPrice gives it as
// statement text.
double hourlyRate(double normPrice, bool holiday, bool night);
QString hourlyPrice(double normPrice, bool holiday, bool night);

// Each a save under key (the same key for every try of one save, so that a
// save repeated after a lost connection is kept once); true from add when an
// earlier try had kept the line already.
bool add(TDataModule6 &module, const Line &line, db::SaveKey &key);
// False when the line was deleted meanwhile (nothing is written then).
bool change(TDataModule6 &module, qint64 id, const Line &line, db::SaveKey &key);
void remove(TDataModule6 &module, qint64 id);
inline bool add(TDataModule6 &module, const Line &line)
{
    db::SaveKey key;
    return add(module, line, key);
}
inline bool change(TDataModule6 &module, qint64 id, const Line &line)
{
    db::SaveKey key;
    return change(module, id, line, key);
}

// Prices every average-piecework line of the month at the worker's piece-work
// earnings per hour of that month, with the line's night and holiday factors.
void priceAveragePiecework(TDataModule6 &module, int month, int year);

} // namespace fatigue
