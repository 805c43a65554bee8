// The connection as a plant meets it: typed text that cannot change a
// statement whatever the server's settings, transactions, and a server that
// goes away and comes back.
#include "TestSupport.h"

#include "app/Watchdog.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/SqlFormat.h"
#include "data/Statement.h"
#include "data/Transaction.h"
#include "journal/ShiftJournal.h"
#include "widgets/ServerWait.h"

#include <QLabel>

#include <QtTest>

using namespace testsupport;

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    // With standard_conforming_strings off a backslash escapes the closing
    // quote, and a name could end the text and run a statement of its own.
    void typedTextNeverChangesAStatement_data()
    {
        QTest::addColumn<bool>("conforming");
        QTest::newRow("standard_conforming_strings on") << true;
        QTest::newRow("standard_conforming_strings off") << false;
    }

    void typedTextNeverChangesAStatement()
    {
        QFETCH(bool, conforming);
        TestDatabase db;
        if (!conforming)
            execSql(db, QStringLiteral("alter database %1 set standard_conforming_strings = off").arg(db.name()));
        auto module = connectedDataModule(db);
        const qint64 hours = queryValue(db, QStringLiteral("select sum(time) from accounts_dep.smena")).toLongLong();
        const QStringList texts = {
            QStringLiteral("Иванов\\"),
            QStringLiteral("C:\\Отчёты\\'; update accounts_dep.smena set time=99; --"),
            QStringLiteral("\\'); update accounts_dep.smena set time=99; --"),
            QStringLiteral("Д'Артаньян \\n\\t \\\\ ''"),
        };
        for (const QString &text : texts) {
            QCOMPARE(module->lookUp(QStringLiteral("select ") + sql::quote(text) + QStringLiteral(" as v"), QStringLiteral("v")).toString(),
                     text);
            module->SQL_exec->execute(QStringLiteral("insert into cmn_classifier.item (s_caption, b_excluded) values (")
                                      + sql::quote(text) + QStringLiteral(", 0)"));
            QCOMPARE(queryValue(db, QStringLiteral("select count(*) from cmn_classifier.item where s_caption=")
                                        + sql::quote(text).replace(QLatin1Char('\\'), QStringLiteral("\\\\")).prepend(QLatin1Char('E')))
                         .toInt(),
                     1);
        }
        QCOMPARE(queryValue(db, QStringLiteral("select sum(time) from accounts_dep.smena")).toLongLong(), hours);
    }

    // The refusals a user can cause read as Russian sentences that say what
    // to do; the server's own words follow as a detail.
    void refusalsReadAsRussian_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("headline");
        QTest::newRow("too long") << "insert into accounts_dep.vid_oper (vid) values (repeat('x', 200))"
                                  << "Текст длиннее, чем помещается в поле (не больше 128 знаков). Сократите его и повторите.";
        QTest::newRow("out of range") << "insert into accounts_dep.h_tabel (w_id, smena, month, year, d1) select min(id), 1, 1, 2001, 99999999999 from accounts_dep.person"
                                      << "Число слишком большое для этого поля. Проверьте его и повторите.";
        QTest::newRow("not null") << "insert into accounts_dep.vid_oper (vid) values (null)"
                                  << "Не все нужные поля заполнены. Заполните их и повторите.";
        QTest::newRow("duplicate") << "insert into accounts_dep.vid_oper (id, vid) values (7777, 'x')"
                                   << "Такая запись уже есть. Измените данные или найдите её в списке.";
    }

    void refusalsReadAsRussian()
    {
        QFETCH(QString, statement);
        QFETCH(QString, headline);
        TestDatabase db(TestDatabase::Content::Demo);
        auto module = connectedDataModule(db);
        try {
            module->SQL_exec->execute(statement);
            QFAIL("the server took it");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(headline + QStringLiteral("\n\nПодробности: ")), qPrintable(e.message()));
        }
        // A message the server gives in Russian stays as it is.
        QCOMPARE(statement::userMessage(QStringLiteral("Изделие \"x\" используется в расценках, удаление невозможно")),
                 QStringLiteral("Изделие \"x\" используется в расценках, удаление невозможно"));
    }

    void transactionKeepsAllOrNothing()
    {
        TestDatabase db(TestDatabase::Content::Schema);
        auto module = connectedDataModule(db);
        Connection &c = *module->ADO_DB;
        const auto count = [&] { return queryValue(db, QStringLiteral("select count(*) from accounts_dep.vid_oper where vid like 'Т%'")).toInt(); };
        db::transaction(c, [&] {
            module->SQL_exec->execute(QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('Т1')"));
            // A nested transaction joins the running one.
            db::transaction(c, [&] { module->SQL_exec->execute(QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('Т2')")); });
            QCOMPARE(count(), 0); // not visible outside before the commit
        });
        QCOMPARE(count(), 2);
        QVERIFY_THROWS_EXCEPTION(DbError, db::transaction(c, [&] {
            module->SQL_exec->execute(QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('Т3')"));
            module->SQL_exec->execute(QStringLiteral("insert into accounts_dep.vid_oper (vid) values (null)"));
        }));
        QCOMPARE(count(), 2);
        QVERIFY(!c.inTransaction());
        // The connection goes on as before.
        const int sum = db::transaction(c, [&] { return module->lookUp(QStringLiteral("select 2+3 as v"), QStringLiteral("v")).toInt(); });
        QCOMPARE(sum, 5);
    }

    // A save keeps its key in its own transaction. Cut off before its
    // commit, it is tried again on a new connection and kept once; tried
    // again with the same key after it was kept (its answer lost, the user
    // pressing "Запись" again), it is found and not run a second time.
    void aSaveIsKeptOnce()
    {
        TestDatabase db(TestDatabase::Content::Schema);
        auto module = connectedDataModule(db);
        Connection &c = *module->ADO_DB;
        const auto rows = [&] { return queryValue(db, QStringLiteral("select count(*) from accounts_dep.vid_oper where vid = 'Ключ'")).toInt(); };
        const auto pid = [&] { return module->lookUp(QStringLiteral("select pg_backend_pid() as v"), QStringLiteral("v")).toInt(); };
        int runs = 0;
        const auto save = [&] {
            ++runs;
            return module->lookUp(QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('Ключ') returning id"),
                                  QStringLiteral("id"))
                .toLongLong();
        };

        // The server drops the session after the save's last statement.
        db::SaveKey cut;
        const int first = pid();
        bool dropped = false;
        c.setAfterStatementHook([&](const QString &text) {
            if (!dropped && text.contains(QLatin1String("save_key"))) {
                dropped = true;
                superExec(db, QStringLiteral("select pg_terminate_backend(%1)").arg(first));
            }
        });
        const db::Kept kept = db::runSave(c, cut, save);
        c.setAfterStatementHook({});
        QVERIFY(dropped);
        QCOMPARE(runs, 2);
        QVERIFY(!kept.earlier);
        QCOMPARE(rows(), 1);
        QVERIFY(pid() != first);

        // The same key again: found, with the row it wrote, and nothing run.
        const db::Kept again = db::runSave(c, cut, save);
        QVERIFY(again.earlier);
        QCOMPARE(again.rowId, kept.rowId);
        QCOMPARE(runs, 2);
        QCOMPARE(rows(), 1);

        // A save refused keeps nothing, not its key either: tried again, it runs.
        db::SaveKey refused;
        QVERIFY_THROWS_EXCEPTION(DbError, db::runSave(c, refused, [&]() -> qint64 {
            save();
            throw DbError(QStringLiteral("отказ"));
        }));
        QCOMPARE(rows(), 1);
        QVERIFY(!db::runSave(c, refused, save).earlier);
        QCOMPARE(rows(), 2);
    }

    // The hard case: the server kept the commit but its answer never came
    // (here the commit waits for a standby that is not there, and the
    // session is ended meanwhile, as when a primary dies after writing). The
    // save finds its key on the next connection and is not kept twice.
    void aCommitWhoseAnswerWasLostIsFound()
    {
        TestDatabase db(TestDatabase::Content::Schema, TestDatabase::Server::Fault);
        auto module = connectedDataModule(db);
        Connection &c = *module->ADO_DB;
        // Only a session that asks waits for the standby: the other suites'
        // sessions on this server go on.
        const auto setting = [&](const QString &name, const QString &value) {
            superExec(db, QStringLiteral("alter system set %1 = '%2'").arg(name, value));
            superExec(db, QStringLiteral("select pg_reload_conf()"));
        };
        setting(QStringLiteral("synchronous_commit"), QStringLiteral("local"));
        setting(QStringLiteral("synchronous_standby_names"), QStringLiteral("nobody"));
        const auto restore = qScopeGuard([&] {
            superExec(db, QStringLiteral("alter system reset synchronous_standby_names"));
            superExec(db, QStringLiteral("alter system reset synchronous_commit"));
            superExec(db, QStringLiteral("select pg_reload_conf()"));
        });
        QTest::qWait(300); // the sessions read the new settings
        module->SQL_exec->execute(QStringLiteral("set synchronous_commit = on"));

        // Ends the session that waits in its commit.
        QString superString = db.connectionString();
        superString.replace(QRegularExpression(QStringLiteral("UID=sys;PWD=[^;]*;")), QStringLiteral("UID=postgres;PWD=;"));
        bool ended = false;
        std::unique_ptr<QThread> ender(QThread::create([&] {
            {
                QSqlDatabase s = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("ender"));
                s.setDatabaseName(superString);
                if (s.open()) {
                    QSqlQuery q(s);
                    for (int i = 0; i < 200 && !ended; ++i) {
                        ended = q.exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                                      "where wait_event = 'SyncRep' and datname = current_database()"))
                                && q.next();
                        QThread::msleep(50);
                    }
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("ender"));
        }));
        ender->start();
        int runs = 0;
        db::SaveKey key;
        const db::Kept kept = db::runSave(c, key, [&] {
            ++runs;
            return module->lookUp(QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('Ответ потерян') returning id"),
                                  QStringLiteral("id"))
                .toLongLong();
        });
        ender->wait();
        QVERIFY(ended);
        QCOMPARE(runs, 1);
        QVERIFY(kept.earlier);
        QCOMPARE(queryValue(db, QStringLiteral("select count(*) from accounts_dep.vid_oper where vid = 'Ответ потерян'")).toInt(), 1);
        QCOMPARE(kept.rowId, queryValue(db, QStringLiteral("select id from accounts_dep.vid_oper where vid = 'Ответ потерян'")).toLongLong());
    }

    // A station with a standby whose primary went away waits for a server
    // that takes writes, says so in a window of its own, and goes on by
    // itself once one does: nothing to press, no error.
    void stationWaitsForTheStandby()
    {
        TestDatabase db(TestDatabase::Content::Demo, TestDatabase::Server::Fault);
        db.setStandby(QStringLiteral("/nonexistent/standby"));
        SignedIn program(db, QStringLiteral("0482"));
        program.dialogs.messages.clear();
        stopFaultServer();
        // The server takes writes again a moment later, as a promoted standby would.
        QString shown;
        QTimer::singleShot(1500, [&] {
            if (auto *wait = program.journal->findChild<TServerWait *>(); wait && wait->isVisible()) {
                shown = wait->LabelWait->text();
                screenshot(wait, QStringLiteral("server-wait"));
            }
            // The journal's background check ticks meanwhile: it stays quiet
            // and starts no wait of its own.
            CheckBuildStampInBackground(program.journal);
            startFaultServer();
        });
        program.journal->reload();
        QVERIFY2(shown.startsWith(QStringLiteral("Нет связи с сервером базы данных. Программа подключается заново")),
                 qPrintable(shown));
        QVERIFY(program.dialogs.messages.isEmpty());
        QVERIFY(DataModule6->Smena1->isActive());
        QVERIFY(!program.journal->findChild<TServerWait *>()->isVisible());
    }

    // While the server is down the journal's timer says so once, in Russian
    // with the driver's text as a detail; once it is back, all works again.
    void lostServerIsReportedOnceAndFoundAgain()
    {
        TestDatabase db(TestDatabase::Content::Demo, TestDatabase::Server::Fault);
        SignedIn program(db, QStringLiteral("0482"));
        program.dialogs.messages.clear();
        stopFaultServer();
        CheckBuildStampInBackground(program.journal);
        CheckBuildStampInBackground(program.journal);
        QCOMPARE(program.dialogs.messages.size(), 1);
        const QString text = program.dialogs.messages.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("Нет связи с сервером базы данных")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Подробности: ")), qPrintable(text));

        // An action of the user is answered every time: it did not happen.
        dialogs::guarded([&] { program.journal->reload(); });
        QCOMPARE(program.dialogs.messages.size(), 2);

        startFaultServer();
        CheckBuildStampInBackground(program.journal);
        program.journal->reload();
        QCOMPARE(program.dialogs.messages.size(), 2);
        QVERIFY(DataModule6->Smena1->isActive());
    }
};

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
