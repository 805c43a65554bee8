#pragma once

#include "widgets/Dialogs.h"

#include <QHash>
#include <QJsonArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

class QDateEdit;
class QSqlDatabase;
class QWidget;

#include <functional>
#include <memory>

class QDate;
class TDataModule6;
class TForm1;
class QDialog;
class QProcess;
class QWidget;

namespace testsupport {

// A fresh database for one suite, cloned from a template that scripts/test
// loaded into the private server (SMENA_TEST_SOCKET). Dropped on destruction.
class TestDatabase
{
public:
    // OlderPlant: the demo as older clients left it, never upgraded (main
    // server only). Unguarded: the demo where the database's superuser never
    // ran guard.sql (main server only); the others have the guard.
    enum class Content { Schema, Demo, OlderPlant, Unguarded };
    // Main: the server all suites share. Fault: the second server, which the
    // fault tests stop and start (suites using it hold the fault_server lock).
    enum class Server { Main, Fault };
    explicit TestDatabase(Content content = Content::Demo, Server server = Server::Main);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    QString name() const { return m_name; }
    // The main server's socket folder.
    static QString socketFolder();
    QString socket() const;
    // Program arguments that point the client at this database.
    // A second server the station names after this one, as a plant with
    // a standby does (the program's arguments then carry both).
    void setStandby(const QString &server) { m_standby = server; }
    QStringList arguments() const;
    QString connectionString() const;
    // The same with a workstation's own account (scripts/test adds
    // station_test to every guarded template, as db/station.sql adds one).
    QString stationConnectionString(const QString &account = QStringLiteral("station_test")) const;

private:
    QString m_name;
    QString m_standby;
    Server m_server;
};

// Stops the fault server (fast shutdown: connections are cut) or starts it again.
void stopFaultServer();
void startFaultServer();

// A disk that fills up midway, without root: from now on no file this
// process writes grows past bytes, and a write past it fails (EFBIG) instead
// of ending the process. Negative: no such limit again. Safe in a child
// process before it starts its program (QProcess::setChildProcessModifier).
void limitFileSize(long bytes);

// Creates the shared data module connected to a database. The module is
// DataModule6 until destroyed.
std::unique_ptr<TDataModule6> connectedDataModule(const TestDatabase &db);

// The program as start-up leaves it, on a test database: the journal (which
// opened the connection and showed the login) and every other window.
class RunningProgram
{
public:
    explicit RunningProgram(const TestDatabase &db);
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;
    TForm1 *journal;
};

// A production record of product 101's assembly (2,50 a piece, 10 pieces, not
// approved) as another workstation would have written it, without its
// timesheet cell; returns its id.
int insertRecord(const TestDatabase &db, int worker, const QDate &day, int hours, int shift = 1);

// A program of this machine's own (python3, pdftotext, psql, pg_dump, the
// test scripts), run to its end. Under Wine the suite is a Windows program:
// the Linux one is started through Wine's "start /unix", its input and output
// through files. environment: "NAME=value" set, "NAME" alone removed, in the program's.
struct HostResult
{
    int code = -1; // -1: it did not end in time
    QByteArray out;
    QByteArray err;
};
HostResult runHost(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                   const QStringList &environment = {});
// The program under test itself (the client the suites were built with) run
// from the command line, as the Windows build runs it too.
struct RunOptions
{
    // Typed on its standard input, which is then closed.
    QString input;
    // "NAME=value" set, "NAME" alone removed, on top of this process's environment.
    QStringList environment;
    // false: without DISPLAY and QT_QPA_PLATFORM, as on a machine with no screen.
    bool display = true;
    // Milliseconds before it counts as not ending.
    int timeout = 60000;
    // Words before the program's own (a wrapper that starts it; Linux only).
    QStringList launcher;
    // Run in the child just before the program starts (Linux only).
    std::function<void()> inChild;
};
// What it said: its exit code (-1: it did not end by itself in time), its
// output and its errors, with lines ending in "\n" as on this system's console.
struct ProgramResult
{
    int code = -1;
    QString out;
    QString err;
};
ProgramResult runProgram(const QStringList &arguments, const RunOptions &options = {});
// The same started, to be waited for later (while the test does something meanwhile).
class StartedProgram
{
public:
    StartedProgram();
    StartedProgram(const QStringList &arguments, const RunOptions &options = {});
    StartedProgram(StartedProgram &&) noexcept;
    StartedProgram &operator=(StartedProgram &&) noexcept;
    ~StartedProgram();
    bool running() const;
    ProgramResult finish();

private:
    std::unique_ptr<QProcess> m_process;
    int m_timeout = 60000;
};

// A file of the suite as this machine's own programs name it: the same path
// on Linux; under Wine, the Unix path behind the drive letter.
QString hostPath(const QString &path);
// The text pdftotext reads from a PDF (pages split by form feeds), laid out
// as printed or in reading order.
QString pdfText(const QString &path, bool layout);

// Runs one statement on its own connection to the database (set-up and checks
// that must not go through the code under test).
void execSql(const TestDatabase &db, const QString &text);
QVariant queryValue(const TestDatabase &db, const QString &text);
// The same as the server's superuser: what the stations' account may not
// read or change (the hashes of the codes, the sign-in rule, the guard).
void superExec(const TestDatabase &db, const QString &text);
QVariant superValue(const TestDatabase &db, const QString &text);

// A code sent on a connection of the test's own as the program sends it:
// asked, then (once the ask is committed) answered. The role key the code
// opened, empty when it opened nothing, "-" when the server did not check it
// (the account must wait first).
QString signInWith(QSqlDatabase &connection, const QString &code, const QString &station);

// The deadlocks the server breaks in a database from now on. A session
// reports its own when it ends at the latest, so count() first waits (up to
// 30 s) until the database has no more sessions than when this was made:
// make it before the work opens its connections, read it once they are closed.
class ServerDeadlocks
{
public:
    explicit ServerDeadlocks(const TestDatabase &db);
    qint64 count() const;

private:
    const TestDatabase &m_db;
    int m_sessions;
    qint64 m_before;
};

// The first sheet of a saved workbook as openpyxl reads it: rows of cell
// values, numbers as JSON numbers, texts as strings, empty cells as null.
QJsonArray workbookRows(const QString &path);

// Saves a picture of a window when SMENA_SCREENSHOTS names a folder.
void screenshot(QWidget *window, const QString &name);

// Types a text into a widget key by key, as a user would (any alphabet).
void typeText(QWidget *widget, const QString &text);

// A left click in the middle of a widget (or at a point of it).
void click(QWidget *widget, QPoint at = {});
// Clicks into a date field's day and types a date, as a person would (no Enter).
void typeDate(QWidget *dateField, const QString &text);
// Opens a date field's calendar with a click on its drop-down arrow; returns
// the drop-down, which then has the keyboard.
QWidget *openCalendar(QDateEdit *dateField);
// A key pressed where a person's key goes: an open drop-down first, else the
// widget with the focus.
void pressKey(Qt::Key key);
// A click on a widget through its window, as the desktop delivers it: a click
// outside an open drop-down closes the drop-down.
void clickAway(QWidget *widget);
// Shows a window and makes it the active one, so that focus moves as on a desktop.
void showActive(QWidget *window);

// Records every message box and modal window instead of showing it.
class ScriptedDialogs : public dialogs::Seam
{
public:
    struct Message
    {
        QString text;
        QString caption;
        dialogs::Icon icon;
        dialogs::Buttons buttons;
    };

