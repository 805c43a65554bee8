// The data-access layer against a real server: opening and walking rows,
// fields and parameters by name, filters, locate, table edits, the model.
#include "TestSupport.h"

#include "data/ColumnValues.h"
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

// Slots run one after another in declaration order against the one database built in initTestCase,
// and they share public.sample with its three rows. A slot that adds rows deletes them or rolls
// them back before it ends, because later slots count on exactly three rows: filtersAndLocate,
// tableEditsOneRow and modelFollowsTheDataset all expect 3.
class TestDataset : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The connected data module. Its ADO_DB connection is the one that every Dataset, Table and
    // Command here is built on. cleanupTestCase resets it before db, so the connection goes before
    // the database it points to.
    std::unique_ptr<TDataModule6> module;

    // Builds a Dataset on ADO_DB, passing the module as the second constructor argument. Callers
    // never delete the returned pointer. The statement is only set here, not opened.
    Dataset *query(const QString &text)
    {
        auto *q = new Dataset(module->ADO_DB, module.get());
        q->setSql(text);
        return q;
    }

    // The rows of one statement read in blocks and value by value.
    struct Reading
    {
        // Field names in result order, as the dataset reports them after open.
        QStringList names;
        // One type name per field, taken from fieldType. These are compared across the read paths,
        // so both paths must choose the same Qt type for each column.
        QStringList types;
        // Cell values, row by row, in field order. Each inner vector has names.size() entries.
        QVector<QVector<QVariant>> rows;
        // Empty when the read succeeded. Otherwise it holds the DbError text, or a note that the
        // Bulk path did not read in blocks.
        QString refusal;
    };
    // Opens text once on the chosen read path and copies out everything the comparison needs. The
    // read path is a class-wide setting, so it is switched before the Dataset is built. It is
    // switched back to Bulk before returning, on success and refusal alike, because the catch does
    // not rethrow. exact and manyRows go to setExactDecimals and setManyRows. params are bound by
    // name in the map's key order.
    Reading readWith(Dataset::ReadPath path, const QString &text, const QVariantMap &params, bool exact,
                     bool manyRows = false)
    {
        Dataset::setReadPath(path);
        Dataset q(module->ADO_DB);
        q.setSql(text);
        q.setExactDecimals(exact);
        q.setManyRows(manyRows);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.setParam(it.key(), it.value());
        Reading r;
        try {
            q.open();
            // A Bulk read that quietly took another route would make both Readings come from the
            // same code, and they would agree trivially. So that case is turned into a refusal,
            // which then differs from the by-value side.
            if (path == Dataset::ReadPath::Bulk && !q.readInBlocks())
                r.refusal = QStringLiteral("not read in blocks");
        } catch (const DbError &e) {
            r.refusal = e.message();
        }
        Dataset::setReadPath(Dataset::ReadPath::Bulk);
        // Names and rows are copied even after a refusal. The refused case then expects both sides
        // to report the same names and no rows.
        r.names = q.fieldNames();
        for (int c = 0; c < r.names.size(); ++c)
            r.types.append(QString::fromLatin1(q.fieldType(c).name()));
        // Rows are reached by index through valueAt. The loop never calls first or next.
        for (int row = 0; row < q.recordCount(); ++row) {
            QVector<QVariant> values;
            for (int c = 0; c < r.names.size(); ++c)
                values.append(q.valueAt(row, c));
            r.rows.append(values);
        }
        return r;
    }

