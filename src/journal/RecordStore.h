// Writing production records together with their hours timesheet cells.
#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include "data/Transaction.h"

class Command;
class Dataset;
class TDataModule6;

// Each function here is one transaction: the records and the day cells of the
// hours timesheet they feed are written together or not at all, whatever
// other workstations do at the same time.
namespace records {

// A production record as the editor saves it.
struct Record
{
    int workerId = 0;
    int itemId = 0;
    int operId = 0;
    QString price; // statement text, a point as the separator
    int quantity = 0;
    int rejects = 0;
    int hours = 0;
    int colour = 0;
    int shift = 1;
    QDate day;
};

enum class Outcome {
    Saved,
    // Another record has the same worker, operation, product, day, shift and colour.
    Duplicate,
    // The record to change was deleted meanwhile, on this or another workstation.
    Gone,
};

struct SaveResult
{
    Outcome outcome = Outcome::Saved;
    int id = 0;
    // Kept by an earlier try of the same key, whose answer the connection
    // lost: nothing was written now.
    bool earlier = false;
};

// A new record (add and copy), inserted through insertQuery, which reads the
// new id back. key is the save's: the same key for every try of one save (a
// save interrupted by a lost connection and repeated), so that it is kept once.
SaveResult add(TDataModule6 &module, const Record &record, Dataset &insertQuery, db::SaveKey &key);
// Record id takes the new values, written through updateCommand. The cell the
// record leaves (another worker or day) is brought up to date as well.
SaveResult change(TDataModule6 &module, int id, const Record &record, Command &updateCommand, db::SaveKey &key);
// The same, each call a save of its own.
inline SaveResult add(TDataModule6 &module, const Record &record, Dataset &insertQuery)
{
    db::SaveKey key;
    return add(module, record, insertQuery, key);
}
inline SaveResult change(TDataModule6 &module, int id, const Record &record, Command &updateCommand)
{
    db::SaveKey key;
    return change(module, id, record, updateCommand, key);
}

// Runs statement, a delete of production records, and brings the cells of
// the records it deleted up to date.
void remove(TDataModule6 &module, const QString &statement);

// A brigade member's share of a saved record's extra pay.
struct Share
{
    int workerId = 0;
    QString amount; // statement texts
    QString hours;
    int listRowId = 0; // the member's row in the brigade list
};

// Writes a share record (operation 7779) for each member, takes the member
// off the brigade list, and counts the shares' hours in the timesheet. True
// when an earlier try of key had written them already.
bool addBrigadeShares(TDataModule6 &module, const QVector<Share> &shares, int itemId, const QDate &day,
                      int shift, int colour, Command &command, db::SaveKey &key);
inline bool addBrigadeShares(TDataModule6 &module, const QVector<Share> &shares, int itemId, const QDate &day,
                             int shift, int colour, Command &command)
{
    db::SaveKey key;
    return addBrigadeShares(module, shares, itemId, day, shift, colour, command, key);
}

} // namespace records
