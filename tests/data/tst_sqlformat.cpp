// Value formatting, placeholder rewriting, client-side filters and the number
// formatter: the pieces every statement text is built from.
#include "data/RowFilter.h"
#include "data/SqlFormat.h"
#include "data/Statement.h"
#include "data/DataModule.h"

#include <QDate>
#include <QDateTime>
#include <QtTest>

class TestSqlFormat : public QObject
{
    Q_OBJECT

private slots:
    void values()
    {
        // sql::integer gives plain digits with a leading minus sign and no grouping, so 1234567
        // stays "1234567".
        QCOMPARE(sql::integer(0), QStringLiteral("0"));
        QCOMPARE(sql::integer(-42), QStringLiteral("-42"));
        QCOMPARE(sql::integer(1234567), QStringLiteral("1234567"));
        // dateText pads day and month to two digits, day first: 5 March gives "05.03.2026", the
        // same layout the to_date masks below use.
        QCOMPARE(sql::dateText(QDate(2026, 3, 5)), QStringLiteral("05.03.2026"));
        // toDate puts the dateText form inside to_date with the matching DD.MM.YYYY mask, so the
        // server reads the day first whatever its own date style is.
        QCOMPARE(sql::toDate(QDate(2026, 12, 13)), QStringLiteral("to_date('13.12.2026', 'DD.MM.YYYY')"));
        // The time uses a 24-hour clock with every part padded to two digits: 7:05:09 becomes
        // "07:05:09", which matches HH24:MI:SS.
        QCOMPARE(sql::toDateTime(QDateTime(QDate(2026, 1, 2), QTime(7, 5, 9))),
                 QStringLiteral("to_date('02.01.2026 07:05:09', 'DD.MM.YYYY HH24:MI:SS')"));
        // quotedDate is the day-first text inside single quotes; 29 February 2024 is a real leap
        // day.
        QCOMPARE(sql::quotedDate(QDate(2024, 2, 29)), QStringLiteral("'29.02.2024'"));
        // decimalPoint turns a comma decimal separator into a point: "12,5" gives "12.5".
        QCOMPARE(sql::decimalPoint(QStringLiteral("12,5")), QStringLiteral("12.5"));
    }

