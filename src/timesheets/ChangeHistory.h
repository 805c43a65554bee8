// The history of changes of records and lines, as the database keeps it.
#pragma once

#include <QString>

class Dataset;

// Statements reading accounts_dep.change_log, newest first, with the columns
// changed (when), station, role, what, action, row_id, fio, day and change
// (each changed field "before → after").
namespace history {

QString ofRecord(int recordId);
QString ofWorker(qint64 worker, int month, int year);
QString ofMonth(int month, int year);

// Column titles, in the order of the statements' columns.
struct Column
{
    const char *field;
    const char *title;
    int width;
};
extern const Column Columns[9];

} // namespace history
