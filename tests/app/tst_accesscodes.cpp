// The plant's own access codes: set through the menu and the command line,
// signed in with through the real login window, never stored in clear.
#include "TestSupport.h"

#include "app/AccessCodes.h"
#include "app/AccessCodesWindow.h"
#include "app/LoginWindow.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Transaction.h"
#include "journal/ShiftJournal.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace testsupport;

namespace {

// smena --set-code ROLE started, the new code on standard input.
StartedProgram startSetCode(const TestDatabase &db, const QString &role, const QString &input, const QString &adminCode)
{
    RunOptions options;
    options.display = false;
    options.input = input;
    options.environment = {adminCode.isNull() ? QStringLiteral("SMENA_ACCESS_CODE")
                                              : QStringLiteral("SMENA_ACCESS_CODE=") + adminCode};
    return StartedProgram({QStringLiteral("--set-code"), role, db.name(), db.socket()}, options);
}

ProgramResult setCode(const TestDatabase &db, const QString &role, const QString &input, const QString &adminCode)
{
    return startSetCode(db, role, input, adminCode).finish();
}

// Types the code into the login window and presses Enter, as a person signs
// in; the role the journal was opened with, or None when refused.
Role signInAs(const TestDatabase &db, const QString &code, QStringList *messages = nullptr)
{
    ScriptedDialogs dialogs;
    RunningProgram program(db);
    QTest::keyClicks(Form23->Edit1, code);
    QTest::keyClick(Form23->Edit1, Qt::Key_Return);
    if (messages)
        *messages = dialogs.texts();
    return dialogs.shownDialogs.contains(QStringLiteral("Form1")) ? program.journal->SignedInRole : Role::None;
}

// The whole database as pg_dump writes it, read by the superuser (the
// stations' account may not read the codes' table at all).
QByteArray dump(const TestDatabase &db)
{
    return runHost(QStringLiteral("pg_dump"), {QStringLiteral("-h"), db.socket(), QStringLiteral("-p"), QStringLiteral("5432"),
                                               QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), db.name()})
        .out;
}

const QString Wrong = QStringLiteral("Введены неверные данные.");

} // namespace

class TestAccessCodes : public QObject
{
    Q_OBJECT

private slots:
    void codeSetThroughTheMenu()
    {
        TestDatabase db(TestDatabase::Content::Demo);
        {
            SignedIn admin(db, QStringLiteral("61730284"));
            whileShownFromMenu(admin, "N26", FormAccessCodes, [&] {
                AccessCodesWindow *w = FormAccessCodes;
                QVERIFY(w->LabelState->text().contains(QStringLiteral("Офис: код программы")));
                QTest::keyClick(w->ComboRole, Qt::Key_Down);
                QCOMPARE(w->ComboRole->currentText(), QStringLiteral("Офис"));
                const auto attempt = [&](const QString &code, const QString &repeat) {
                    w->EditCode->clear();
                    w->EditRepeat->clear();
                    typeText(w->EditCode, code);
                    typeText(w->EditRepeat, repeat);
                    QTest::mouseClick(w->ButtonSave, Qt::LeftButton);
                    return admin.dialogs.messages.isEmpty() ? QString() : admin.dialogs.messages.takeLast().text;
                };
                QCOMPARE(w->EditCode->echoMode(), QLineEdit::Password);
                QVERIFY(attempt("ceh-1742", "ceh-1743").startsWith(QStringLiteral("Коды в двух полях не совпадают")));
                QVERIFY(attempt("abc", "abc").startsWith(QStringLiteral("Код доступа слишком короткий")));
                QVERIFY(attempt("   ", "   ").startsWith(QStringLiteral("Код доступа не может быть пустым")));
                const QString longCode(40, QChar(0x0436)); // 80 bytes
                QVERIFY(attempt(longCode, longCode).startsWith(QStringLiteral("Код доступа слишком длинный")));
                // The foreman still signs in with the built-in code.
                QVERIFY(attempt("brovink", "brovink").startsWith(QStringLiteral("Этот код уже открывает вход другой роли")));
                QVERIFY(attempt("ceh-1742", "ceh-1742").startsWith(QStringLiteral("Код роли «Офис» изменён")));
                QVERIFY(w->LabelState->text().contains(QStringLiteral("Офис: свой код")));
                QVERIFY(w->EditCode->text().isEmpty());
                screenshot(w, QStringLiteral("access-codes"));
            });
        }

        // Only a salted hash is kept; the change is in the history, without it.
        QVERIFY(superValue(db, "select code_hash from accounts_dep.access_code where role='office'").toString().startsWith("$2a$10$"));
        QVERIFY(!dump(db).contains("ceh-1742"));
        QVERIFY(dump(db).contains("access_code"));
        QCOMPARE(queryValue(db, "select role || ' ' || action || ' ' || (new_values->>'role') from accounts_dep.change_log "
                                "where table_name='access_code'").toString(),
                 QStringLiteral("администратор I office"));

        QCOMPARE(signInAs(db, QStringLiteral(" ceh-1742 ")), Role::Office);
        QStringList messages;
        QCOMPARE(signInAs(db, QStringLiteral("vikrel"), &messages), Role::None);
        QCOMPARE(messages, QStringList{Wrong});
        // The other roles keep their built-in codes.
        QCOMPARE(signInAs(db, QStringLiteral("zumta")), Role::Warehouse);
    }

