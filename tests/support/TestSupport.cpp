/*
 * Gives each test a throwaway database copied from a template, on either the shared test server or
 * a separate fault server that tests can stop and start. It also runs the program in-process or as
 * a child process and runs host tools. TestDatabase builds a unique name and creates the database
 * in its constructor, and drops it in its destructor. checkConnection keeps one named connection
 * per database, as the stations' account or as superuser, which execSql, queryValue, superExec and
 * ServerDeadlocks reuse. Host commands go through runHost, which on Windows builds writes a shell
 * script and reads result files instead of waiting on a QProcess. ScriptedDialogs stands in for
 * modal dialogs: it records messages, returns queued answers and runs scripts queued per dialog.
 */
#include "TestSupport.h"

#include "app/AppControl.h"
#include "app/ConnectionSettings.h"
#include "app/Startup.h"
#include "app/LoginWindow.h"
#include "journal/ShiftJournal.h"
#include "data/Connection.h"
#include "data/DataModule.h"

#include <QAction>
#include <QApplication>
#include <QAtomicInt>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOption>
#include <QThread>
#include <QWindow>

#include <QTemporaryDir>

#include <stdexcept>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace testsupport {
namespace {

// Counts the TestDatabase objects made in this process. fetchAndAddRelaxed hands each one a
// distinct number, so names stay unique even when threads create databases at the same time.
QAtomicInt databaseCounter;

QString faultDir()
{
    // An empty value throws, so no socket path is ever built as just "/socket".
    const QString dir = qEnvironmentVariable("SMENA_FAULT_DIR");
    if (dir.isEmpty())
        throw std::runtime_error("SMENA_FAULT_DIR is not set: run the tests through scripts/test");
    return dir;
}

QString socketOf(TestDatabase::Server server)
{
    // Fault selects the socket under the fault directory. Any other server uses the shared socket
    // folder, which also throws when its variable is unset.
    return server == TestDatabase::Server::Fault ? faultDir() + QStringLiteral("/socket")
                                                 : TestDatabase::socketFolder();
}

// Statements on the server itself (create and drop databases). The server may
// have been restarted since the last one: a broken connection is made anew.
void adminExec(TestDatabase::Server server, const QString &text)
{
    // Each server has its own connection name, so restarting the fault server never disturbs the
    // admin connection to the other server.
    const QString name = server == TestDatabase::Server::Fault ? QStringLiteral("test_admin_fault")
                                                               : QStringLiteral("test_admin");
    // Passing false fetches the connection without opening it, leaving the open to the retry loop
    // below.
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(connection_settings::connectionString(QStringLiteral("postgres"), socketOf(server)));
    }
    // There are at most two attempts. After a failed statement the connection is closed so the
    // next pass reopens it, and a second failure throws with the statement text. A failed open
    // throws at once on either attempt.
    for (int attempt = 1;; ++attempt) {
        if (!db.isOpen() && !db.open())
            throw std::runtime_error(("cannot reach the test server: " + db.lastError().text()).toStdString());
        QSqlQuery q(db);
        if (q.exec(text))
            return;
        if (attempt == 2)
            throw std::runtime_error((text + ": " + q.lastError().text()).toStdString());
        db.close();
    }
}

void pgctl(const char *action)
{
    // The script is called with the action and the fault directory. A nonzero exit throws with the
    // script's stderr.
    const QString script = qEnvironmentVariable("SMENA_PGCTL");
    if (script.isEmpty())
        throw std::runtime_error("SMENA_PGCTL is not set: run the tests through scripts/test");
    const HostResult r = runHost(script, {QString::fromLatin1(action), faultDir()});
    if (r.code != 0)
        throw std::runtime_error(std::string("scripts/pgctl ") + action + " failed: " + r.err.toStdString());
}