    void monthBounds_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // Unlike dateText, the month bounds do not pad the month: March gives "01.3.2026".
        QTest::newRow("march") << 3 << 2026 << "01.3.2026" << "01.4.2026";
        QTest::newRow("november") << 11 << 2026 << "01.11.2026" << "01.12.2026";
        // December's next month start moves to January of the next year: 12 and 2026 give
        // "01.1.2027".
        QTest::newRow("december rolls the year") << 12 << 2026 << "01.12.2026" << "01.1.2027";
    }
    void monthBounds()
    {
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(QString, start);
        QCOMPARE(sql::monthStart(month, year), start);
        QFETCH(QString, end);
        QCOMPARE(sql::nextMonthStart(month, year), end);
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "Иванов И.И." << "'Иванов И.И.'";
        // quote doubles each apostrophe inside the text, so Д'Артаньян becomes Д''Артаньян within
        // one literal.
        QTest::newRow("apostrophe") << "Д'Артаньян А.А." << "'Д''Артаньян А.А.'";
        // Because the apostrophe is doubled, the semicolon and everything after it stay inside the
        // one string literal.
        QTest::newRow("injection") << "x'; delete from t; --" << "'x''; delete from t; --'";
        // Empty text still gives a literal of two apostrophes, not NULL.
        QTest::newRow("empty") << "" << "''";
    }
    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(sql::quote(text), literal);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<QStringList>("names");
        // Each :name becomes ? and its name is recorded in the order it appears; "!=" is left as
        // it is.
        QTest::newRow("shift list") << "smena.data=:data and ok!=:ok" << "smena.data=? and ok!=?"
                                    << QStringList{"data", "ok"};
        QTest::newRow("not equal") << "ok<>:ok order by fio" << "ok<>? order by fio" << QStringList{"ok"};
        // A double colon is a cast and not a placeholder, so ::numeric and ::t_id are kept.
        QTest::newRow("casts stay") << "min(price)::numeric, s_code::t_id=:w" << "min(price)::numeric, s_code::t_id=?"
                                    << QStringList{"w"};
        // Colons inside a quoted string, such as those in the HH24:MI:SS mask, are left alone;
        // only :d outside the quotes is replaced.
        QTest::newRow("quoted time format") << "to_date(:d, 'DD.MM.YYYY HH24:MI:SS')"
                                            << "to_date(?, 'DD.MM.YYYY HH24:MI:SS')" << QStringList{"d"};
        QTest::newRow("colon in text") << "select 'a :b' , :c" << "select 'a :b' , ?" << QStringList{"c"};
        // The names come back in the same order as the question marks, which is the order
        // positional ? parameters are bound in.
        QTest::newRow("values list") << "values (:oper_vid, :naimen)" << "values (?, ?)"
                                     << QStringList{"oper_vid", "naimen"};
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QString, rewritten);
        QFETCH(QStringList, names);
        // found is filled through the out pointer, so this checks both the order of the names and
        // that no quoted or cast colon was taken for a name.
        QStringList found;
        QCOMPARE(statement::rewritePlaceholders(text, &found), rewritten);
        QCOMPARE(found, names);
    }

    void paramNamesIgnoreCase()
    {
        ParamList params;
        // Parameter names match without regard to case: the parameter is declared as "data", set
        // through "DATA" and "Data", and read through "dAtA".
        params.declare(QStringLiteral("data"), ParamList::Type::DateTime);
        // A DateTime parameter accepts day-first text with no padding: "5.3.2024" reads back as 5
        // March 2024.
        params.set(QStringLiteral("DATA"), QStringLiteral("5.3.2024"));
        QCOMPARE(params.value(QStringLiteral("data")).toDate(), QDate(2024, 3, 5));
        params.set(QStringLiteral("Data"), QDate(2026, 12, 13));
        QCOMPARE(params.value(QStringLiteral("dAtA")).toDate(), QDate(2026, 12, 13));
        // A QDateTime value reads back through toDate as its date part, 1 January 2026.
        params.set(QStringLiteral("data"), QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
        QCOMPARE(params.value(QStringLiteral("data")).toDate(), QDate(2026, 1, 1));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<bool>("keeps");
        // One row mixes integer fields with a text field that contains an apostrophe; the like
        // rows below use that text field.
        const QVariantMap group{{"id", 12}, {"id_level", 2}, {"b_excluded", 0}, {"naimen", 1},
                                {"marka", "Шкаф-купе O'NEIL"}, {"i_smena", 1}};
        QTest::newRow("id equal") << "id=12" << group << true;
        QTest::newRow("id other") << "id=13" << group << false;
        QTest::newRow("and, both true") << "id_level=2 and b_excluded=0" << group << true;
        QTest::newRow("and, one false") << "id_level=2 and b_excluded=1" << group << false;
        QTest::newRow("naimen") << "naimen=1" << group << true;
        QTest::newRow("i_smena") << "i_smena=1" << group << true;
        QTest::newRow("like prefix") << "marka like 'Шкаф%'" << group << true;
        // like ignores case, Cyrillic letters included: 'шКАФ-%' matches "Шкаф-купе".
        QTest::newRow("like ignores case, Cyrillic") << "marka like 'шКАФ-%'" << group << true;
        QTest::newRow("like other prefix") << "marka like 'Стол%'" << group << false;
        // A doubled apostrophe in the pattern stands for one apostrophe, so O''N% matches O'NEIL.
        QTest::newRow("like with quote") << "marka like 'Шкаф-купе O''N%'" << group << true;
        QTest::newRow("like percent only") << "marka like '%'" << group << true;
        // A null field equals nothing, not even 0, so this row is dropped.
        QTest::newRow("null field") << "b_excluded=0" << QVariantMap{{"b_excluded", QVariant()}} << false;
        // An empty filter parses without an error and keeps every row.
        QTest::newRow("empty filter") << "" << group << true;
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QVariantMap, row);
        QFETCH(bool, keeps);
        QString error;
        // parse reports a problem only through the error out-parameter; an empty error means the
        // filter was accepted.
        const RowFilter f = RowFilter::parse(filter, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // matches reads each field through the lookup callback; a key missing from the map gives
        // an invalid QVariant, the same value as the null case.
        QCOMPARE(f.matches([&](const QString &name) { return row.value(name); }), keeps);
    }

    void badFilterIsReported()
    {
        QString error;
        // Only the presence of an error is checked here, not its wording.
        RowFilter::parse(QStringLiteral("marka like 'unterminated"), &error);
        QVERIFY(!error.isEmpty());
    }

    void formatDecimal_data()
    {
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("delimiterAfter");
        // FormatDecimal swaps a separator in the text for the module's delimiter: with "." set,
        // "12,5" becomes "12.5".
        QTest::newRow("comma to point") << "." << "12,5" << "12.5" << ".";
        QTest::newRow("comma stays") << "," << "12,5" << "12,5" << ",";
        // Only the first comma is replaced: "1.234,5" becomes "1.234.5".
        QTest::newRow("only first comma") << "." << "1.234,5" << "1.234.5" << ".";
        // With an empty delimiter and no separator in the text, the text stays the same and the
        // delimiter stays empty.
        QTest::newRow("no separator") << "" << "7" << "7" << "";
        // An empty delimiter becomes "." once the text contains a point, and that point is kept.
        QTest::newRow("empty delimiter becomes point") << "" << "0.5" << "0.5" << ".";
        // It works in the other direction too: with "," set, "3.25" becomes "3,25".
        QTest::newRow("point to comma") << "," << "3.25" << "3,25" << ",";
    }
    void formatDecimal()
    {
        QFETCH(QString, delimiter);
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(QString, delimiterAfter);
        // Each row builds its own module, so a delimiter that FormatDecimal sets in one row cannot
        // carry over into the next.
        TDataModule6 module;
        module.setDecimalDelimiter(delimiter);
        QCOMPARE(module.FormatDecimal(text), result);
        QCOMPARE(module.decimalDelimiter(), delimiterAfter);
    }
};

QTEST_MAIN(TestSqlFormat)
#include "tst_sqlformat.moc"
