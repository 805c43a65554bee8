// The command-line modes, without a window: month-end, exports, reports, closing, history, codes.
#pragma once

// smena --check M Y [database server]: compares month M of year Y of the hours
// timesheet with what the two rebuilds would make of it and prints the
// differences; exit code 0 when there are none, 1 when there are.
// smena --rebuild M Y [database server]: runs both rebuilds and prints what
// they changed; exit code 0.
// smena --report workers|products|workers-detail|products-detail FROM TO FILE.pdf
// [database server] [--kind all|finished|blanks]: one summary report for the
// period [FROM, TO) (TO after FROM) written to a PDF file; exit code 0.
// smena --export VIEW M Y FILE.xlsx [database server]: the workbook that the
// view's "Excel" writes for month M of year Y (VIEW: piecework, household,
// average, general, payroll, household-groups, average-groups, shifts),
// written by the window's own export into FILE; exit code 0.
// smena --close M Y [database server] [--force], smena --reopen M Y [...]:
// closes month M of year Y for changes (refusing, exit 1, while records are
// not approved or the timesheet differs from them, unless --force), or opens
// it again; only with an administrator's code in SMENA_ACCESS_CODE.
// smena --history M Y [database server]: the month's changes as
// tab-separated text, newest first.
// smena --set-code admin|office|foreman|warehouse [database server]: gives
// the role the code read from standard input (exit 1 when it is refused);
// only with an administrator's code in SMENA_ACCESS_CODE.
// smena --help: the usage in Russian; any other option, or an option in a
// mode it does not belong to: the usage on standard error, exit code 2.
// None needs a display or asks anything; errors go to standard error with
// exit code 2. A file written is complete or not there: one that stood at its
// name before stays as it was. The last two arguments are those of the
// program itself.
bool isHeadlessCall(int argc, char **argv);
int runHeadless(int argc, char **argv);