QString suiteName()
{
    // For example, "Journal-Tests 2" becomes "journaltests2". A name with no allowed characters
    // becomes "suite". The result goes unquoted into create database, so only these characters may
    // appear.
    QString name = QCoreApplication::applicationName().toLower();
    name.remove(QRegularExpression(QStringLiteral("[^a-z0-9_]")));
    return name.isEmpty() ? QStringLiteral("suite") : name;
}

} // namespace

QString TestDatabase::socketFolder()
{
    const QString folder = qEnvironmentVariable("SMENA_TEST_SOCKET");
    if (folder.isEmpty())
        throw std::runtime_error("SMENA_TEST_SOCKET is not set: run the tests through scripts/test");
    return folder;
}

QString TestDatabase::socket() const { return socketOf(m_server); }

// Sets the soft file-size limit of this process. A negative value raises it back to the hard
// limit. Does nothing on Windows builds.
void limitFileSize(long bytes)
{
#ifdef _WIN32
    Q_UNUSED(bytes);
#else
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes < 0 ? limit.rlim_max : rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
    // While a limit is set, SIGXFSZ is ignored so an oversized write fails with an error instead
    // of ending the test process. A negative value restores the default action.
    signal(SIGXFSZ, bytes < 0 ? SIG_DFL : SIG_IGN);
#endif
}

void stopFaultServer() { pgctl("stop"); }
void startFaultServer() { pgctl("start"); }

TestDatabase::TestDatabase(Content content, Server server) : m_server(server)
{
    // The first database of suite "journal" in process 4242 is "t_journal_4242_1", because
    // fetchAndAdd returns the value before the increment.
    m_name = QStringLiteral("t_%1_%2_%3")
                 .arg(suiteName())
                 .arg(QCoreApplication::applicationPid())
                 .arg(databaseCounter.fetchAndAddRelaxed(1) + 1);
    // The demo may be asked for as a plant's upgraded database instead.
    const QString demo = qEnvironmentVariable("SMENA_TEST_DEMO_TEMPLATE", QStringLiteral("smena_tpl_demo"));
    // Any content other than Demo, OlderPlant and Unguarded copies the smena_tpl_schema template.
    const QString templ = content == Content::Demo         ? demo
                          : content == Content::OlderPlant ? QStringLiteral("smena_tpl_older")
                          : content == Content::Unguarded  ? QStringLiteral("smena_tpl_unguarded")
                                                           : QStringLiteral("smena_tpl_schema");
    // The name and template go into the statement text as they are. The copy is made on the server
    // chosen at construction.
    adminExec(m_server, QStringLiteral("create database %1 template %2").arg(m_name, templ));
}

TestDatabase::~TestDatabase()
{
    // Every error is swallowed, because an exception leaving a destructor would end the test run.
    try {
        // The stations' account may not end a superuser's session.
        if (QSqlDatabase super = QSqlDatabase::database(QStringLiteral("super_") + m_name, false); super.isValid())
            super.close();
        // The force option ends the sessions still on the database, such as the check connection,
        // so the drop does not fail on them.
        adminExec(m_server, QStringLiteral("drop database if exists %1 with (force)").arg(m_name));
    } catch (const std::exception &) {
        // A database left behind goes with the throwaway server.
    }
}

QStringList TestDatabase::arguments() const
{
    // The third argument is the socket, or the socket, a comma and m_standby when a standby has
    // been set.
    return {QStringLiteral("smena"), m_name, m_standby.isEmpty() ? socket() : socket() + QLatin1Char(',') + m_standby};
}

QString TestDatabase::connectionString() const
{
    return connection_settings::connectionString(m_name, socket());
}

QString TestDatabase::stationConnectionString(const QString &account) const
{
    // Connects as the given account with password "-" on the default port.
    return connection_settings::connectionString(m_name, socket(), connection_settings::DefaultPort, account,
                                                 QStringLiteral("-"));
}

std::unique_ptr<TDataModule6> connectedDataModule(const TestDatabase &db)
{
    // The global DataModule6 points into the returned object, so it is valid only while the caller
    // keeps the pointer.
    auto module = std::make_unique<TDataModule6>();
    module->ADO_DB->setConnectionString(db.connectionString());
    module->ADO_DB->open();
    DataModule6 = module.get();
    return module;
}

