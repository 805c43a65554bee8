// Login and roles: what each access code leaves usable in the journal, the
// refusal of a wrong code, and the build stamp in the caption.
#include "TestSupport.h"

#include "app/AppControl.h"
#include "app/BuildStamp.h"
#include "app/LoginWindow.h"
#include "data/Dataset.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"
#include "widgets/DayOffBox.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace testsupport;

namespace {

// Object names of the journal widgets whose enabled state the role tests read. disabledOf appends
// controls first and then menus, in this order, and QCOMPARE compares lists exactly, so each
// expected list in roles_data must follow the same order.
const QStringList journalControls = {"Button1", "Button2", "Button3", "RadioButton1", "RadioButton2",
                                     "RadioButton3", "RadioButton4", "CBox1", "Button8", "DBGrid2",
                                     "DateT", "Button4"};
// Menus are judged by their menuAction's enabled state, not by the QMenu widget itself.
const QStringList journalMenus = {"N2", "N11", "N7"};

// Each name must exist in the journal, because the result of findChild is dereferenced without a
// check; a renamed widget makes this crash rather than fail.
QStringList disabledOf(TForm1 *journal)
{
    QStringList disabled;
    for (const QString &name : journalControls)
        if (!journal->findChild<QWidget *>(name)->isEnabled())
            disabled.append(name);
    for (const QString &name : journalMenus)
        if (!journal->findChild<QMenu *>(name)->menuAction()->isEnabled())
            disabled.append(name);
    return disabled;
}

} // namespace

// One demo database serves every test function: it is made once in initTestCase and dropped in
// cleanupTestCase, while each function starts its own RunningProgram.
class TestLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;

private slots:
    void initTestCase() { db = std::make_unique<TestDatabase>(TestDatabase::Content::Demo); }
    void cleanupTestCase() { db.reset(); }

    // Each row gives the typed code, the names expected disabled (in disabledOf's order) and the
    // screenshot name stem. An empty stem means no screenshot is taken.
    void roles_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QString>("screenshot");
        const QStringList none;
        QTest::newRow("administrator") << "61730284" << none << "administrator";
        QTest::newRow("second administrator code, blanks around") << "  0482 " << none << "";
        QTest::newRow("office, blanks around")
            << " vikrel " << QStringList{"Button1", "Button2", "Button3", "RadioButton1", "RadioButton2", "RadioButton3",
                                         "RadioButton4", "CBox1", "Button8", "DBGrid2", "DateT", "N2", "N11"}
            << "office";
        QTest::newRow("foreman") << "brovink" << QStringList{"Button2", "Button3", "N2", "N11"} << "foreman";
        QTest::newRow("warehouse") << "zumta" << QStringList{"Button1", "Button2", "Button3", "N2", "N11"}
                                   << "warehouse";
    }
    void roles()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, disabled);
        QFETCH(QString, screenshot);
        ScriptedDialogs dialogs;
        RunningProgram program(*db);
        QVERIFY(Form23->isVisible());
        Form23->Edit1->setText(typed);
        // signIn returns only once the modally shown journal has closed, so the checks below read
        // the state it left behind.
        Form23->signIn();

        QCOMPARE(dialogs.shownDialogs, QStringList{"Form1"}); // the journal, modally
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(program.journal->UserRole, typed.trimmed());
        // Every successful sign-in starts at shift 1.
        QCOMPARE(program.journal->ShiftNo, 1);
        QCOMPARE(disabledOf(program.journal), disabled);
        // After sign-in each of the four shift lists carries the same "ok" parameter.
        for (int shift = 1; shift <= 4; ++shift)
            QCOMPARE(DataModule6->shiftList(shift)->param("ok").toString(), QStringLiteral("ta"));
        QVERIFY(!Form23->isVisible()); // closed once the journal closed
        QVERIFY(app::quitRequested());

        // Screenshots are written only when SMENA_SCREENSHOTS names a folder and the row has a
        // stem. The journal is shown just long enough to be grabbed.
        const QString folder = qEnvironmentVariable("SMENA_SCREENSHOTS");
        if (!folder.isEmpty() && !screenshot.isEmpty()) {
            program.journal->show();
            program.journal->grab().save(QDir(folder).filePath("journal-" + screenshot + ".png"));
            program.journal->hide();
        }
    }

    // Case matters (the upper-case form of an accepted code is refused), a code next to the second
    // administrator code is refused, and so is an empty field.
    void wrongCodesAreRefused()
    {
        ScriptedDialogs dialogs;
        RunningProgram program(*db);
        for (const QString &typed : {QStringLiteral("VIKREL"), QStringLiteral("0483"), QString()}) {
            Form23->Edit1->setText(typed);
            Form23->signIn();
        }
        // There is one message per refused attempt; only the first is checked field by field.
        QCOMPARE(dialogs.messages.size(), 3);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Введены неверные данные."));
        QCOMPARE(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(dialogs.messages[0].icon, dialogs::Icon::Error);
        QVERIFY(dialogs.shownDialogs.isEmpty());
        QVERIFY(Form23->isVisible());
        QVERIFY(!app::quitRequested());
        QCOMPARE(Form23->Edit1->text(), QString()); // the text stays as typed
        // Refused codes leave only N11 disabled.
        QCOMPARE(disabledOf(program.journal), QStringList{"N11"});

        // An administrator code afterwards brings "Табель" back.
        Form23->Edit1->setText(QStringLiteral("0482"));
        Form23->signIn();
        QCOMPARE(disabledOf(program.journal), QStringList());
    }

    void captionCarriesTheBuildStamp()
    {
        // The texts take the form of the compiler's date and time macros. The stamp is the date as
        // yyyymmdd, a dot, then seconds since midnight: 9*3600 + 44*60 + 18 = 35058.
        setProgramBuildTexts(QStringLiteral("Jul 25 2024"), QStringLiteral("09:44:18"));
        ScriptedDialogs dialogs;
        RunningProgram program(*db);
        QCOMPARE(Form23->windowTitle(), QStringLiteral("Авторизация (build: 20240725.35058)"));
        // This puts back the placeholder build texts and empties accounts_dep.ver, so later
        // functions sharing db start without whatever this start-up stored there.
        setProgramBuildTexts(QStringLiteral("??? ?? ????"), QStringLiteral("??:??:??"));
        superExec(*db, QStringLiteral("delete from accounts_dep.ver"));
    }

    // Button2 closes the login without opening the journal, and still asks the application to
    // quit.
    void cancelClosesTheLogin()
    {
        ScriptedDialogs dialogs;
        RunningProgram program(*db);
        Form23->Button2->click();
        QVERIFY(!Form23->isVisible());
        QVERIFY(app::quitRequested());
        QVERIFY(dialogs.shownDialogs.isEmpty());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
