// The data-access layer against a real server: opening and walking rows,
// fields and parameters by name, filters, locate, table edits, the model.
#include "TestSupport.h"

#include "data/Command.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/DbError.h"
#include "data/SqlFormat.h"
#include "data/Table.h"
#include "data/DataModule.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace testsupport;

class TestDataset : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TDataModule6> module;

    Dataset *query(const QString &text)
    {
        auto *q = new Dataset(module->ADO_DB, module.get());
        q->setSql(text);
        return q;
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(TestDatabase::Content::Schema);
        module = connectedDataModule(*db);
        execSql(*db, QStringLiteral(
            "create table public.sample (id serial primary key, name varchar(254), qty integer, "
            "price numeric, day date, note text)"));
        execSql(*db, QStringLiteral(
            "insert into public.sample (name, qty, price, day, note) values "
            "('Альфа', 3, 12.50, '05.03.2024', null), ('бета', 7, 0.5, '13.12.2026', 'x'), "
            "('Гамма', null, null, null, null)"));
    }
    void cleanupTestCase()
    {
        module.reset();
        db.reset();
    }

    void openWalkAndRead()
    {
        Dataset *q = query(QStringLiteral("select * from public.sample order by id"));
        QSignalSpy resets(q, &Dataset::reset);
        q->open();
        q->open(); // opening an open dataset does nothing
        QCOMPARE(resets.size(), 1);
        QCOMPARE(q->recordCount(), 3);
        QCOMPARE(q->recNo(), 1);
        QVERIFY(q->bof());
        QVERIFY(!q->eof());
        QCOMPARE(q->asString(QStringLiteral("NAME")), QStringLiteral("Альфа"));
        QCOMPARE(q->asInt(QStringLiteral("Qty")), 3);
        QCOMPARE(q->asFloat(QStringLiteral("price")), 12.5);
        QCOMPARE(q->asString(QStringLiteral("price")), QStringLiteral("12,5"));
        QCOMPARE(q->asString(QStringLiteral("day")), QStringLiteral("05.03.2024"));
        QVERIFY(q->isNull(QStringLiteral("note")));
        QCOMPARE(q->asString(QStringLiteral("note")), QString());

        int seen = 0;
        for (q->first(); !q->eof(); q->next())
            ++seen;
        QCOMPARE(seen, 3);
        QCOMPARE(q->recNo(), 3);
        q->prior();
        QCOMPARE(q->recNo(), 2);
        q->setRecNo(3);
        // Nulls read as empty text and zeros.
        QCOMPARE(q->asInt(QStringLiteral("qty")), 0);
        QCOMPARE(q->asFloat(QStringLiteral("price")), 0.0);
        QCOMPARE(q->asString(QStringLiteral("day")), QString());
        QVERIFY_THROWS_EXCEPTION(DbError, q->value(QStringLiteral("no_such_field")));

        q->close();
        q->close();
        QVERIFY(!q->isActive());
        QCOMPARE(q->recordCount(), 0);
        QVERIFY(q->eof());
    }

    void parametersByName()
    {
        Dataset *q = query(QStringLiteral("select name from public.sample where day=:day and qty>=:QTY"));
        q->declareParam(QStringLiteral("day"), ParamList::Type::DateTime);
        q->setParam(QStringLiteral("DAY"), QStringLiteral("5.3.2024"));
        q->setParam(QStringLiteral("qty"), 1);
        q->open();
        QCOMPARE(q->recordCount(), 1);
        QCOMPARE(q->asString(QStringLiteral("name")), QStringLiteral("Альфа"));
        q->close();
        q->setParam(QStringLiteral("Day"), QDate(2026, 12, 13));
        q->open();
        QCOMPARE(q->asString(QStringLiteral("name")), QStringLiteral("бета"));
    }

    void replaceStatement()
    {
        Dataset *q = query(QStringLiteral("select 1 as cnt"));
        q->open();
        QCOMPARE(q->asInt(QStringLiteral("cnt")), 1);
        q->close();
        q->clearSql();
        q->addSql(QStringLiteral("select count(*) cnt"));
        q->addSql(QStringLiteral("from public.sample"));
        q->open();
        QCOMPARE(q->asInt(QStringLiteral("cnt")), 3);
    }

    void refusedStatementKeepsRows()
    {
        Dataset *q = query(QStringLiteral("select * from public.sample order by id"));
        q->open();
        q->setRecNo(2);
        // A reload the server refuses leaves the fetched rows as they were.
        q->setSql(QStringLiteral("select * from public.no_such_table"));
        try {
            q->refresh();
            QFAIL("the server accepted a bad statement");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("no_such_table")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QStringLiteral("Error while executing")));
        }
        QVERIFY(q->isActive());
        QCOMPARE(q->recordCount(), 3);
        QCOMPARE(q->recNo(), 2);
        QCOMPARE(q->asString(QStringLiteral("name")), QStringLiteral("бета"));
    }

    void filtersAndLocate()
    {
        Dataset *q = query(QStringLiteral("select * from public.sample order by id"));
        q->open();
        q->setFilter(QStringLiteral("name like 'БЕТ%'"));
        QCOMPARE(q->recordCount(), 3); // not filtered until switched on
        q->setFiltered(true);
        QCOMPARE(q->recordCount(), 1);
        QCOMPARE(q->asString(QStringLiteral("name")), QStringLiteral("бета"));
        q->setFilter(QStringLiteral("qty=3 and name like 'А%'"));
        QCOMPARE(q->recordCount(), 1);
        q->setFilter(QStringLiteral("id=999"));
        QCOMPARE(q->recordCount(), 0);
        QVERIFY(q->eof());
        q->setFiltered(false);
        QCOMPARE(q->recordCount(), 3);

        QVERIFY(q->locate(QStringLiteral("QTY"), 7));
        QCOMPARE(q->recNo(), 2);
        QVERIFY(q->locate(QStringLiteral("name"), QStringLiteral("Гамма")));
        QCOMPARE(q->recNo(), 3);
        QVERIFY(!q->locate(QStringLiteral("name"), QStringLiteral("Дельта")));
    }

    void filterMatchesCharactersBeyondTwoBytes()
    {
        // An emoji is two UTF-16 units; the pattern must keep them together.
        execSql(*db, QStringLiteral("insert into public.sample (name, qty) values ('Ёлка 🎄 новая', 1)"));
        Dataset *q = query(QStringLiteral("select * from public.sample order by id"));
        q->open();
        q->setFiltered(true);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        q->setFilter(QStringLiteral("name like '%🎄%'"));
        QCOMPARE(q->recordCount(), 1);
        q->setFilter(QStringLiteral("name like 'ёлка 🎄%'"));
        QCOMPARE(q->recordCount(), 1);
        q->setFilter(QStringLiteral("name like '🎄%'"));
        QCOMPARE(q->recordCount(), 0);
        execSql(*db, QStringLiteral("delete from public.sample where qty=1"));
    }

    void tableEditsOneRow()
    {
        Table t(module->ADO_DB);
        t.setTableName(QStringLiteral("public.sample"));
        t.setOrderBy(QStringLiteral("id"));
        t.open();
        QCOMPARE(t.recordCount(), 3);

        t.insert();
        t.setValue(QStringLiteral("name"), QStringLiteral("Д'Артаньян А.А."));
        t.setValue(QStringLiteral("QTY"), 5);
        t.post();
        QCOMPARE(t.recordCount(), 4);
        const qint64 id = t.asInt(QStringLiteral("id"));
        QVERIFY(id > 0); // generated key read back
        QCOMPARE(queryValue(*db, QStringLiteral("select name from public.sample where id=%1").arg(id)).toString(),
                 QStringLiteral("Д'Артаньян А.А."));

        t.edit();
        t.setValue(QStringLiteral("qty"), 6);
        QCOMPARE(t.asInt(QStringLiteral("qty")), 6); // the edit buffer reads back
        t.post();
        QCOMPARE(queryValue(*db, QStringLiteral("select qty from public.sample where id=%1").arg(id)).toInt(), 6);

        t.refresh();
        QCOMPARE(t.asInt(QStringLiteral("id")), id); // stays on the same row
        t.remove();
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) from public.sample where id=%1").arg(id)).toInt(), 0);
    }

    void editOnEmptyTableInserts()
    {
        execSql(*db, QStringLiteral("create table public.single (id serial primary key, d integer)"));
        Table t(module->ADO_DB);
        t.setTableName(QStringLiteral("public.single"));
        t.open();
        QVERIFY(t.isEmpty());
        t.edit();
        QCOMPARE(t.state(), Table::State::Insert);
        t.setValue(QStringLiteral("d"), 20261213);
        t.post();
        QCOMPARE(queryValue(*db, QStringLiteral("select d from public.single")).toInt(), 20261213);
    }

    void apostropheRoundTrip()
    {
        // A typed text that enters a statement through the quoting helper.
        const QString name = QStringLiteral("O'NEIL 'x'); drop table public.sample; --");
        Command c(module->ADO_DB);
        c.execute(QStringLiteral("insert into public.sample (name) values (") + sql::quote(name) + QLatin1Char(')'));
        Dataset *q = query(QStringLiteral("select name from public.sample where name=") + sql::quote(name));
        q->open();
        QCOMPARE(q->recordCount(), 1);
        QCOMPARE(q->asString(QStringLiteral("name")), name);
        // And through a filter.
        Dataset *all = query(QStringLiteral("select * from public.sample"));
        all->open();
        all->setFilter(QStringLiteral("name like ") + sql::quote(QStringLiteral("o'neil%")));
        all->setFiltered(true);
        QCOMPARE(all->recordCount(), 1);
        execSql(*db, QStringLiteral("delete from public.sample where name like 'O''NEIL%'"));
    }

    void modelFollowsTheDataset()
    {
        Dataset *q = query(QStringLiteral("select * from public.sample order by id"));
        DatasetModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataset(q);
        model.setColumns({{QStringLiteral("name"), QStringLiteral("Имя"), 120, Qt::AlignLeft},
                          {QStringLiteral("price"), QStringLiteral("Цена"), 60, Qt::AlignRight}});
        model.setCellStyle([](const Dataset &d, int row, const QString &field, int role) -> QVariant {
            if (role == Qt::ForegroundRole && field == QLatin1String("price")
                && d.valueAt(row, d.fieldIndex(QStringLiteral("price"))).isNull())
                return QColor(Qt::red);
            return {};
        });
        QCOMPARE(model.rowCount(), 0);
        q->open();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Цена"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("12,5"));
        QCOMPARE(model.data(model.index(2, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        q->setFilter(QStringLiteral("qty=7"));
        q->setFiltered(true);
        QCOMPARE(model.rowCount(), 1);
        q->close();
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestDataset)
#include "tst_dataset.moc"