RunningProgram::RunningProgram(const TestDatabase &db)
{
    // The quit request is reset here and again in the destructor, so each program starts and ends
    // with it cleared.
    app::resetQuitRequest();
    installFontSubstitutes();
    journal = new TForm1(db.arguments());
    // Throws before createWindows when the connection failed, so the other windows are never
    // created then.
    if (!journal->isConnected())
        throw std::runtime_error("the program could not connect to the test database");
    createWindows();
}

RunningProgram::~RunningProgram()
{
    // The login window is deleted before the journal window it was created for.
    delete Form23;
    delete journal;
    app::resetQuitRequest();
}

SignedIn::SignedIn(const TestDatabase &db, const QString &code) : program(db), journal(program.journal)
{
    // Signs in by typing the code into the login window's field. shownDialogs is then cleared, so
    // tests see only dialogs opened after sign-in.
    Form23->Edit1->setText(code);
    Form23->signIn();
    dialogs.shownDialogs.clear();
}

namespace {
// The check connection as the stations' account, or as the server's superuser.
QSqlDatabase checkConnection(const TestDatabase &db, bool super = false)
{
    // Names are "check_<database>" and "super_<database>". The TestDatabase destructor closes the
    // "super_" one before dropping the database.
    const QString name = (super ? QStringLiteral("super_") : QStringLiteral("check_")) + db.name();
    QSqlDatabase c = QSqlDatabase::database(name, false);
    if (!c.isValid()) {
        c = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        QString text = db.connectionString();
        if (super)
            text.replace(QRegularExpression(QStringLiteral("UID=sys;PWD=[^;]*;")), QStringLiteral("UID=postgres;PWD=;"));
        c.setDatabaseName(text);
    }
    if (!c.isOpen() && !c.open())
        throw std::runtime_error(c.lastError().text().toStdString());
    // After a restart of the fault server the old connection is dead.
    if (QSqlQuery ping(c); !ping.exec(QStringLiteral("select 1"))) {
        c.close();
        if (!c.open())
            throw std::runtime_error(c.lastError().text().toStdString());
    }
    return c;
}
} // namespace

void execSql(const TestDatabase &db, const QString &text)
{
    QSqlQuery q(checkConnection(db));
    if (!q.exec(text))
        throw std::runtime_error((text + ": " + q.lastError().text()).toStdString());
}

void superExec(const TestDatabase &db, const QString &text)
{
    QSqlQuery q(checkConnection(db, true));
    if (!q.exec(text))
        throw std::runtime_error((text + ": " + q.lastError().text()).toStdString());
}

QVariant superValue(const TestDatabase &db, const QString &text)
{
    QSqlQuery q(checkConnection(db, true));
    // Numeric columns come back as doubles rather than as strings.
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.exec(text))
        throw std::runtime_error((text + ": " + q.lastError().text()).toStdString());
    // A query with no rows gives an invalid QVariant, not an exception.
    return q.next() ? q.value(0) : QVariant();
}

