// Many workstations at once: the shared work of the concurrency test and benchmark.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class TDataModule6;

// Each workstation is a process of its own with its own connection, doing
// random adds, changes, deletes and brigade shares through the program's
// save and delete code on a few workers and days, so that they collide.
namespace workload {

struct Counts
{
    int added = 0;
    int changed = 0;
    int removed = 0;
    int shares = 0;
    int duplicates = 0; // saves refused as duplicates
    int gone = 0;       // changes of records another station had deleted
    int refused = 0;    // brigade rows whose record another station had deleted
    int closed = 0;     // writes refused because their month was closed meanwhile

    Counts &operator+=(const Counts &other);
    QString line() const;
    static Counts fromLine(const QString &line);
};

// What must hold after any interleaving.
struct Integrity
{
    qint64 duplicateKeys = 0;    // timesheet keys held by more than one row
    qint64 wrongCells = 0;       // day cells that differ from the sum of their records
    qint64 emptyRows = 0;        // rows without a single day of hours
    qint64 duplicateRecords = 0; // records the duplicate check should have refused
    qint64 recordHours = 0;
    qint64 timesheetHours = 0;

    bool sound() const
    {
        return duplicateKeys == 0 && wrongCells == 0 && emptyRows == 0 && duplicateRecords == 0
               && recordHours == timesheetHours;
    }
    QString line() const;
};

// Workers, products and operations for the stations, on an empty schema.
void createFixture(TDataModule6 &module);

struct Operation
{
    int id;
    int itemId;
};

// The fixture's rows as stored.
struct Fixture
{
    QVector<int> workers;
    QVector<Operation> operations;
};
Fixture loadFixture(TDataModule6 &module);
Integrity check(TDataModule6 &module);

// A process started with these arguments is a workstation: see stationMain.
bool isStationCall(int argc, char **argv);
// Connects, waits for the start, works, prints its counts; exit code 0 unless
// something other than an expected refusal went wrong.
int stationMain(int argc, char **argv);

enum class Task { Mixed, SameRecord };

struct Run
{
    QString database;
    QString socket;
    int stations = 8;
    int operations = 200;
    unsigned seed = 1;
    Task task = Task::Mixed;
};

// Starts the stations as processes of this program, releases them all at the
// same moment and waits for them. Throws when a station fails.
Counts runStations(const Run &run);

} // namespace workload
