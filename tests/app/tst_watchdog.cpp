// Build stamp and version watchdog: the stamp from the compiler's texts, and
// what a run does with the stored stamp in accounts_dep.ver.
#include "TestSupport.h"

#include "app/AppControl.h"
#include "app/BuildStamp.h"
#include "app/LoginWindow.h"
#include "app/Watchdog.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"

#include <QTimer>
#include <QtTest>

using namespace testsupport;

// Slots run in declaration order on one shared database, so each test inherits the ver row, the
// build texts and the quit request left by the test before it; the order matters wherever a test
// does not reset them itself.
class TestWatchdog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;

    // Leaves exactly one row in accounts_dep.ver, the row the watchdog reads and stored() reports;
    // delim defaults to a point.
    void storeStamp(int date, int time, const QString &delim = QStringLiteral("."))
    {
        superExec(*db, QStringLiteral("delete from accounts_dep.ver"));
        execSql(*db, QStringLiteral("insert into accounts_dep.ver (d, t, delim) values (%1, %2, '%3')")
                         .arg(date).arg(time).arg(delim));
    }
    // Joins date and time as "date/time", for example "20240725/35058", the same form as the after
    // column below.
    QString stored() { return queryValue(*db, "select d || '/' || t from accounts_dep.ver").toString(); }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Schema);
        // Starts from a 0/0 stamp, which is older than any parsed build, so the first run does not
        // stop.
        execSql(*db, "insert into accounts_dep.ver (d, t, delim) values (0, 0, '.')");
    }
    void cleanupTestCase() { db.reset(); }

    void stampFromCompilerTexts_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("buildDate");
        QTest::addColumn<int>("buildTime");
        // 35058 is seconds since midnight: 9*3600 + 44*60 + 18.
        QTest::newRow("summer morning") << "Jul 25 2024" << "09:44:18" << 20240725 << 35058;
        // The compiler pads a one-digit day with a blank, so the date text keeps its eleven
        // characters and the day still reads as 5.
        QTest::newRow("day below 10 padded with a blank") << "Mar  5 2026" << "00:00:07" << 20260305 << 7;
        QTest::newRow("last second of a year") << "Dec 31 1999" << "23:59:59" << 19991231 << 86399;
        // Unreadable compiler texts give the fallback stamp 19000101 at second 0.
        QTest::newRow("no date known") << "??? ?? ????" << "??:??:??" << 19000101 << 0;
    }
    void stampFromCompilerTexts()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, buildDate);
        QFETCH(int, buildTime);
        const BuildStamp stamp = parseBuildStamp(date, time);
        QCOMPARE(stamp.date, buildDate);
        QCOMPARE(stamp.time, buildTime);
    }

    void storedStampAgainstThisBuild_data()
    {
        QTest::addColumn<int>("storedDate");
        QTest::addColumn<int>("storedTime");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("stops");
        QTest::newRow("same build") << 20240725 << 35058 << "20240725/35058" << false;
        // The date decides first: an older day is replaced whatever its time, even 86000 against
        // this build's 35058.
        QTest::newRow("older day, any time") << 20240724 << 86000 << "20240725/35058" << false;
        QTest::newRow("same day, earlier") << 20240725 << 35057 << "20240725/35058" << false;
        // A stored stamp newer by even one second stops the program and is left as it is.
        QTest::newRow("same day, one second later") << 20240725 << 35059 << "20240725/35059" << true;
        QTest::newRow("later day at midnight") << 20240726 << 0 << "20240726/0" << true;
    }
    void storedStampAgainstThisBuild()
    {
        QFETCH(int, storedDate);
        QFETCH(int, storedTime);
        QFETCH(QString, after);
        QFETCH(bool, stops);
        ScriptedDialogs dialogs;
        setProgramBuildTexts(QStringLiteral("Jul 25 2024"), QStringLiteral("09:44:18"));
        storeStamp(storedDate, storedTime);
        // xmin changes on every rewrite of the row, so comparing it shows a write even in the
        // same-build case, where stored() reads the same before and after.
        const QString version = queryValue(*db, "select xmin::text from accounts_dep.ver").toString();
        RunningProgram program(*db); // the login's activation runs the watchdog
        // Only a newer build writes its stamp.
        const bool written = queryValue(*db, "select xmin::text from accounts_dep.ver").toString() != version;
        // A write is expected exactly when the stamp after the run differs from the stored one,
        // that is, only for an older stored stamp.
        QCOMPARE(written, after != QStringLiteral("%1/%2").arg(storedDate).arg(storedTime));
        // Puts back the unknown texts so later tests parse 19000101/0; emptyTableGetsTheFirstRow
        // relies on that stamp.
        setProgramBuildTexts(QStringLiteral("??? ?? ????"), QStringLiteral("??:??:??"));

        QCOMPARE(program.journal->BuildDate, 20240725);
        QCOMPARE(program.journal->BuildTime, 35058);
        QCOMPARE(stored(), after);
        // A newer stored stamp both requests a quit and starts the login's Timer1, which ends the
        // program 5000 ms later.
        QCOMPARE(app::quitRequested(), stops);
        QCOMPARE(Form23->Timer1->isActive(), stops);
        if (stops) {
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(dialogs.messages[0].text,
                     QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин."));
            QCOMPARE(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
            QCOMPARE(dialogs.messages[0].icon, dialogs::Icon::Error);
            QCOMPARE(Form23->Timer1->interval(), 5000);
        } else {
            QVERIFY(dialogs.messages.isEmpty());
        }
    }

    void stopEndsTheProgramEvenWithTheMessageOpen()
    {
        // A 0/0 stamp lets the program start without stopping; only afterwards do the build texts
        // and the newer 20991231 stamp set up the stop.
        storeStamp(0, 0);
        RunningProgram program(*db);
        setProgramBuildTexts(QStringLiteral("Jul 25 2024"), QStringLiteral("09:44:18"));
        storeStamp(20991231, 0);
        // The message stays open: its modal loop runs until the login's timer
        // ends the program.
        struct OpenMessage : ScriptedDialogs
        {
            bool left = false;
            dialogs::Answer message(QWidget *, const QString &, const QString &, dialogs::Icon,
                                    dialogs::Buttons) override
            {
                QEventLoop loop;
                QTimer guard;
                guard.setSingleShot(true);
                QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
                guard.start(20000);
                loop.exec();
                // The guard still running means something other than the guard quit the loop
                // before its 20 s ran out, here the program ending.
                left = guard.isActive();
                return dialogs::Answer::Ok;
            }
        } dialogs;
        QElapsedTimer clock;
        clock.start();
        // Called directly rather than through a login activation, so the message from this call is
        // the one held open.
        CheckBuildStamp();
        setProgramBuildTexts(QStringLiteral("??? ?? ????"), QStringLiteral("??:??:??"));
        QVERIFY(dialogs.left);
        QVERIFY(clock.elapsed() >= 4500); // a coarse timer may fire up to 5 % early
        QVERIFY(clock.elapsed() < 6000);
        QVERIFY(app::quitRequested());
    }

    void emptyTableGetsTheFirstRow()
    {
        superExec(*db, QStringLiteral("delete from accounts_dep.ver"));
        ScriptedDialogs dialogs;
        // The previous test ends with a quit requested; without clearing it, the last check here
        // would fail.
        app::resetQuitRequest();
        RunningProgram program(*db); // the login's activation runs the watchdog
        QCOMPARE(queryValue(*db, "select count(*) from accounts_dep.ver").toInt(), 1);
        // With unknown build texts the first row gets the fallback stamp and a null delim, which
        // leaves the data module's decimal delimiter empty.
        QCOMPARE(stored(), QStringLiteral("19000101/0"));
        QVERIFY(queryValue(*db, "select delim from accounts_dep.ver").isNull());
        QCOMPARE(DataModule6->decimalDelimiter(), QString());
        QVERIFY(!app::quitRequested());
    }

    void separatorFollowsTheDatabase()
    {
        ScriptedDialogs dialogs;
        RunningProgram program(*db);
        QVERIFY(program.journal->Timer1->isActive());
        QCOMPARE(program.journal->Timer1->interval(), 30000);
        execSql(*db, "update accounts_dep.ver set delim=','");
        program.journal->Timer1->start(10); // the journal's periodic run, sooner
        // The journal's timer normally ticks every 30000 ms; QTRY_COMPARE polls until the sooner
        // tick has read the new delim from the database.
        QTRY_COMPARE(DataModule6->decimalDelimiter(), QStringLiteral(","));
        // With ',' taken from the database, "2.5" is formatted as "2,5".
        QCOMPARE(DataModule6->FormatDecimal(QStringLiteral("2.5")), QStringLiteral("2,5"));
    }
};

QTEST_MAIN(TestWatchdog)
#include "tst_watchdog.moc"