    ScriptedDialogs() { dialogs::setSeam(this); }
    ~ScriptedDialogs() override { dialogs::setSeam(nullptr); }

    // Answers for the next Yes/No questions, in order; Yes when none is left.
    QVector<dialogs::Answer> answers;
    QVector<Message> messages;
    QStringList shownDialogs;
    // Decides the result of a modal window; Rejected when unset.
    std::function<int(QDialog *)> onExec;

    // The next time window is opened modally it is shown for real and the
    // script acts in it as a person would (key and mouse events); a window
    // the script leaves open is closed with Esc. Takes precedence over onExec.
    void whenShown(QDialog *window, std::function<void()> script);

    dialogs::Answer message(QWidget *parent, const QString &text, const QString &caption,
                            dialogs::Icon icon, dialogs::Buttons buttons) override;
    int exec(QDialog *dialog) override;

    QStringList texts() const;

private:
    QHash<QDialog *, std::function<void()>> m_scripts;
};

// The program started on a database and signed in with an access code, its
// message boxes and modal windows scripted; the journal's own showing is not
// counted among the windows shown.
class SignedIn
{
public:
    SignedIn(const TestDatabase &db, const QString &code);
    ScriptedDialogs dialogs;
    RunningProgram program;
    TForm1 *journal;
};

// Opens a window as the program does (open), runs check while it is shown
// modally, then closes it as the user would.
void whileShown(ScriptedDialogs &dialogs, QDialog *window, const std::function<void()> &open,
                const std::function<void()> &check);
// The same for a window the journal's menu item opens.
void whileShownFromMenu(SignedIn &program, const char *item, QDialog *window, const std::function<void()> &check);

} // namespace testsupport