private slots:
    // Builds one Schema database per run. Row 1 fills every column, row 2 has a lower-case name
    // and qty 7, and row 3 has only a name. Later slots therefore get a full row, a case-folding
    // case and an all-null row. The dates are written day first.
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
    // Tears down in reverse order of creation: module first, then database.
    void cleanupTestCase()
    {
        module.reset();
        db.reset();
    }

    // Walks the three sample rows and reads them through the typed getters. Field names match
    // without regard to case ("NAME", "Qty"). The reset spy must see exactly one signal across the
    // two open calls.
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
        // Numeric text uses a comma and drops trailing zeros, so a stored 12.50 reads as "12,5".
        QCOMPARE(q->asString(QStringLiteral("price")), QStringLiteral("12,5"));
        // Dates read back as dd.mm.yyyy text with leading zeros.
        QCOMPARE(q->asString(QStringLiteral("day")), QStringLiteral("05.03.2024"));
        // A null text is both isNull and an empty QString, with no placeholder text.
        QVERIFY(q->isNull(QStringLiteral("note")));
        QCOMPARE(q->asString(QStringLiteral("note")), QString());

        // Counts through first, next and eof. eof turns true after the third next, while recNo
        // stays at 3, the last row, and does not become 4.
        int seen = 0;
        for (q->first(); !q->eof(); q->next())
            ++seen;
        QCOMPARE(seen, 3);
        QCOMPARE(q->recNo(), 3);
        // prior from row 3 gives 2, because recNo counts from 1.
        q->prior();
        QCOMPARE(q->recNo(), 2);
        // Row 3 is the row with only a name, so every getter below meets a null.
        q->setRecNo(3);
        // Nulls read as empty text and zeros.
        QCOMPARE(q->asInt(QStringLiteral("qty")), 0);
        QCOMPARE(q->asFloat(QStringLiteral("price")), 0.0);
        QCOMPARE(q->asString(QStringLiteral("day")), QString());
        // An unknown field name throws DbError instead of yielding a null value.
        QVERIFY_THROWS_EXCEPTION(DbError, q->value(QStringLiteral("no_such_field")));

        // A second close is harmless. A closed dataset reports no rows and eof rather than stale
        // counts.
        q->close();
        q->close();
        QVERIFY(!q->isActive());
        QCOMPARE(q->recordCount(), 0);
        QVERIFY(q->eof());
    }

    // Parameter names match without regard to case, both in the statement (:QTY) and in setParam
    // (DAY, Day). Because day is declared DateTime, it accepts day-first text without leading
    // zeros as well as a QDate. For the first day, only row 1 matches, since its qty 3 is at least
    // 1. The second day finds row 2, whose qty is 7.
    void parametersByName()
    {
        Dataset *q = query(QStringLiteral("select name from public.sample where day=:day and qty>=:QTY"));
        q->declareParam(QStringLiteral("day"), ParamList::Type::DateTime);
        q->setParam(QStringLiteral("DAY"), QStringLiteral("5.3.2024"));
        q->setParam(QStringLiteral("qty"), 1);
        q->open();
        QCOMPARE(q->recordCount(), 1);
        QCOMPARE(q->asString(QStringLiteral("name")), QStringLiteral("Альфа"));
        // Close keeps the bound values: qty stays 1 for the second open and only the day changes.
        q->close();
        q->setParam(QStringLiteral("Day"), QDate(2026, 12, 13));
        q->open();
        QCOMPARE(q->asString(QStringLiteral("name")), QStringLiteral("бета"));
    }

    // Uses clearSql and then two addSql calls. The parts ending in "cnt" and starting with "from"
    // form a valid statement only if addSql puts a separator between them, so a count of 3 shows
    // that it does.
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
            // The error carries the server's own text, which names the missing table, and not the
            // driver's generic wrapper phrase.
            QVERIFY2(e.message().contains(QStringLiteral("no_such_table")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QStringLiteral("Error while executing")));
        }
        // The current row survives too, not just the row count: recNo is still 2 and the name is
        // still бета.
        QVERIFY(q->isActive());
        QCOMPARE(q->recordCount(), 3);
        QCOMPARE(q->recNo(), 2);
        QCOMPARE(q->asString(QStringLiteral("name")), QStringLiteral("бета"));
    }

    // Each row gives a statement, parameters bound by name, and the row count both paths must
    // return, or -1 when the server must refuse. The generated statement adds one all-null row to
    // its series, so 5 gives 6 rows and 2500 gives 2501. The parameters row binds text with an
    // apostrophe, a bigint beyond 32 bits, an explicit null, and 400 Ж characters whose length the
    // server reports back.
    void bothReadPathsAgree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<int>("expectedRows");

        // Every type a statement here returns, each also as a null; texts
        // around and far beyond their bound buffer, in Cyrillic and beyond
        // two bytes; numbers with more digits than a double holds.
        const QString types = QStringLiteral(
            "select g as n, g::smallint as small, (g * 100000000000)::bigint as big, (g / 7.0)::numeric(15,2) as money, "
            "('1234567890123456789.' || g)::numeric as wide, (g / 3.0)::real as r, (g / 3.0)::float8 as d, "
            "g % 2 = 0 as flag, date '2026-12-13' + g as day, time '07:15:30' as t, "
            "timestamp '2026-03-16 10:22:33.456789' + g * interval '1 hour' as stamp, "
            "repeat('я', g % 300) as short_or_long, repeat('Ж𝄞', 128 + g % 3) as near_buffer, "
            "repeat('строка ', 3000) || g as long_text, 'ок'::varchar(2) as mark, 'ab'::char(5) as padded, "
            "decode('00ff' || lpad(to_hex(g), 4, '0'), 'hex') as bytes "
            "from generate_series(1, %1) g union all "
            "select null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null");
        // The wide column joins 19 integer digits with the digits of g after a point. For g = 5
        // that is 1234567890123456789.5, twenty digits, more than a double keeps exactly.
        // short_or_long turns empty at g = 300, but only in the large case.
        QTest::newRow("every type, one block") << types.arg(5) << QVariantMap() << 6;
        QTest::newRow("every type, several blocks") << types.arg(2500) << QVariantMap() << 2501;
        // An empty result still has its two field names, and both paths must report them alike.
        QTest::newRow("no rows") << QStringLiteral("select id, name from public.sample where false") << QVariantMap() << 0;
        // Parameters of each type the program binds, null among them.
        QTest::newRow("parameters")
            << QStringLiteral("select :day::date as day, :name::text as name, :qty::int as qty, :big::bigint as big, "
                              ":price::float8 as price, :flag::boolean as flag, :nothing::text as nothing, "
                              ":long::text as long, length(:long) as length, "
                              "(select count(*) from public.sample where name <> :name and day >= :day) as counted")
            << QVariantMap{{QStringLiteral("day"), QDate(2024, 3, 5)},
                           {QStringLiteral("name"), QStringLiteral("д'Артаньян")},
                           {QStringLiteral("qty"), 42},
                           {QStringLiteral("big"), qlonglong(9000000000LL)},
                           {QStringLiteral("price"), 2.75},
                           {QStringLiteral("flag"), true},
                           {QStringLiteral("nothing"), QVariant()},
                           {QStringLiteral("long"), QString(400, QChar(0x0416))}}
            << 1;
        // -1 means both paths must carry the same refusal text and no rows.
        QTest::newRow("refused") << QStringLiteral("select * from public.no_such_table") << QVariantMap() << -1;
    }

    // Each data row is read three times on each path: variant 0 reads plainly, variant 1 with
    // exact decimals, and variant 2 with manyRows on the Bulk side. Variant 2 checks the cursor
    // reader against the by-value reader too. The by-value side never asks for many rows.
    void bothReadPathsAgree()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, params);
        QFETCH(int, expectedRows);
        for (const int variant : {0, 1, 2}) {
            // Exact decimals or not; read whole or through a cursor.
            const bool exact = variant == 1;
            const Reading bulk = readWith(Dataset::ReadPath::Bulk, text, params, exact, variant == 2);
            const Reading byValue = readWith(Dataset::ReadPath::Query, text, params, exact);
            QCOMPARE(bulk.refusal, byValue.refusal);
            // The refusal is empty exactly when rows are expected: -1 must refuse, and 0 or more
            // must not.
            QCOMPARE(bulk.refusal.isEmpty(), expectedRows >= 0);
            QCOMPARE(bulk.names, byValue.names);
            QCOMPARE(bulk.types, byValue.types);
            // qMax turns the refused -1 into 0 rows.
            QCOMPARE(bulk.rows.size(), qMax(expectedRows, 0));
            QCOMPARE(byValue.rows.size(), bulk.rows.size());
            for (int r = 0; r < bulk.rows.size(); ++r)
                for (int c = 0; c < bulk.names.size(); ++c) {
                    const QVariant &a = bulk.rows.at(r).at(c);
                    const QVariant &b = byValue.rows.at(r).at(c);
                    const QString where = QStringLiteral("row %1, %2, variant %3").arg(r).arg(bulk.names.at(c)).arg(variant);
                    // Two cells are equal only if their metatypes match and they are both null or
                    // compare equal. So an int against a qlonglong holding the same number still
                    // fails. The message shows the first 80 characters and the type names of both
                    // cells.
                    QVERIFY2(a.isNull() == b.isNull() && a.metaType() == b.metaType() && (a.isNull() || a == b),
                             qPrintable(where + QStringLiteral(": ") + a.toString().left(80) + QLatin1Char(' ')
                                        + QString::fromLatin1(a.metaType().name()) + QStringLiteral(" / ")
                                        + b.toString().left(80) + QLatin1Char(' ')
                                        + QString::fromLatin1(b.metaType().name())));
                }
        }
        // Only the two every-type rows contain long_text and have more than one row. Row index 2
        // is g = 3, so its text is 3000 copies of the seven-character word plus the digit 3: 21001
        // characters.
        if (text.contains(QLatin1String("long_text")) && expectedRows > 1) {
            // The long texts came whole, not cut at a buffer.
            const Reading bulk = readWith(Dataset::ReadPath::Bulk, text, params, false);
            // Finds the column by name. indexOf returns a qsizetype, which is narrowed to int for
            // at().
            const int column = int(bulk.names.indexOf(QStringLiteral("long_text")));
            QCOMPARE(bulk.rows.at(2).at(column).toString(), QStringLiteral("строка ").repeated(3000) + QLatin1Char('3'));
        }
    }

    // The block reader on its own terms: a null is a null of its column's
    // type, an empty text is a text, and every text is its row's own, whole,
    // where it repeats, follows a null, or meets or passes the end of its
    // buffer (128 characters for a text of no declared length, 10 here for
    // a declared one); numbers beside them keep their nulls.
    void blockReaderTextsAndNulls()
    {
        // Nulls are interleaved so that a null follows a text and a text follows a null. The pair
        // 1, 1 is a repeat, and the 0 after 700 checks that a short text keeps no tail of the
        // longer one. 10 and 11 sit on the v bound; 127, 128 and 129 sit on the 128 one.
        const QVector<int> lengths = {-1, 0, 1, 1, -1, 10, 11, 127, 128, 129, 700, 0, -1, 3}; // -1: null
        QStringList rows;
        for (int i = 0; i < lengths.size(); ++i)
            rows.append(lengths.at(i) < 0 ? QStringLiteral("(%1, null)").arg(i)
                                          : QStringLiteral("(%1, repeat('ж', %2))").arg(i).arg(lengths.at(i)));
        // t is the text or null, v is its first 10 characters as varchar(10), and k is its length.
        // Rows are ordered by n, so row i matches lengths[i].
        const Reading r = readWith(Dataset::ReadPath::Bulk,
                                   QStringLiteral("select t, left(t, 10)::varchar(10) as v, length(t) as k from (values ")
                                       + rows.join(QStringLiteral(", ")) + QStringLiteral(") x(n, t) order by n"),
                                   {}, false);
        QVERIFY2(r.refusal.isEmpty(), qPrintable(r.refusal));
        QCOMPARE(r.rows.size(), lengths.size());
        for (int i = 0; i < lengths.size(); ++i) {
            const int n = lengths.at(i);
            // For a null row, each column is a typed null: QString, QString and Int. Otherwise,
            // for example, n = 700 expects 700 ж, then 10 ж, then 700.
            const QVector<QVariant> expected = {
                n < 0 ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString(n, QChar(0x0436))),
                n < 0 ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString(qMin(n, 10), QChar(0x0436))),
                n < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(n)};
            for (int c = 0; c < 3; ++c) {
                const QVariant &got = r.rows.at(i).at(c);
                QVERIFY2(got.isNull() == expected.at(c).isNull() && got.metaType() == expected.at(c).metaType()
                             && (got.isNull() || got == expected.at(c)),
                         qPrintable(QStringLiteral("row %1, %2: %3 %4").arg(i).arg(r.names.at(c), got.toString().left(20),
                                                                               QString::fromLatin1(got.metaType().name()))));
            }
        }
    }

    // A number a row does not have shows blank, in the grid and as text; a
    // 0 shows as 0.
    void blankNumbersAreNotZero()
    {
        // One row with three zeros and three nulls, each of int, numeric and float8.
        Dataset *q = query(QStringLiteral("select 0 as i, 0.0::numeric as n, 0::float8 as f, "
                                          "null::int as no_i, null::numeric as no_n, null::float8 as no_f"));
        q->open();
        DatasetModel model;
        model.setDataset(q);
        QStringList shown, texts;
        // fieldAt maps a model column back to its field name, so the grid text and asString are
        // compared cell by cell.
        for (int c = 0; c < model.columnCount(); ++c) {
            shown.append(model.data(model.index(0, c)).toString());
            texts.append(q->asString(model.fieldAt(c)));
        }
        const QStringList expected = {"0", "0", "0", "", "", ""};
        QCOMPARE(shown, expected);
        QCOMPARE(texts, expected);
    }

    void columnValuesGiveBackWhatWasStored()
    {
        // A column and a plain list of variants take the same appends, edits
        // and removals; the column gives back exactly the list's variants.
        const QVariant intNull{QMetaType(QMetaType::Int)};
        // Each vector is one column's values. The column's type is the first value's metatype, so
        // the first two vectors build Int columns and the last a qlonglong one. Texts, doubles and
        // bools are therefore also stored into columns of another kind.
        const QVector<QVector<QVariant>> steps = {
            {intNull, 5, intNull, -7},                                   // integers among typed nulls
            {intNull, intNull, QStringLiteral("x"), 3},                  // nulls first, then mixed kinds
            {QDate(2026, 12, 13), QDate(), QVariant(QMetaType(QMetaType::QDate))}, // an invalid date is a value
            {2.5, QVariant(), 1.0e300, QVariant(QMetaType(QMetaType::QString))},   // untyped and foreign nulls
            {QStringLiteral("Иванов"), QString(), QStringLiteral("Иванов")},
            {qlonglong(1) << 40, uint(7), true},
        };
        for (const QVector<QVariant> &values : steps) {
            // A typed null carries its type, so intNull starts an Int column.
            const QMetaType type = values.first().metaType();
            ColumnValues column(type);
            QVector<QVariant> expected;
            for (const QVariant &v : values) {
                column.append(v);
                expected.append(v);
            }
            // Edits: a value of the column's kind, a typed null, a text.
            column.set(0, values.last());
            expected[0] = values.last();
            column.set(1, QVariant(type));
            expected[1] = QVariant(type);
            column.remove(0);
            expected.remove(0);
            column.appendNull();
            expected.append(QVariant(type));
            column.set(column.size() - 1, QStringLiteral("текст"));
            expected.last() = QStringLiteral("текст");
            QCOMPARE(column.size(), expected.size());
            for (int r = 0; r < expected.size(); ++r) {
                // Metatypes must match. So the column gives back a QString where one was stored,
                // even in an Int column, and a foreign null keeps its type: in the fourth vector a
                // QString null stays at row 2 of a double column.
                const QVariant got = column.at(r);
                QVERIFY2(got.metaType() == expected.at(r).metaType() && got.isNull() == expected.at(r).isNull()
                             && (got.isNull() || got == expected.at(r)),
                         qPrintable(QStringLiteral("%1, row %2: %3").arg(QString::fromLatin1(type.name())).arg(r).arg(got.toString())));
                // isNull for each row must agree with the stored variant's own null state.
                QCOMPARE(column.isNull(r), expected.at(r).isNull());
            }
        }
    }

    void bulkReadSeesItsTransaction()
    {
        // A read inside a transaction sees what the transaction wrote.
        Command insert(module->ADO_DB);
        // The transaction begins on the same connection that the Dataset below reads through.
        module->ADO_DB->beginTransaction();
        insert.execute(QStringLiteral("insert into public.sample (name) values ('Дельта')"));
        Dataset q(module->ADO_DB);
        q.setSql(QStringLiteral("select count(*) as cnt from public.sample where name = :name"));
        q.setParam(QStringLiteral("name"), QStringLiteral("Дельта"));
        // Opened inside the transaction, the Bulk read must see the uncommitted insert.
        q.open();
        QCOMPARE(q.asInt(QStringLiteral("cnt")), 1);
        module->ADO_DB->rollbackTransaction();
        // Closing and opening re-runs the statement. After the rollback, the insert is gone.
        q.close();
        q.open();
        QCOMPARE(q.asInt(QStringLiteral("cnt")), 0);
    }

    void readThroughACursorLeavesNoTransaction()
    {
        // The driver reads a long result through a cursor, which needs a
        // transaction of its own; after it, a write on its own must still be
        // committed at once, and a transaction must still be the caller's.
        Dataset many(module->ADO_DB);
        // manyRows asks for a cursor read. from = 0 lets all 5000 rows through, and readInBlocks
        // must still hold.
        many.setManyRows(true);
        many.setSql(QStringLiteral("select g, repeat('x', g % 50) as t from generate_series(1, 5000) g where g > :from"));
        many.setParam(QStringLiteral("from"), 0);
        many.open();
        QVERIFY(many.readInBlocks());
        QCOMPARE(many.recordCount(), 5000);
        Command write(module->ADO_DB);
        // No transaction is open here, so queryValue below, which goes through the test database
        // helper rather than this module, must find the row at once.
        write.execute(QStringLiteral("insert into public.sample (name) values ('Эпсилон')"));
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) from public.sample where name = 'Эпсилон'")).toInt(), 1);

        module->ADO_DB->beginTransaction();
        write.execute(QStringLiteral("insert into public.sample (name) values ('Дзета')"));
        many.close();
        // from = 4990 keeps g from 4991 to 5000, which is 10 rows, read inside the caller's
        // transaction. The rollback afterwards must still undo the Дзета insert.
        many.setParam(QStringLiteral("from"), 4990);
        many.open();
        QCOMPARE(many.recordCount(), 10);
        module->ADO_DB->rollbackTransaction();
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) from public.sample where name = 'Дзета'")).toInt(), 0);
        // Removes the committed row, so sample is back to three rows for later slots.
        write.execute(QStringLiteral("delete from public.sample where name = 'Эпсилон'"));
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) from public.sample where name = 'Эпсилон'")).toInt(), 0);
    }

    // Filters apply to the fetched rows without a reopen. like with % ignores case, so 'БЕТ%'
    // finds бета, and conditions combine with = and 'and'. A filter that leaves no rows puts the
    // dataset at eof. locate matches the field name without regard to case, moves the current row,
    // and returns false when nothing matches.
    void filtersAndLocate()
    {
        Dataset *q = query(QStringLiteral("select * from public.sample order by id"));
        q->open();
        q->setFilter(QStringLiteral("name like 'БЕТ%'"));
        // Setting a filter text alone changes nothing.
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
        // Switching the filter off brings back all three rows.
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
        // The emoji row is a fourth row, and only it holds the tree, so each count is 0 or 1.
        Dataset *q = query(QStringLiteral("select * from public.sample order by id"));
        q->open();
        q->setFiltered(true);
        // From here on, any Qt warning fails the test. So a pattern that only warns, for example
        // over split surrogate halves, is caught too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        q->setFilter(QStringLiteral("name like '%🎄%'"));
        QCOMPARE(q->recordCount(), 1);
        // Case folding reaches Ё as well, so 'ёлка' matches 'Ёлка'.
        q->setFilter(QStringLiteral("name like 'ёлка 🎄%'"));
        QCOMPARE(q->recordCount(), 1);
        // The name does not start with the emoji.
        q->setFilter(QStringLiteral("name like '🎄%'"));
        QCOMPARE(q->recordCount(), 0);
        // qty 1 belongs only to the row added here; the sample rows have 3, 7 and null.
        execSql(*db, QStringLiteral("delete from public.sample where qty=1"));
    }

    void tableEditsOneRow()
    {
        // The Table reads public.sample ordered by id, so a posted row comes last.
        Table t(module->ADO_DB);
        t.setTableName(QStringLiteral("public.sample"));
        t.setOrderBy(QStringLiteral("id"));
        t.open();
        QCOMPARE(t.recordCount(), 3);

        // After insert, setValue and post, the name with its apostrophe must reach the server
        // unchanged, and the serial id must come back into the row.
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
        // Before post, reads come from the edit buffer.
        QCOMPARE(t.asInt(QStringLiteral("qty")), 6); // the edit buffer reads back
        t.post();
        QCOMPARE(queryValue(*db, QStringLiteral("select qty from public.sample where id=%1").arg(id)).toInt(), 6);

        // refresh re-reads from the server and stays on the row it was on.
        t.refresh();
        QCOMPARE(t.asInt(QStringLiteral("id")), id); // stays on the same row
        // remove deletes on the server too, and the count returns to three for later slots.
        t.remove();
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(queryValue(*db, QStringLiteral("select count(*) from public.sample where id=%1").arg(id)).toInt(), 0);
    }

    // Creates its own table, which is empty, so edit has no row to change.
    void editOnEmptyTableInserts()
    {
        execSql(*db, QStringLiteral("create table public.single (id serial primary key, d integer)"));
        Table t(module->ADO_DB);
        t.setTableName(QStringLiteral("public.single"));
        t.open();
        QVERIFY(t.isEmpty());
        // With no current row, edit starts an insert instead.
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
        // sql::quote turns the text into one literal, so its semicolon and comment mark stay part
        // of the stored name. The exact text then reads back.
        Command c(module->ADO_DB);
        c.execute(QStringLiteral("insert into public.sample (name) values (") + sql::quote(name) + QLatin1Char(')'));
        Dataset *q = query(QStringLiteral("select name from public.sample where name=") + sql::quote(name));
        q->open();
        QCOMPARE(q->recordCount(), 1);
        QCOMPARE(q->asString(QStringLiteral("name")), name);
        // And through a filter.
        Dataset *all = query(QStringLiteral("select * from public.sample"));
        all->open();
        // The quoted pattern, apostrophe included, goes into the filter, where it matches without
        // regard to case.
        all->setFilter(QStringLiteral("name like ") + sql::quote(QStringLiteral("o'neil%")));
        all->setFiltered(true);
        QCOMPARE(all->recordCount(), 1);
        // Plain SQL needs the apostrophe doubled. This removes the row, so sample has three rows
        // again.
        execSql(*db, QStringLiteral("delete from public.sample where name like 'O''NEIL%'"));
    }

    void modelFollowsTheDataset()
    {
        Dataset *q = query(QStringLiteral("select * from public.sample order by id"));
        DatasetModel model;
        // The tester is attached before any data arrives, so it checks every change the model
        // makes as the dataset opens, filters and closes.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataset(q);
        // Shows only two of the dataset's fields, name and price, each with header text, width and
        // alignment, so columnCount is 2.
        model.setColumns({{QStringLiteral("name"), QStringLiteral("Имя"), 120, Qt::AlignLeft},
                          {QStringLiteral("price"), QStringLiteral("Цена"), 60, Qt::AlignRight}});
        // Called per cell and role. It returns red as the price foreground for rows whose price is
        // null, and an empty QVariant, meaning no style, otherwise. Row 3 is the null-price row.
        model.setCellStyle([](const Dataset &d, int row, const QString &field, int role) -> QVariant {
            if (role == Qt::ForegroundRole && field == QLatin1String("price")
                && d.valueAt(row, d.fieldIndex(QStringLiteral("price"))).isNull())
                return QColor(Qt::red);
            return {};
        });
        // The dataset is not open yet, so the model has zero rows.
        QCOMPARE(model.rowCount(), 0);
        q->open();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Цена"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("12,5"));
        QCOMPARE(model.data(model.index(2, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        // The model follows the filter with no call made on the model itself.
        q->setFilter(QStringLiteral("qty=7"));
        q->setFiltered(true);
        QCOMPARE(model.rowCount(), 1);
        q->close();
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestDataset)
#include "tst_dataset.moc"