    void codeSetFromTheCommandLine()
    {
        TestDatabase db(TestDatabase::Content::Demo);
        ProgramResult r = setCode(db, QStringLiteral("foreman"), QStringLiteral("mast-2026\n"), QString());
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("только администратор")), qPrintable(r.err));
        r = setCode(db, QStringLiteral("foreman"), QStringLiteral("ab\n"), QStringLiteral("0482"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("слишком короткий")), qPrintable(r.err));
        r = setCode(db, QStringLiteral("chief"), QStringLiteral("mast-2026\n"), QStringLiteral("0482"));
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("Использование: smena --set-code")));

        r = setCode(db, QStringLiteral("foreman"), QStringLiteral("mast-2026\n"), QStringLiteral("0482"));
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(signInAs(db, QStringLiteral("mast-2026")), Role::Foreman);
        QCOMPARE(signInAs(db, QStringLiteral("brovink")), Role::None);

        // The administrators' own code replaces both built-in ones, here too.
        r = setCode(db, QStringLiteral("admin"), QStringLiteral("boss-2026\n"), QStringLiteral("61730284"));
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(signInAs(db, QStringLiteral("0482")), Role::None);
        QCOMPARE(signInAs(db, QStringLiteral("61730284")), Role::None);
        QCOMPARE(signInAs(db, QStringLiteral("boss-2026")), Role::Administrator);
        r = setCode(db, QStringLiteral("office"), QStringLiteral("mast-2026\n"), QStringLiteral("0482"));
        QCOMPARE(r.code, 2);
        r = setCode(db, QStringLiteral("office"), QStringLiteral("mast-2026\n"), QStringLiteral("boss-2026"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("другой роли")), qPrintable(r.err));

        const QByteArray all = dump(db);
        QVERIFY(!all.contains("mast-2026"));
        QVERIFY(!all.contains("boss-2026"));
        QCOMPARE(queryValue(db, "select count(*) from accounts_dep.change_log where table_name='access_code'").toInt(), 2);
    }

    // Two administrators give the same new code to two roles at the same
    // moment: the second change waits until the first is committed and is
    // refused, so the code never opens two roles.
    void twoChangesAtOnce()
    {
        TestDatabase db(TestDatabase::Content::Demo);
        StartedProgram second;
        bool waited = false;
        {
            auto module = connectedDataModule(db);
            QCOMPARE(access_codes::signIn(*module, QStringLiteral("0482")).role, Role::Administrator);
            db::transaction(*module->ADO_DB, [&] {
                access_codes::setCode(*module, Role::Office, QStringLiteral("ceh-1742"));
                second = startSetCode(db, QStringLiteral("foreman"), QStringLiteral("ceh-1742\n"), QStringLiteral("0482"));
                QElapsedTimer clock;
                clock.start();
                while (!waited && second.running() && clock.elapsed() < 30000) {
                    waited = queryValue(db, QStringLiteral("select count(*) from pg_locks l join pg_database d on d.oid=l.database "
                                                           "where not l.granted and d.datname=current_database()")).toInt() > 0;
                    QTest::qWait(20);
                }
            });
        }
        const ProgramResult r = second.finish();
        QVERIFY2(waited, "the second change did not wait for the first");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("другой роли")), qPrintable(r.err));
        QCOMPARE(superValue(db, "select string_agg(role, ',') from accounts_dep.access_code").toString(), QStringLiteral("office"));
        QCOMPARE(signInAs(db, QStringLiteral("ceh-1742")), Role::Office);
        QCOMPARE(signInAs(db, QStringLiteral("brovink")), Role::Foreman);
    }

    // After five wrong codes in a row the server waits before it answers the
    // next, and the window counts down meanwhile; a client started anew
    // does not start afresh, and the right code gets in once the wait is over.
    void wrongCodesMakeTheLoginWait()
    {
        TestDatabase db(TestDatabase::Content::Demo);
        superExec(db, QStringLiteral("update accounts_dep.sign_in_rule set wait = '3 s'"));
        constexpr int FreeTries = 5;
        ScriptedDialogs dialogs;
        {
            RunningProgram program(db);
            for (int i = 1; i <= FreeTries; ++i) {
                QVERIFY(!Form23->isWaiting());
                Form23->Edit1->clear();
                QTest::keyClicks(Form23->Edit1, QStringLiteral("guess%1").arg(i));
                QTest::keyClick(Form23->Edit1, Qt::Key_Return);
            }
            QCOMPARE(dialogs.texts(), QStringList(FreeTries, Wrong));
            QVERIFY(Form23->isWaiting());
            QCOMPARE(Form23->Button1->text(), QStringLiteral("Подождите 3 с"));
            QTest::qWait(20);
            screenshot(Form23, QStringLiteral("login-wait"));
        }
        // The program is closed and started again at once.
        RunningProgram program(db);
        QVERIFY(!Form23->isWaiting());
        // What is typed during the wait is kept: the right code and its Enter
        // are answered when the wait ends, not before and not never.
        QTest::keyClicks(Form23->Edit1, QStringLiteral("0482"));
        QTest::keyClick(Form23->Edit1, Qt::Key_Return);
        QVERIFY(Form23->isWaiting());
        QVERIFY(Form23->Button1->text().startsWith(QStringLiteral("Подождите")));
        QCOMPARE(Form23->Edit1->text(), QStringLiteral("0482"));
        QVERIFY(dialogs.shownDialogs.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownDialogs, QStringList{"Form1"}, 10000);
        QVERIFY(!Form23->isWaiting());
        QCOMPARE(Form23->Button1->text(), QStringLiteral("Вход"));
        QCOMPARE(dialogs.messages.size(), FreeTries);
        QCOMPARE(program.journal->SignedInRole, Role::Administrator);
    }

    // While another session of the same account has a code being checked,
    // the server does not look at this one: the window waits and sends it
    // again by itself, without calling it wrong.
    void aCodeNotLookedAtIsSentAgain()
    {
        TestDatabase db(TestDatabase::Content::Demo);
        ScriptedDialogs dialogs;
        RunningProgram program(db);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("other"));
            other.setDatabaseName(db.connectionString());
            QVERIFY(other.open());
            QVERIFY(other.transaction());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("select * from accounts_dep.sign_in_ask('x', 'ЦЕХ-2')")));
            QTest::keyClicks(Form23->Edit1, QStringLiteral("0482"));
            QTest::keyClick(Form23->Edit1, Qt::Key_Return);
            QVERIFY(Form23->isWaiting());
            QVERIFY(dialogs.texts().isEmpty());
            q = QSqlQuery();
            other.rollback();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownDialogs, QStringList{"Form1"}, 10000);
        QVERIFY(dialogs.texts().isEmpty());
        QCOMPARE(program.journal->SignedInRole, Role::Administrator);
    }
};

QTEST_MAIN(TestAccessCodes)
#include "tst_accesscodes.moc"
