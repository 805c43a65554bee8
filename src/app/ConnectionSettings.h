// The ODBC connection string, the program's built-in database target and the workstation's file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Connection;

// The ODBC connection string of the PostgreSQL Unicode driver and the
// program's built-in target.
namespace connection_settings {

constexpr int DefaultPort = 5432;

QString builtInDatabase();
QString builtInServer();
// The program's own database account (where no guard is installed); a guarded
// plant gives each workstation an account of its own in the workstation's file.
QString builtInUser();
QString builtInPassword();

// The file an administrator edits once per workstation to name the plant's
// database, server and port: /etc/smena/smena.conf, or the file SMENA_CONFIG
// names.
QString configFile();

// The six pieces, joined with nothing between them.
QString connectionString(const QString &database, const QString &server, int port = DefaultPort,
                         const QString &user = builtInUser(), const QString &password = builtInPassword());

// What a connection is for: saving, or only reading (the reports and the
// command-line modes that change nothing), which a plant with a standby may
// send there.
enum class Use { Writes, Reads };

// Where the program connects, and where that was named: the command line,
// a line of the workstation's file, or the program itself (no file).
struct Target
{
    enum class Origin { BuiltIn, CommandLine, File };
    QString database;
    // One server, or a plant's servers in a list ("srv-db1,srv-db2"): the
    // connection goes to whichever of them takes writes now.
    QString server;
    int port = DefaultPort; // the same for every server
    Origin origin = Origin::BuiltIn;
    QString file;       // the workstation's file, when it named them
    int serverLine = 0; // its line with "server = …"
    // "reports = standby": what only reads goes to the standby when it is up.
    bool reportsFromStandby = false;
    // The workstation's database account ("user = …", "password = …").
    QString user = builtInUser();
    QString password = builtInPassword();

    QStringList servers() const { return server.split(QLatin1Char(','), Qt::SkipEmptyParts); }
    bool hasStandby() const { return servers().size() > 1; }
};

// The connection string for a target. With several servers the driver hands
// the list to libpq, which connects to the one that takes writes (or, for
// reads where the plant asked, a standby first), giving up on a server that
// does not answer within seconds. One server: exactly connectionString().
QString connectionString(const Target &target, Use use = Use::Writes);

// Sets connection to the target, waiting for the standby to take over when
// the target has one.
void apply(Connection &connection, const Target &target, Use use = Use::Writes);

// How long a station with a standby waits for one of its servers to take
// writes again before it gives up an action: the standby's promotion takes
// some seconds.
constexpr int FailoverWaitMs = 90000;

// Why the client could not connect, in Russian, for the window (after its
// fixed first line) and the command-line modes alike: which server, port and
// database it tried and where they were named, what to check, and the
// driver's own words after "Подробности:".
QString connectionFailure(const Target &target, const QString &driverText);

// The workstation's file as read: the target it names, or what is wrong with
// it (Russian, naming the file and the line; then the target is not to be
// used). A file that does not exist names the built-in target.
struct FileReading
{
    Target target;
    QString problem;
};
FileReading readFile(const QString &path);
// The same checks on a file's text; path only names it in the messages.
FileReading readText(const QString &path, const QByteArray &text);

// The connection string for the command line, or why there is none.
struct Choice
{
    QString connectionString;
    QString problem; // Russian; empty when connectionString can be used
    Target target;   // what connectionString names
};
// Argument 1 a database, argument 2 a server; both count only when argument 2
// is not empty (they must then pass problemWith). Otherwise the workstation's
// file (configFile()) names them, and without it the built-in target applies.
Choice forArguments(const QString &argument1, const QString &argument2);
// The same from a full argument list (program name first).
Choice forCommandLine(const QStringList &arguments);

// What is wrong with a database name and server given on the command line,
// in Russian; empty when they can be used. They go into the connection
// string as they are, so ";", "{" and "}" (which would add keywords of
// their own to it) are refused.
QString problemWith(const QString &database, const QString &server);

} // namespace connection_settings