// Signs in in two steps. sign_in_ask returns a request text, or null, which becomes empty. An
// empty request returns "-" without a second call. Otherwise the request is quoted into
// sign_in_answer, and the role it returns, or an empty string, is the result.
QString signInWith(QSqlDatabase &connection, const QString &code, const QString &station)
{
    QSqlQuery q(connection);
    q.prepare(QStringLiteral("select coalesce(request::text, '') from accounts_dep.sign_in_ask(?, ?)"));
    q.addBindValue(code);
    q.addBindValue(station);
    if (!q.exec() || !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    const QString request = q.value(0).toString();
    if (request.isEmpty())
        return QStringLiteral("-");
    if (!q.exec(QStringLiteral("select coalesce(role, '') from accounts_dep.sign_in_answer('%1')").arg(request)) || !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q.value(0).toString();
}

int insertRecord(const TestDatabase &db, int worker, const QDate &day, int hours, int shift)
{
    // Item 101 and the lowest operation of kind 3 for that item are fixed. The day, formatted
    // dd.MM.yyyy, fills both the data and vvod columns.
    execSql(db, QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, "
                               "vvod, ok, prize) values (%1, 101, (select min(id) from accounts_dep.oper where i_id=101 and "
                               "vid=3), 2.5, 10, 0, '%2', %3, 0, %4, '%2', 'no', 0)")
                    .arg(worker).arg(day.toString(QStringLiteral("dd.MM.yyyy"))).arg(shift).arg(hours));
    // The highest id is the new row only if no other session inserts into smena meanwhile.
    return queryValue(db, QStringLiteral("select max(id) from accounts_dep.smena")).toInt();
}

QVariant queryValue(const TestDatabase &db, const QString &text)
{
    QSqlQuery q(checkConnection(db));
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.exec(text))
        throw std::runtime_error((text + ": " + q.lastError().text()).toStdString());
    return q.next() ? q.value(0) : QVariant();
}

namespace {
const QString SessionCount = QStringLiteral("select count(*) from pg_stat_activity where datname=current_database()");
const QString DeadlockCount = QStringLiteral("select deadlocks from pg_stat_database where datname=current_database()");
} // namespace

// Takes a snapshot of the session count and the deadlock counter. The first queryValue opens the
// check connection before counting, so that connection is part of m_sessions.
ServerDeadlocks::ServerDeadlocks(const TestDatabase &db)
    : m_db(db), m_sessions(queryValue(db, SessionCount).toInt()), m_before(queryValue(db, DeadlockCount).toLongLong())
{
}

qint64 ServerDeadlocks::count() const
{
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms, for up to 30 s, until the sessions opened since construction have ended.
    // Only then is the counter read, so deadlocks those sessions are still reporting are counted.
    while (queryValue(m_db, SessionCount).toInt() > m_sessions && waited.elapsed() < 30000)
        QThread::msleep(20);
    // Gives the growth of the counter since construction, not its total.
    return queryValue(m_db, DeadlockCount).toLongLong() - m_before;
}

namespace {
// A word for a POSIX shell, quoted whole.
QString shellWord(const QString &word)
{
    // For example, it's becomes 'it'\''s': each quote closes the word, adds an escaped quote and
    // reopens it.
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace

QString hostPath(const QString &path)
{
#ifdef _WIN32
    // Drive paths become host paths. "Z:\tmp\a.pdf" becomes "/tmp/a.pdf", and "C:\x" becomes
    // "<prefix>/drive_c/x", where the prefix is WINEPREFIX or ~/.wine. Other paths come back with
    // forward slashes.
    QString p = QDir::fromNativeSeparators(path);
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':')) {
        const QChar drive = p.at(0).toLower();
        if (drive == QLatin1Char('z'))
            return p.mid(2);
        const QString prefix = qEnvironmentVariable("WINEPREFIX", qEnvironmentVariable("HOME") + QStringLiteral("/.wine"));
        return prefix + QStringLiteral("/drive_") + drive + p.mid(2);
    }
    return p;
#else
    return path;
#endif
}

namespace {
// Gives the text before the first '=', which is the whole entry when it has none.
QString variableOf(const QString &change) { return change.section(QLatin1Char('='), 0, 0); }

void startProcess(QProcess &process, const QString &program, const QStringList &arguments, const QByteArray &input,
                  const QStringList &environment)
{
    // An empty list keeps the inherited environment. "NAME=value" sets a variable, and the value
    // keeps any further '=', since section runs to the end. A bare name removes the variable.
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &change : environment) {
            if (change.contains(QLatin1Char('=')))
                env.insert(variableOf(change), change.section(QLatin1Char('='), 1));
            else
                env.remove(change);
        }
        process.setProcessEnvironment(env);
    }
    // Under Wine a start now and then fails at once ("Internal error") while
    // other programs start: it is tried again, as a person would.
    for (int tries = 1;; ++tries) {
        process.start(program, arguments);
        if (process.waitForStarted(60000) || tries == 3)
            break;
    }
    // Closing the write channel gives the child end of input, so a program reading stdin does not
    // wait forever.
    process.write(input);
    process.closeWriteChannel();
}

