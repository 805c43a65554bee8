// Month-end from the command line, without a window: --check and --rebuild.
#pragma once

// smena --check M Y [database server]: compares month M of year Y of the hours
// timesheet with what the two rebuilds would make of it and prints the
// differences; exit code 0 when there are none, 1 when there are.
// smena --rebuild M Y [database server]: runs both rebuilds and prints what
// they changed; exit code 0.
// Neither needs a display nor asks anything; errors go to standard error with
// exit code 2. The last two arguments are those of the program itself.
bool isHeadlessCall(int argc, char **argv);
int runHeadless(int argc, char **argv);
