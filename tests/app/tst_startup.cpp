// Start-up: the connection string from the command line and what happens
// when the database cannot be reached or is not at the program's release.
#include "TestSupport.h"

#include "app/Startup.h"

#include "app/AppControl.h"
#include "app/BuildStamp.h"
#include "app/ConnectionSettings.h"
#include "app/LoginWindow.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"

#include <QTemporaryDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

using namespace testsupport;

namespace {
const QString tail = QStringLiteral(
    ";PORT=5432;UID=sys;PWD=wobtlax;SSLmode=allow;"
    "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;"
    "UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;"
    "Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;"
    "ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;"
    "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;"
    "OptionalErrors=0;XaOpt=1");
}

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void connectionString_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("config"); // the workstation's file; none when empty
        QTest::addColumn<QString>("expected");
        const QString builtIn = QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=kedr_erp;SERVER=")
                                + connection_settings::builtInServer() + tail;
        const QString plant = QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=plant;SERVER=10.0.0.5") + tail;
        const QString file = QStringLiteral("# Сервер завода\ndatabase = plant\nserver = 10.0.0.5  # основной\n");
        QTest::newRow("no arguments") << QStringList{"smena"} << QString() << builtIn;
        QTest::newRow("only a database") << QStringList{"smena", "other_db"} << QString() << builtIn;
        QTest::newRow("empty server") << QStringList{"smena", "other_db", ""} << QString() << builtIn;
        QTest::newRow("database and server") << QStringList{"smena", "plant", "10.0.0.5"} << QString() << plant;
        QTest::newRow("the workstation's file") << QStringList{"smena"} << file << plant;
        QTest::newRow("the command line over the file")
            << QStringList{"smena", "other", "srv"} << file
            << QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=other;SERVER=srv") + tail;
        QTest::newRow("a file naming only the server")
            << QStringList{"smena"} << QStringLiteral("server=10.0.0.5")
            << QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=kedr_erp;SERVER=10.0.0.5") + tail;
        QTest::newRow("a file that would add keywords") << QStringList{"smena"} << QStringLiteral("server=x;UID=other") << builtIn;
    }
    void connectionString()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, config);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("smena.conf"));
        if (!config.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(config.toUtf8());
        }
        qputenv("SMENA_CONFIG", path.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("SMENA_CONFIG"); });
        const QString text = connection_settings::forCommandLine(arguments);
        QCOMPARE(text, expected);
        QVERIFY(!text.endsWith(QLatin1Char(';')));
    }

    void unreachableServerEndsTheProgram_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::newRow("no server there") << "kedr_erp" << "/nonexistent/socket/folder";
        QTest::newRow("no such database") << "no_such_database" << TestDatabase::socketFolder();
    }
    void unreachableServerEndsTheProgram()
    {
        QFETCH(QString, database);
        QFETCH(QString, server);
        ScriptedDialogs dialogs;
        TForm1 journal(QStringList{"smena", database, server});
        QVERIFY(!journal.isConnected());
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Подключение к БД отсутсвует!!!"));
        QCOMPARE(dialogs.messages[0].caption, QStringLiteral("Ошибка!"));
        QCOMPARE(dialogs.messages[0].icon, dialogs::Icon::Error);
        QVERIFY(Form23 == nullptr);
        QVERIFY(!DataModule6->ADO_DB->isOpen());
    }

    // A database name that would add keywords to the connection string is
    // refused before anything connects.
    void unsafeDatabaseNameIsRefused()
    {
        ScriptedDialogs dialogs;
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
        QTest::newRow("never upgraded") << true << QString() << "20200115, 0" << "refusal";
        QTest::newRow("an older release's upgrade") << false << "20240724, 86000" << "20240724, 86000" << "refusal";
        QTest::newRow("this release") << false << "20240725, 35058" << "20240725, 35058" << QString();
        QTest::newRow("a newer release") << false << "20240726, 0" << "20240726, 0" << "watchdog";
    }
    void databaseRelease()
    {
        QFETCH(bool, neverUpgraded);
        QFETCH(QString, release);
        QFETCH(QString, stored);
        QFETCH(QString, says);
        TestDatabase db(neverUpgraded ? TestDatabase::Content::OlderPlant : TestDatabase::Content::Demo);
        if (!release.isEmpty())
            execSql(db, QStringLiteral("create or replace function accounts_dep.objects_release(out d integer, out t integer) "
                                       "language sql stable as $$ select %1 $$").arg(release));
        execSql(db, QStringLiteral("delete from accounts_dep.ver"));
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
        TestDatabase db;
        ScriptedDialogs dialogs;
        TForm1 journal(db.arguments());
        QVERIFY(journal.isConnected());
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(DataModule6 && DataModule6->ADO_DB->isOpen());
        QCOMPARE(DataModule6->ADO_DB->connectionString(), db.connectionString());
        QVERIFY(Form23 != nullptr);
        QVERIFY(Form23->isVisible());
        QVERIFY(Form23->windowTitle().startsWith(QStringLiteral("Авторизация (build: ")));
        QVERIFY(!journal.isVisible());
        delete Form23;
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
