// The ODBC connection string and the program's built-in database target.
#pragma once

#include <QString>
#include <QStringList>

// The ODBC connection string of the PostgreSQL Unicode driver and the
// program's built-in target.
namespace connection_settings {

QString builtInDatabase();
QString builtInServer();

// The file an administrator edits once per workstation to name the plant's
// database and server: /etc/smena/smena.conf, or the file SMENA_CONFIG names.
QString configFile();

// The six pieces, joined with nothing between them.
QString connectionString(const QString &database, const QString &server);
// Argument 1 a database, argument 2 a server; both count only when argument 2
// is not empty. Otherwise the workstation's configuration file names them
// (configFile(): "database=" and "server=" lines), and without it the
// built-in target applies.
QString forArguments(const QString &argument1, const QString &argument2);
// The same from a full argument list (program name first).
QString forCommandLine(const QStringList &arguments);

// What is wrong with a database name and server given on the command line,
// in Russian; empty when they can be used. They go into the connection
// string as they are, so ";", "{" and "}" (which would add keywords of
// their own to it) are refused.
QString problemWith(const QString &database, const QString &server);

} // namespace connection_settings