// A started process waited for; code -1 unless it ended by itself in time.
HostResult endOf(QProcess &process, int timeout)
{
    HostResult result;
    // A process already seen to end cannot be waited for again.
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(timeout);
    if (!ended) {
        process.kill();
        // After kill, the code stays -1 and whatever output was produced is still collected below.
        process.waitForFinished(5000);
    } else if (process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit) {
        result.code = process.exitCode();
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // When the process failed to start, the reason is appended to err, since the process itself
    // wrote nothing.
    if (process.error() == QProcess::FailedToStart)
        result.err += process.errorString().toUtf8();
    return result;
}

RunOptions programOptions(const RunOptions &options)
{
    RunOptions o = options;
    // DISPLAY and QT_QPA_PLATFORM are removed first. The caller's entries come after them, so they
    // can still set either variable.
    if (!o.display)
        o.environment = QStringList{QStringLiteral("DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")} + o.environment;
    return o;
}

void startProgram(QProcess &process, const QStringList &arguments, const RunOptions &options)
{
    const RunOptions o = programOptions(options);
#ifndef _WIN32
    // On Unix builds, inChild runs in the child between fork and exec.
    if (o.inChild)
        process.setChildProcessModifier(o.inChild);
#endif
    // Launcher words come before the binary, and the first word is what actually starts. An empty
    // launcher starts the binary directly.
    const QStringList words = o.launcher + QStringList{QStringLiteral(SMENA_BINARY)} + arguments;
    startProcess(process, words.first(), words.mid(1), o.input.toUtf8(), o.environment);
}

ProgramResult programResult(const HostResult &r)
{
    // Lines as the program ends them on this system's console: "\n".
    const auto text = [](const QByteArray &bytes) { return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    return {r.code, text(r.out), text(r.err)};
}
} // namespace

ProgramResult runProgram(const QStringList &arguments, const RunOptions &options)
{
    QProcess process;
    startProgram(process, arguments, options);
    // Blocks until the program ends or options.timeout passes, in which case it is killed with
    // code -1.
    return programResult(endOf(process, options.timeout));
}

StartedProgram::StartedProgram() = default;
StartedProgram::StartedProgram(StartedProgram &&) noexcept = default;
StartedProgram &StartedProgram::operator=(StartedProgram &&) noexcept = default;
StartedProgram::~StartedProgram() = default;

// The process is kept on the heap, so a StartedProgram can be moved while the child runs.
StartedProgram::StartedProgram(const QStringList &arguments, const RunOptions &options)
    : m_process(std::make_unique<QProcess>()), m_timeout(options.timeout)
{
    startProgram(*m_process, arguments, options);
}

bool StartedProgram::running() const { return m_process && m_process->state() != QProcess::NotRunning; }

ProgramResult StartedProgram::finish()
{
    // A default-constructed or moved-from object gives an empty result without waiting.
    if (!m_process)
        return {};
    return programResult(endOf(*m_process, m_timeout));
}

HostResult runHost(const QString &program, const QStringList &arguments, const QByteArray &input, const QStringList &environment)
{
    HostResult result;
#ifdef _WIN32
    // On Windows builds, stdin goes into a file and the command into a sh script in a temporary
    // folder. The script redirects output to files and writes the exit code last.
    QTemporaryDir dir;
    const QString folder = hostPath(dir.path());
    QFile in(dir.filePath(QStringLiteral("in")));
    // If the input or script file cannot be written, the default result comes back and nothing
    // runs.
    if (!in.open(QIODevice::WriteOnly))
        return result;
    in.write(input);
    in.close();
    QStringList words{shellWord(program)};
    for (const QString &a : arguments)
        words.append(shellWord(a));
    // Environment changes become export and unset lines ahead of the command, with the same
    // meaning as in startProcess.
    QString script = QStringLiteral("#!/bin/sh\n");
    for (const QString &change : environment)
        script += change.contains(QLatin1Char('='))
                      ? QStringLiteral("export %1=%2\n").arg(variableOf(change), shellWord(change.section(QLatin1Char('='), 1)))
                      : QStringLiteral("unset %1\n").arg(change);
    // The code is written to a .tmp file and then renamed, so the poll below never reads a
    // half-written code.
    script += QStringLiteral("%1 <%2 >%3 2>%4\necho $? >%5.tmp && mv %5.tmp %5\n")
                  .arg(words.join(QLatin1Char(' ')), shellWord(folder + QStringLiteral("/in")), shellWord(folder + QStringLiteral("/out")),
                       shellWord(folder + QStringLiteral("/err")), shellWord(folder + QStringLiteral("/code")));
    QFile run(dir.filePath(QStringLiteral("run.sh")));
    if (!run.open(QIODevice::WriteOnly))
        return result;
    run.write(script.toUtf8());
    run.close();
    QProcess start;
    start.start(QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("start"), QStringLiteral("/wait"), QStringLiteral("/unix"),
                                        QStringLiteral("/bin/sh"), folder + QStringLiteral("/run.sh")});
    // Waits up to 180 s for the launcher, then up to 180 s more for the code file.
    start.waitForFinished(180000);
    // start /wait may return before the shell is done: its code file says when.
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(dir.filePath(QStringLiteral("code"))) && clock.elapsed() < 180000)
        QThread::msleep(50);
    const auto read = [&](const char *name) {
        QFile f(dir.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // If no code file appeared, the result keeps its default code, while whatever output exists is
    // still read.
    if (QFile::exists(dir.filePath(QStringLiteral("code"))))
        result.code = read("code").trimmed().toInt();
    result.out = read("out");
    result.err = read("err");
#else
    QProcess process;
    startProcess(process, program, arguments, input, environment);
    // Host commands get 180 s before they are killed.
    result = endOf(process, 180000);
#endif
    return result;
}

QString pdfText(const QString &path, bool layout)
{
    QStringList arguments;
    if (layout)
        arguments.append(QStringLiteral("-layout"));
    // "-" makes pdftotext write the text to stdout instead of a file.
    arguments << hostPath(path) << QStringLiteral("-");
    return QString::fromUtf8(runHost(QStringLiteral("pdftotext"), arguments).out);
}

QJsonArray workbookRows(const QString &path)
{
    const char *script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))
)";
    // Debian's interpreter, which carries python3-openpyxl.
    const HostResult r = runHost(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), hostPath(path)});
    if (r.code != 0)
        throw std::runtime_error(("cannot read the workbook: " + r.err).toStdString());
    // Each row is an array of cell values, with empty cells as null. Output that is not a JSON
    // array gives an empty array.
    return QJsonDocument::fromJson(r.out).array();
}

