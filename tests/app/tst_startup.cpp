// Start-up: the connection string from the command line and what happens
// when the database cannot be reached or is not at the program's release.
#include "TestSupport.h"

#include "app/Startup.h"

#include "app/AppControl.h"
#include "app/BuildStamp.h"
#include "app/ConnectionSettings.h"
#include "app/Platform.h"
#include "app/LoginWindow.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QMessageBox>
#include <QAbstractButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace testsupport;

namespace {
// Everything after the server name in the expected connection strings: the port, the account and
// fixed driver options. Rows build their strings as prefix plus tail, and change the port or
// account by replace on a copy.
const QString tail = QStringLiteral(
    ";PORT=5432;UID=sys;PWD=wobtlax;SSLmode=allow;"
    "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;"
    "UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;"
    "Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;"
    "ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;"
    "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;"
    "OptionalErrors=0;XaOpt=1");
}

// Each function prepares its own database, settings file or environment. SMENA_CONFIG is always
// unset through a scope guard, so an early return from a failed check still clears it.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // The connection string, or what is wrong with the workstation's file:
    // "expected" is the string, or the start of the message ("%1" the file).
    void connectionString_data()
    {
        // The first element is the program name, as in QCoreApplication::arguments.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("config"); // the workstation's file; none when empty, "<folder>" a folder
        QTest::addColumn<QString>("expected");
        // The string used when neither a usable command line nor a file names a server: database
        // kedr_erp and the built-in server.
        const QString builtIn = (QStringLiteral("DRIVER={") + platform::postgresDriver() + QStringLiteral("};DATABASE=kedr_erp;SERVER="))
                                + connection_settings::builtInServer() + tail;
        const QString plant = (QStringLiteral("DRIVER={") + platform::postgresDriver() + QStringLiteral("};DATABASE=plant;SERVER=10.0.0.5")) + tail;
        const QString file = QStringLiteral("# Сервер завода\ndatabase = plant\nserver = 10.0.0.5  # основной\n");
        QTest::newRow("no arguments") << QStringList{"smena"} << QString() << builtIn;
        // A database alone on the command line is ignored, and so is an empty server: both rows
        // still give builtIn.
        QTest::newRow("only a database") << QStringList{"smena", "other_db"} << QString() << builtIn;
        QTest::newRow("empty server") << QStringList{"smena", "other_db", ""} << QString() << builtIn;
        QTest::newRow("database and server") << QStringList{"smena", "plant", "10.0.0.5"} << QString() << plant;
        // Text after "#" is dropped, and blanks around the key, the "=" and the value are trimmed.
        QTest::newRow("the workstation's file") << QStringList{"smena"} << file << plant;
        // A database and server given on the command line take precedence over the file. Here the
        // file's misspelt key is not even reported, since a connection string is expected.
        QTest::newRow("the command line over the file")
            << QStringList{"smena", "other", "srv"} << QStringLiteral("srever = x")
            << (QStringLiteral("DRIVER={") + platform::postgresDriver() + QStringLiteral("};DATABASE=other;SERVER=srv")) + tail;
        // When the file names only a server, the database stays kedr_erp.
        QTest::newRow("a file naming only the server")
            << QStringList{"smena"} << QStringLiteral("server=10.0.0.5")
            << (QStringLiteral("DRIVER={") + platform::postgresDriver() + QStringLiteral("};DATABASE=kedr_erp;SERVER=10.0.0.5")) + tail;
        // Quotes are stripped, CRLF line ends are accepted, and keys ignore case ("Port"). The
        // port replaces 5432 in the tail.
        QTest::newRow("quoted values, a port")
            << QStringList{"smena"} << QStringLiteral("database = \"plant\"\r\nserver = '10.0.0.5' # основной\r\nPort = 5433\r\n")
            << QString(plant).replace(QStringLiteral(";PORT=5432;"), QStringLiteral(";PORT=5433;"));
        // A value containing ";" is refused with its line number, as it would add keywords to the
        // connection string.
        QTest::newRow("a line that would add keywords")
            << QStringList{"smena"} << QStringLiteral("database = plant\nserver=x;UID=other")
            << QStringLiteral("Ошибка в файле %1, строка 2: значение «x;UID=other» содержит «;», «{» или «}»");
        QTest::newRow("braces in quotes") << QStringList{"smena"} << QStringLiteral("server = \"{x}\"")
                                          << QStringLiteral("Ошибка в файле %1, строка 1: значение «{x}» содержит");
        QTest::newRow("a line without =") << QStringList{"smena"} << QStringLiteral("# Сервер\nserver srv-db\n")
                                          << QStringLiteral("Ошибка в файле %1, строка 2: нет знака «=».");
        QTest::newRow("no server line") << QStringList{"smena"} << QStringLiteral("database = plant\n#server = srv-db\n")
                                        << QStringLiteral("В файле %1 не указан сервер базы данных.");
        QTest::newRow("a misspelt key")
            << QStringList{"smena"} << QStringLiteral("database = plant\nsrever = srv-db")
            << QStringLiteral("Ошибка в файле %1, строка 2: неизвестный параметр «srever». Допустимы: database, server, port, reports, user, password.");
        QTest::newRow("a port after the server")
            << QStringList{"smena"} << QStringLiteral("server = srv-db:5432")
            << QStringLiteral("Ошибка в файле %1, строка 1: «srv-db:5432» — сервер вместе с портом. Укажите сервер без порта "
                              "(«server = srv-db»), а порт отдельной строкой («port = 5432»).");
        QTest::newRow("a port that is no number") << QStringList{"smena"} << QStringLiteral("server = srv\nport = 54x")
                                                  << QStringLiteral("Ошибка в файле %1, строка 2: порт «54x» — не число");
        QTest::newRow("a key twice") << QStringList{"smena"} << QStringLiteral("server = a\n\nSERVER = b")
                                     << QStringLiteral("Ошибка в файле %1, строка 3: параметр «server» уже задан в строке 1.");
        QTest::newRow("a quote not closed") << QStringList{"smena"} << QStringLiteral("server = \"srv")
                                            << QStringLiteral("Ошибка в файле %1, строка 1: кавычка");
        QTest::newRow("no value") << QStringList{"smena"} << QStringLiteral("server =")
                                  << QStringLiteral("Ошибка в файле %1, строка 1: не указано значение параметра «server».");
        // A plant with a standby: the driver hands the list to libpq, which
        // takes the server that accepts writes and gives up a dead one soon.
        const QString pair = QStringLiteral("DRIVER={") + platform::postgresDriver()
                             + QStringLiteral("};DATABASE=plant;SERVER=srv-db1,srv-db2") + tail;
        // Blanks after the comma are dropped in SERVER=, and a pqopt part follows the tail. The
        // string then ends with "}" rather than ";".
        QTest::newRow("two servers")
            << QStringList{"smena"} << QStringLiteral("database = plant\nserver = srv-db1, srv-db2\n")
            << pair + QStringLiteral(";pqopt={target_session_attrs=read-write connect_timeout=5}");
        // "reports = standby" leaves the connection string itself unchanged; only the port differs
        // from the plain pair.
        QTest::newRow("two servers on one port, reports from the standby")
            << QStringList{"smena"} << QStringLiteral("database = plant\nserver = srv-db1,srv-db2\nport = 5433\nreports = standby\n")
            << QString(pair).replace(QStringLiteral(";PORT=5432;"), QStringLiteral(";PORT=5433;"))
                   + QStringLiteral(";pqopt={target_session_attrs=read-write connect_timeout=5}");
        // The same server-list rules apply to a server given on the command line.
        QTest::newRow("two servers on the command line")
            << QStringList{"smena", "plant", "srv-db1, srv-db2"} << QString()
            << pair + QStringLiteral(";pqopt={target_session_attrs=read-write connect_timeout=5}");
        // A list of ports is refused; only one port is allowed, shared by all servers.
        QTest::newRow("a port for each server")
            << QStringList{"smena"} << QStringLiteral("server = a, b\nport = 5432, 5433")
            << QStringLiteral("Ошибка в файле %1, строка 2: «port = 5432, 5433»: укажите один порт, общий для всех серверов");
        QTest::newRow("a server missing from the list")
            << QStringList{"smena"} << QStringLiteral("server = a,,b")
            << QStringLiteral("Ошибка в файле %1, строка 1: в списке серверов «a,,b» пустое место между запятыми.");
        // "reports" accepts only "standby".
        QTest::newRow("an unknown reports value")
            << QStringList{"smena"} << QStringLiteral("server = a, b\nreports = backup")
            << QStringLiteral("Ошибка в файле %1, строка 2: «reports = backup»: допустимо «standby»");
        // A guarded plant's workstation: its own account, also when the
        // command line names the database and server.
        const QString own = QStringLiteral("DRIVER={") + platform::postgresDriver()
                            + QStringLiteral("};DATABASE=plant;SERVER=srv-db")
                            + QString(tail).replace(QStringLiteral(";UID=sys;PWD=wobtlax;"), QStringLiteral(";UID=ceh1;PWD=a#b c;"));
        // Inside quotes the "#" and the blank belong to the password. The comment after the
        // closing quote is dropped.
        QTest::newRow("the workstation's account")
            << QStringList{"smena"} << QStringLiteral("database = plant\nserver = srv-db\nuser = ceh1\npassword = \"a#b c\" # от station.sql\n")
            << own;
        // The file's account is used while its server gives way to the command line's.
        QTest::newRow("the workstation's account, the command line's server")
            << QStringList{"smena", "plant", "srv-db"} << QStringLiteral("server = other\nuser = ceh1\npassword = 'a#b c'\n") << own;
        // An account without a password is refused for the file as a whole, without a line number.
        QTest::newRow("an account without its password")
            << QStringList{"smena"} << QStringLiteral("server = srv-db\nuser = ceh1\n")
            << QStringLiteral("В файле %1 учётная запись и пароль указываются вместе: добавьте строку «password = …»");
        QTest::newRow("a password that would add keywords")
            << QStringList{"smena"} << QStringLiteral("server = srv-db\nuser = ceh1\npassword = x;UID=sys")
            << QStringLiteral("Ошибка в файле %1, строка 3: значение «x;UID=sys» содержит «;», «{» или «}»");
        // "<folder>" creates a directory at the settings path instead of a file.
        QTest::newRow("a folder") << QStringList{"smena"} << QStringLiteral("<folder>")
                                  << QStringLiteral("Вместо файла настроек %1 — папка.");
    }
    void connectionString()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, config);
        QFETCH(QString, expected);
        // With an empty config no file is written, so the path names nothing. The folder is
        // removed when it goes out of scope.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("smena.conf"));
        if (config == QLatin1String("<folder>")) {
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("smena.conf")));
        } else if (!config.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(config.toUtf8());
        }
        // SMENA_CONFIG points forCommandLine at this path.
        qputenv("SMENA_CONFIG", path.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("SMENA_CONFIG"); });
        const connection_settings::Choice choice = connection_settings::forCommandLine(arguments);
        // Success rows are recognised by their DRIVER= prefix. Any other expected text is the
        // start of a problem message, with %1 replaced by the path.
        if (expected.startsWith(QLatin1String("DRIVER="))) {
            QCOMPARE(choice.problem, QString());
            QCOMPARE(choice.connectionString, expected);
            // The string never ends with ";". The pqopt rows, for example, end with "}".
            QVERIFY(!choice.connectionString.endsWith(QLatin1Char(';')));
        } else {
            QVERIFY2(choice.problem.startsWith(expected.arg(path)), qPrintable(choice.problem));
            // A reported problem always comes with an empty connection string.
            QCOMPARE(choice.connectionString, QString());
        }
    }

    // A file nobody may read is named, with what to do about it.
    void unreadableFileIsNamed()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("smena.conf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("server = srv-db\n");
        f.close();
        // All permissions are removed. If that fails, or the file still opens for reading, the
        // check below could not succeed, so the function is skipped.
        if (!f.setPermissions(QFileDevice::Permissions()) || f.open(QIODevice::ReadOnly))
            QSKIP("this user reads files whatever their permissions say");
        qputenv("SMENA_CONFIG", path.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("SMENA_CONFIG"); });
        const connection_settings::Choice choice = connection_settings::forCommandLine({QStringLiteral("smena")});
        // This message names the path with native separators.
        QVERIFY2(choice.problem.startsWith(QStringLiteral("Не удалось прочитать файл настроек %1: разрешите").arg(QDir::toNativeSeparators(path))),
                 qPrintable(choice.problem));
    }

    // The window says what is wrong with the workstation's file and the
    // program ends with a non-zero code, connecting nowhere.
    void wrongFileEndsTheProgram()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("smena.conf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("database = kedr_erp\nsrever = srv-db\n");
        f.close();
        qputenv("SMENA_CONFIG", path.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("SMENA_CONFIG"); });
        // The scripted dialogs must be in place before runApplication, which shows the file's
        // error.
        ScriptedDialogs dialogs;
        // The suite runs without arguments: the program's own start-up reads the file.
        if (QCoreApplication::arguments().size() > 1)
            QSKIP("the suite was given arguments (under Wine, the file its log goes to)");
        // A faulty settings file makes the whole start-up return 2 after one error message.
        QCOMPARE(runApplication(*qApp), 2);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Ошибка в файле %1, строка 2: неизвестный параметр «srever». "
                                                          "Допустимы: database, server, port, reports, user, password.").arg(QDir::toNativeSeparators(path)));
        QCOMPARE(dialogs.messages[0].icon, dialogs::Icon::Error);
        // No login window was ever created, since nothing connected.
        QVERIFY(Form23 == nullptr);
    }

    // The fixed first line, then where it tried and where that was named, what
    // to check, and the driver's reason under "Подробности".
    void unreachableServerEndsTheProgram_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        // This text must appear after the "Подробности" heading in the message.
        QTest::addColumn<QString>("reason"); // in the driver's words
        // A path as server makes libpq look for a Unix socket in that folder, and here there is
        // none.
        QTest::newRow("no server there") << "kedr_erp" << "/nonexistent/socket/folder" << "/nonexistent/socket/folder";
        // A real socket folder, but a database that is not there.
        QTest::newRow("no such database") << "no_such_database" << TestDatabase::socketFolder() << "no_such_database";
    }
    void unreachableServerEndsTheProgram()
    {
        QFETCH(QString, database);
        QFETCH(QString, server);
        QFETCH(QString, reason);
        ScriptedDialogs dialogs;
        // Constructing the journal with these arguments tries to connect. On failure it shows one
        // message and reports isConnected false.
        TForm1 journal(QStringList{"smena", database, server});
        QVERIFY(!journal.isConnected());
        QCOMPARE(dialogs.messages.size(), 1);
        const QString text = dialogs.messages[0].text;
        // The message names server, port and database, and says they came from the command line.
        QVERIFY2(text.startsWith(QStringLiteral("Подключение к БД отсутсвует!!!\nСервер «%1», порт 5432, база данных «%2» "
                                                "(из командной строки).\nПроверьте имя сервера").arg(server, database)),
                 qPrintable(text));
        const int detail = text.indexOf(QStringLiteral("\n\nПодробности: "));
        // The reason must come after the details heading, not only earlier in the text.
        QVERIFY2(detail > 0 && text.indexOf(reason, detail) > 0, qPrintable(text));
        QCOMPARE(dialogs.messages[0].caption, QStringLiteral("Ошибка!"));
        QCOMPARE(dialogs.messages[0].icon, dialogs::Icon::Error);
        QVERIFY(Form23 == nullptr);
        QVERIFY(!DataModule6->ADO_DB->isOpen());
    }

    // A server named in the workstation's file: the box names the file and
    // the line, and the real box keeps the driver's reason behind
    // "Показать подробности…".
    void unreachableServerOfTheFile()
    {
        // The program's start-up reads the file only when it was given no arguments.
        if (QCoreApplication::arguments().size() > 1)
            QSKIP("the suite was given arguments (under Wine, the file its log goes to)");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("smena.conf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# завод\ndatabase = kedr_erp\n\nserver = /nonexistent/socket/folder\n");
        f.close();
        qputenv("SMENA_CONFIG", path.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("SMENA_CONFIG"); });
        QString shown, details, detailsButton;
        // The box as the program shows it, read while it is open, then closed.
        QTimer poll;
        // The real box is modal and blocks runApplication. Every 50 ms this looks for a visible
        // QMessageBox among the top-level widgets, records its text, detailed text and the
        // ActionRole button (the details toggle), then accepts it so start-up can finish.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMessageBox *box = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    box = b;
            if (!box)
                return;
            shown = box->text();
            details = box->detailedText();
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole)
                    detailsButton = b->text();
            box->accept();
        });
        poll.start(50);
        QVERIFY(installQtTranslations());
        // The start-ups before this one ended the application, which leaves
        // the thread refusing new loops (the box's too) until its own loop
        // has run once.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        // An unreachable server from the file ends start-up with 0, unlike the faulty file's 2.
        QCOMPARE(runApplication(*qApp), 0);
        poll.stop();
        QVERIFY2(shown.startsWith(QStringLiteral("Подключение к БД отсутсвует!!!\nСервер «/nonexistent/socket/folder», порт 5432, "
                                                 "база данных «kedr_erp» (из файла %1, строка 4).").arg(QDir::toNativeSeparators(path))),
                 qPrintable(shown + QStringLiteral(" | ") + details));
        // In the real box the reason sits in detailedText, not in the main text as with the
        // scripted dialogs above.
        QVERIFY2(!shown.contains(QStringLiteral("Подробности")), qPrintable(shown));
        QVERIFY2(details.contains(QStringLiteral("/nonexistent/socket/folder")), qPrintable(details));
        QVERIFY2(detailsButton.startsWith(QStringLiteral("Показать подробности")), qPrintable(detailsButton));
        QVERIFY(Form23 == nullptr);
    }

    // A database name that would add keywords to the connection string is
    // refused before anything connects.
    void unsafeDatabaseNameIsRefused()
    {
        ScriptedDialogs dialogs;
        // The ";DATABASE=other" part would add a keyword, so the name is refused before any
        // connection and no connection is open afterwards.
        TForm1 journal(QStringList{"smena", "kedr_erp;DATABASE=other", TestDatabase::socketFolder()});
        QVERIFY(!journal.isConnected());
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].text.startsWith(QStringLiteral("Имя базы данных и сервер не могут содержать")));
        QVERIFY(!DataModule6->ADO_DB->isOpen());
    }

    // Qt's own dialogs and buttons speak Russian.
    void qtSpeaksRussian()
    {
        QVERIFY(installQtTranslations());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("&Имя файла:"));
        // Only a difference from the English text is checked for the print preview.
        QVERIFY(QCoreApplication::translate("QPrintPreviewDialog", "Print Preview") != QStringLiteral("Print Preview"));
    }

    // A database not brought to this program's release is refused before the
    // login, and the watchdog never stamps the version there; a newer one is
    // left to the watchdog's own message.
    void databaseRelease_data()
    {
        QTest::addColumn<bool>("neverUpgraded"); // the demo as older clients left it
        QTest::addColumn<QString>("release");    // what the database's upgrade recorded
        QTest::addColumn<QString>("stored");     // the version in accounts_dep.ver
        QTest::addColumn<QString>("says");       // "refusal", "watchdog" or nothing
        // OlderPlant content, with the release function left as it is.
        QTest::newRow("never upgraded") << true << QString() << "20200115, 0" << "refusal";
        // Same day minus one, larger seconds: 20240724, 86000 is older than the program's
        // 20240725, 35058, so it is refused.
        QTest::newRow("an older release's upgrade") << false << "20240724, 86000" << "20240724, 86000" << "refusal";
        QTest::newRow("this release") << false << "20240725, 35058" << "20240725, 35058" << QString();
        // A newer release still connects, but the watchdog's message appears.
        QTest::newRow("a newer release") << false << "20240726, 0" << "20240726, 0" << "watchdog";
    }
    void databaseRelease()
    {
        QFETCH(bool, neverUpgraded);
        QFETCH(QString, release);
        QFETCH(QString, stored);
        QFETCH(QString, says);
        // Unguarded, as a plant's database before its superuser ran guard.sql
        // (the stations' account upgrades it, and may replace the release).
        TestDatabase db(neverUpgraded ? TestDatabase::Content::OlderPlant : TestDatabase::Content::Unguarded);
        if (!release.isEmpty())
            execSql(db, QStringLiteral("create or replace function accounts_dep.objects_release(out d integer, out t integer) "
                                       "language sql stable as $$ select %1 $$").arg(release));
        execSql(db, QStringLiteral("delete from accounts_dep.ver"));
        // accounts_dep.ver then holds exactly one row with the stored version.
        execSql(db, QStringLiteral("insert into accounts_dep.ver (d, t, delim) values (%1, ',')").arg(stored));
        const QString version = queryValue(db, QStringLiteral("select xmin || ' ' || d || ', ' || t from accounts_dep.ver")).toString();
        // A program of 25 July 2024 (20240725, 35058).
        setProgramBuildTexts(QStringLiteral("Jul 25 2024"), QStringLiteral("09:44:18"));
        ScriptedDialogs dialogs;
        TForm1 journal(db.arguments());
        const auto restore = qScopeGuard([] {
            setProgramBuildTexts(QStringLiteral("??? ?? ????"), QStringLiteral("??:??:??"));
            delete Form23;
            app::resetQuitRequest();
        });

        QCOMPARE(queryValue(db, QStringLiteral("select xmin || ' ' || d || ', ' || t from accounts_dep.ver")).toString(), version);
        // Only "refusal" leaves the journal unconnected; the watchdog case still connects.
        QCOMPARE(journal.isConnected(), says != QLatin1String("refusal"));
        QCOMPARE(Form23 != nullptr, journal.isConnected());
        QCOMPARE(DataModule6->ADO_DB->isOpen(), journal.isConnected());
        if (says.isEmpty()) {
            QVERIFY(dialogs.messages.isEmpty());
            return;
        }
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(dialogs.messages[0].icon, dialogs::Icon::Error);
        QCOMPARE(dialogs.messages[0].text,
                 says == QLatin1String("watchdog")
                     ? QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин.")
                     : QStringLiteral("База данных не обновлена до версии этой программы. Администратор должен один раз "
                                      "выполнить: psql -h %1 -U sys -d %2 -f /usr/share/smena/db/upgrade.sql")
                           .arg(db.socket(), db.name()));
    }

    void startsWithTheLogin()
    {
        // A default TestDatabase, reachable at this program's release, so start-up gets as far as
        // the login.
        TestDatabase db;
        ScriptedDialogs dialogs;
        TForm1 journal(db.arguments());
        QVERIFY(journal.isConnected());
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(DataModule6 && DataModule6->ADO_DB->isOpen());
        // The connection string used is exactly the one the test database describes.
        QCOMPARE(DataModule6->ADO_DB->connectionString(), db.connectionString());
        QVERIFY(Form23 != nullptr);
        QVERIFY(Form23->isVisible());
        QVERIFY(Form23->windowTitle().startsWith(QStringLiteral("Авторизация (build: ")));
        // The journal stays hidden until someone signs in through the login window.
        QVERIFY(!journal.isVisible());
        // The login window is deleted here, as databaseRelease's guard also does.
        delete Form23;
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
