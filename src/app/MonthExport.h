// A month's timesheet view written to a workbook file by the view's own export.
#pragma once

#include <QString>
#include <QStringList>

// The views a month can be exported from, by the names the command line uses:
// piecework, household, average, general, payroll, household-groups,
// average-groups, shifts.
namespace month_export {

QStringList views();

// Sets the view's window up on month M of year Y without showing it and lets
// its "Excel" write the workbook into file; the window's caption goes to
// title. Needs the shared data module connected and a widget application
// (no display). Returns the error text, empty on success; a failed export
// leaves no new file, and a file that was there before as it was.
QString write(const QString &view, int month, int year, const QString &file, QString *title = nullptr);

} // namespace month_export
