// Generated plants for the benchmarks: workers, products, a month of work.
#pragma once

#include "app/ConnectionSettings.h"

#include <QString>

class QDate;
class TDataModule6;

namespace plant {

// Adds a plant of the given number of workers to an empty schema: groups,
// products and operations, one production record per worker and working day
// of the month (workers spread over the four shifts), household-works and
// average-piecework lines for one worker in five on working days, day and
// night, and
// the month's timesheet rows as the rebuilds make them.
void generate(TDataModule6 &module, int workers, int month, int year);

// Opens the journal's four shift lists on a day, as the journal shows a day
// (every record, whatever its approval mark).
void openJournalDay(TDataModule6 &module, const QDate &day);

// The connection string to a benchmark's database: the program's own account,
// or the one SMENA_BENCH_USER names (a workstation's, on a guarded database;
// the benchmarks' server lets it in without a password).
QString connectionString(const QString &database, const QString &socket, int port = connection_settings::DefaultPort);

} // namespace plant
