// What differs between the platforms the program runs on, each behind one small function.
#pragma once

#include <QString>

namespace platform {

// The workstation's setting file when SMENA_CONFIG names none:
// /etc/smena/smena.conf, or %ProgramData%\Smena\smena.conf on Windows.
QString defaultConfigFile();

// The ODBC driver name of PostgreSQL's Unicode driver as this system's ODBC
// knows it ("PostgreSQL UNICODE" from Debian's odbc-postgresql; the Windows
// installer of psqlODBC registers "PostgreSQL Unicode(x64)").
QString postgresDriver();

// A windowed program started from a terminal writes its command-line modes'
// output there: on Windows it takes the console of the process that started
// it (and has it show UTF-8), elsewhere there is nothing to do.
void useParentConsole();

// Forces a written file onto the disk. False, with errno set, when it cannot.
bool syncFile(const QString &path);

// Puts a complete file in the place of another (or where none is) in one
// step. False, with errno set, when it cannot.
bool replaceFile(const QString &from, const QString &to);

} // namespace platform