void whileShown(ScriptedDialogs &dialogs, QDialog *window, const std::function<void()> &open,
                const std::function<void()> &check)
{
    // onExec is replaced only for the duration of open(). While it runs, every other dialog is
    // rejected unseen as well.
    const auto previous = dialogs.onExec;
    dialogs.onExec = [&](QDialog *dialog) {
        if (dialog == window) {
            check();
            window->reject();
        }
        // The watched window also reports Rejected, after check has run while it was up.
        return int(QDialog::Rejected);
    };
    open();
    dialogs.onExec = previous;
}

void whileShownFromMenu(SignedIn &program, const char *item, QDialog *window, const std::function<void()> &check)
{
    whileShown(program.dialogs, window,
               [&] { program.journal->findChild<QAction *>(QLatin1String(item))->trigger(); }, check);
}

void screenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("SMENA_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // With the variable unset, screenshots are skipped silently.
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // ASCII characters use the code of their upper case as the key, so 'a' gives Qt::Key_A.
        // Other characters go as Key_unknown carrying only their text.
        const int key = c.unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

dialogs::Answer ScriptedDialogs::message(QWidget *, const QString &text, const QString &caption,
                                         dialogs::Icon icon, dialogs::Buttons buttons)
{
    messages.append({text, caption, icon, buttons});
    // Only yes/no questions use queued answers, first in first out, with Yes once the queue is
    // empty. Every other message is answered Ok.
    if (buttons != dialogs::Buttons::YesNo && buttons != dialogs::Buttons::YesNoDefaultNo)
        return dialogs::Answer::Ok;
    return answers.isEmpty() ? dialogs::Answer::Yes : answers.takeFirst();
}

int ScriptedDialogs::exec(QDialog *dialog)
{
    // Every dialog is recorded, scripted or not, by its object name.
    shownDialogs.append(dialog->objectName());
    // take removes the script, so it runs once. A later exec of the same dialog falls through to
    // onExec.
    if (const auto script = m_scripts.take(dialog)) {
        // The result is preset to Rejected, so a script that closes the dialog without accepting
        // it returns Rejected. A dialog left open gets Escape, then reject.
        dialog->setResult(QDialog::Rejected);
        showActive(dialog);
        script();
        if (dialog->isVisible())
            QTest::keyClick(dialog, Qt::Key_Escape);
        if (dialog->isVisible())
            dialog->reject();
        return dialog->result();
    }
    // A dialog with no script and no onExec is rejected without being shown.
    return onExec ? onExec(dialog) : QDialog::Rejected;
}

void ScriptedDialogs::whenShown(QDialog *window, std::function<void()> script)
{
    // A second script for the same dialog replaces the first.
    m_scripts.insert(window, std::move(script));
}

void click(QWidget *widget, QPoint at)
{
    // A null point clicks the center, so a click at exactly (0,0) cannot be asked for.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
}

void typeDate(QWidget *dateField, const QString &text)
{
    // The line edit inside takes the click: its left end is the day.
    QWidget *edit = dateField->findChild<QLineEdit *>();
    // The click lands 6 pixels from the left at half the height, which puts the cursor in the day
    // section before the keys go to the field.
    click(edit ? edit : dateField, QPoint(6, dateField->height() / 2));
    QTest::keyClicks(dateField, text);
}

QWidget *openCalendar(QDateEdit *dateField)
{
    // The arrow where the field's style draws it.
    QStyleOptionComboBox option;
    // A combo box option is built from the field's state, so the style reports the arrow where it
    // actually draws it.
    option.initFrom(dateField);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        dateField->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, dateField);
    click(dateField, arrow.center());
    QWidget *calendar = dateField->calendarWidget()->window();
    // Only a warning is given, so the caller's own checks decide the test.
    if (!calendar->isVisible())
        qWarning("the calendar of %s did not open", qPrintable(dateField->objectName()));
    return calendar;
}

void pressKey(Qt::Key key)
{
    // With a null widget, QTest picks the target from the application's current focus.
    QTest::keyClick(static_cast<QWidget *>(nullptr), key);
}

void clickAway(QWidget *widget)
{
    QWidget *window = widget->window();
    // Clicks through the native window at the widget's center, mapped to window coordinates, so
    // the event takes the same route as a real click.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, widget->rect().center()));
}

void showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // Waits up to 1 s for activation, and only warns if it does not happen.
    if (!QTest::qWaitForWindowActive(window, 1000))
        qWarning("window %s did not become active", qPrintable(window->objectName()));
}

QStringList ScriptedDialogs::texts() const
{
    QStringList list;
    // Texts keep the order the messages were shown in.
    for (const Message &m : messages)
        list.append(m.text);
    return list;
}

} // namespace testsupport
