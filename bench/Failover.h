// Stations saving while the primary database server dies: the failover test's and benchmark's work.
#pragma once

#include "app/ConnectionSettings.h"

#include <QString>
#include <QStringList>

// Each station is a process of its own that adds records through the
// program's save path for a while, each save with its own key, trying a save
// again (same key) until it is known to be kept. Meanwhile the runner kills
// the primary. Afterwards every save a station counted must be stored once,
// nothing else stored, and the timesheet must equal the records.
namespace failover {

struct Round
{
    connection_settings::Target target;
    int number = 1;       // keeps the rounds' records apart
    int stations = 8;
    int seconds = 40;     // how long the stations save
    int killAfterMs = 5000;
    QString killCommand;  // run by /bin/sh, the primary's death
};

struct Result
{
    int committed = 0;     // saves the stations counted as kept
    int keptEarlier = 0;   // of them, found kept after a lost answer
    int lost = 0;          // counted but not stored
    int doubled = 0;       // stored more than once
    int strays = 0;        // stored but never counted
    bool timesheetSound = false;
    QString integrity;
    QVector<int> resumeMs; // per station: from the kill to its first save after it
    QString report() const;
    bool passed(int limitMs) const;
};

bool isStationCall(int argc, char **argv);
int stationMain(int argc, char **argv);

// Creates the workload's fixture where it is missing, and checks that a
// station's saves reach the primary and its reports (reports = standby) the
// standby, whichever server it lists first. Empty, or what went wrong.
QString prepare(const connection_settings::Target &target);
Result run(const Round &round);

} // namespace failover
