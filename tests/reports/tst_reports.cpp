// The report engine's pagination on small layouts, the four summary layouts on
// the demo data, and the summary reports dialog with its export.
#include "TestSupport.h"

#include "journal/ShiftJournal.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "reports/ExcelWriter.h"
#include "reports/PrintLayouts.h"
#include "reports/ReportEngine.h"
#include "reports/SummaryReports.h"
#include "widgets/RadioGroup.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QAction>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QJsonArray>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSet>
#include <QTreeView>
#include <QRegularExpression>
#include <QDir>
#include <QtTest>

using namespace testsupport;
using report::Band;

namespace {

// Rows of (group, amount).
report::Rows rowsOf(const QVector<QPair<QString, double>> &data)
{
    // The callback captures the data by value, so it remains usable after the vector passed in is
    // gone. The field "g" returns the group name, and any other field name, "a" included, returns
    // the amount.
    report::Rows rows;
    rows.count = int(data.size());
    rows.value = [data](int row, const QString &field) {
        return field == QLatin1String("g") ? QVariant(data.at(row).first) : QVariant(data.at(row).second);
    };
    return rows;
}

// Makes an item whose value is computed from the report context when the band is laid out, printed
// with two decimals unless the caller changes the mask afterwards.
report::Item valueItem(std::function<QVariant(const report::Context &)> v)
{
    report::Item i;
    i.value = std::move(v);
    i.mask = report::Mask::Fixed2;
    return i;
}

// Builds six bands in print order with fixed heights: report header 20, group header 20, detail as
// given, group footer 100, boxed summary 30, page footer 20. The group key is the text of "g", so
// a new group starts whenever the name changes. The keep argument sets keepWithFooter on the group
// header.
report::Layout smallLayout(int detailHeight, bool keep)
{
    report::Layout l;
    Band header;
    header.kind = Band::Kind::ReportHeader;
    header.height = 20;
    header.items = {report::Item{0, 0, 0, QStringLiteral("Заголовок")}};
    Band groupHeader;
    groupHeader.kind = Band::Kind::GroupHeader;
    groupHeader.height = 20;
    groupHeader.key = [](const report::Context &c) { return c.text(QStringLiteral("g")); };
    groupHeader.keepWithFooter = keep;
    groupHeader.items = {valueItem([](const report::Context &c) { return c.value(QStringLiteral("g")); })};
    // The group header prints the name through the General mask, so it is not forced into
    // two-decimal form.
    groupHeader.items[0].mask = report::Mask::General;
    Band detail;
    detail.kind = Band::Kind::Detail;
    detail.height = detailHeight;
    detail.items = {valueItem([](const report::Context &c) { return c.value(QStringLiteral("a")); })};
    Band footer;
    footer.kind = Band::Kind::GroupFooter;
    // At 100 px, the group footer is much taller than a detail line, so where footers fit is what
    // decides page breaks in these tests.
    footer.height = 100;
    // The footer and the summary print the same sum of "a". groupsAcrossAPage shows that the
    // footer's sum covers only its own group, while the summary's covers every row.
    footer.items = {valueItem([](const report::Context &c) { return QVariant(c.sum(QStringLiteral("a"))); })};
    Band summary;
    summary.kind = Band::Kind::Summary;
    summary.height = 30;
    summary.boxed = true;
    summary.items = {valueItem([](const report::Context &c) { return QVariant(c.sum(QStringLiteral("a"))); })};
    Band pageFooter;
    pageFooter.kind = Band::Kind::PageFooter;
    pageFooter.height = 20;
    // "{page}" is printed as the page number; the tests read it back as "1", "2" and so on, always
    // as the last text of a page.
    pageFooter.items = {report::Item{666, 0, 45, QStringLiteral("{page}")}};
    l.bands = {header, groupHeader, detail, footer, summary, pageFooter};
    return l;
}

// A PDF as a reader sees it: the text of each page, lines laid out as printed.
QStringList pdfPages(const QString &path)
{
    // Pages are split at form feeds. Trailing pieces that are empty or only whitespace, such as
    // the one after the final form feed, are dropped.
    QStringList pages = pdfText(path, true).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The line of a page that holds a text.
QString lineWith(const QString &page, const QString &text)
{
    // Returns the first line that contains the text, with runs of spaces collapsed so column gaps
    // compare as single spaces. Returns an empty string if no line matches.
    for (const QString &line : page.split(QLatin1Char('\n')))
        if (line.contains(text))
            return line.simplified();
    return {};
}

// Keeps only placed items that have text, in placement order, so rules, boxes and fills do not
// count.
QStringList texts(const report::Page &page)
{
    QStringList list;
    for (const report::Placed &p : page)
        if (!p.text.isEmpty())
            list.append(p.text);
    return list;
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The signed-in session that the dialog and export tests drive. dialogPresetAndRoles replaces
    // it and then restores it.
    std::unique_ptr<SignedIn> program;
    QTemporaryDir folder;
    // The period from 1 November 2026 up to 1 January 2027 matches the '01.11.2026' and
    // '01.01.2027' literals in the SQL checks.
    const QDate from{2026, 11, 1};
    const QDate to{2027, 1, 1};

    QVariant value(const QString &text) { return queryValue(*db, text); }
    // Prepares the report, gathers the texts of every page in order, and closes the layout's query
    // before returning.
    QStringList reportTexts(summary::Report r, summary::ProductKind kind = summary::ProductKind::All)
    {
        summary::prepare(r, from, to, kind);
        QStringList all;
        for (const report::Page &page : summary::layoutFor(r)->pages())
            all += texts(page);
        summary::layoutFor(r)->query()->close();
        return all;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        ExcelWriter::setExportFolder(folder.filePath(QStringLiteral("exports")));
        ExcelWriter::setHandOver(false);
        db = std::make_unique<TestDatabase>();
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
    }

    // Two groups, the second crossing the page: sums restart per group, the
    // summary follows the last footer, each page has its number.
    void groupsAcrossAPage()
    {
        // Group А has 30 rows of 1.0, totalling 30,00. Group Б has 40 rows of 2.5, totalling
        // 100,00. The summary is 130,00.
        QVector<QPair<QString, double>> data;
        for (int i = 0; i < 30; ++i)
            data.append({QStringLiteral("А"), 1.0});
        for (int i = 0; i < 40; ++i)
            data.append({QStringLiteral("Б"), 2.5});
        const report::Layout layout = smallLayout(20, false);
        const QVector<report::Page> pages = report::paginate(layout, rowsOf(data));
        // Seventy 20 px lines, two headers, two 100 px footers and the summary take exactly two
        // pages.
        QCOMPARE(pages.size(), 2);
        const QStringList all = texts(pages.at(0)) + texts(pages.at(1));
        QCOMPARE(all.count(QStringLiteral("30,00")), 1);  // group А
        QCOMPARE(all.count(QStringLiteral("100,00")), 1); // group Б, not 130
        QCOMPARE(all.count(QStringLiteral("130,00")), 1); // the summary
        QVERIFY(all.indexOf(QStringLiteral("100,00")) < all.indexOf(QStringLiteral("130,00")));
        // The page-number footer is placed last on each page.
        QCOMPARE(texts(pages.at(0)).last(), QStringLiteral("1"));
        QCOMPARE(texts(pages.at(1)).last(), QStringLiteral("2"));
        // The report header opens page 1 and does not appear on page 2.
        QCOMPARE(texts(pages.at(0)).first(), QStringLiteral("Заголовок"));
        QVERIFY(!texts(pages.at(1)).contains(QStringLiteral("Заголовок")));
        // Nothing runs into the page footer.
        const int body = layout.printableHeight() - 20;
        // The page numbers sit inside the footer area, so they are left out of the check that
        // every other item ends above it.
        for (const report::Page &page : pages)
            for (const report::Placed &p : page)
                if (p.text != QLatin1String("1") && p.text != QLatin1String("2"))
                    QVERIFY(p.rect.bottom() < body);
    }

    void keptWithFooterMovesToTheNextPage()
    {
        // Group А fills the page to just above the end; Б's header, its one
        // line and its footer would not all fit, so Б starts on page 2.
        const report::Layout loose = smallLayout(20, false);
        // body is the printable height minus the 20 px page footer.
        const int body = loose.printableHeight() - 20;
        // This is the room left after the report header (20), the group header (20), the footer
        // (100) and 60 px more, divided into 20 px lines. With a body of 1000 px, it gives (1000 −
        // 200) / 20 = 40 lines of А.
        const int rowsA = (body - 20 - 20 - 100 - 60) / 20;
        QVector<QPair<QString, double>> data;
        for (int i = 0; i < rowsA; ++i)
            data.append({QStringLiteral("А"), 1.0});
        data.append({QStringLiteral("Б"), 1.0});
        // Returns the zero-based index of the first page that shows "Б", or -1 if no page does.
        const auto pageOfB = [&](const report::Layout &l) {
            const QVector<report::Page> pages = report::paginate(l, rowsOf(data));
            for (int p = 0; p < pages.size(); ++p)
                if (texts(pages.at(p)).contains(QStringLiteral("Б")))
                    return p;
            return -1;
        };
        // Both with and without keepWithFooter, group Б begins on the second page.
        QCOMPARE(pageOfB(loose), 1);
        QCOMPARE(pageOfB(smallLayout(20, true)), 1);
    }

    // A reader never meets a line or a total without its group's name on the
    // page: a group that goes on opens the next page with its header
    // "(продолжение)", a group too near the page's end starts on the next
    // one, and every total shares its page with a line of its group. The
    // first group longer than a page as well as later ones.
    void pagesAReaderCanFollow_data()
    {
        QTest::addColumn<int>("detailHeight");
        QTest::addColumn<QVector<int>>("sizes");
        // Then groups of every length from 1 to 24 lines: some end at every height of a page.
        QVector<int> mixed = {3, 55, 1, 7, 38, 2, 1, 60, 1, 1, 24};
        // After eleven fixed groups come groups of 1 to 24 lines, so that group ends fall at many
        // different heights of a page.
        for (int n = 1; n <= 24; ++n)
            mixed.append(n);
        // The same groups are laid out with three line heights, each of which divides a page
        // differently.
        QTest::newRow("20 px lines") << 20 << mixed;
        QTest::newRow("37 px lines") << 37 << mixed;
        QTest::newRow("61 px lines") << 61 << mixed;
        QTest::newRow("first group over a page, 20 px") << 20 << QVector<int>{70, 2, 1};
        QTest::newRow("first group over two pages, 37 px") << 37 << QVector<int>{61, 5};
    }
    // Each row gets the amount g·1000 + i, so a line's text alone tells which group it belongs to.
    void pagesAReaderCanFollow()
    {
        QFETCH(int, detailHeight);
        QFETCH(QVector<int>, sizes);
        // Each band says what it is: the header "Г3", the line "строка 3005"
        // (line 5 of Г3), the total "Итого Г3".
        report::Layout layout = smallLayout(detailHeight, false);
        // Detail lines print "строка" plus the amount as an integer, and footers print "Итого"
        // plus the group name. Both use the General mask, so neither is formatted as money.
        for (Band &band : layout.bands) {
            if (band.kind == Band::Kind::Detail)
                band.items = {valueItem([](const report::Context &c) { return QVariant(QStringLiteral("строка %1").arg(int(c.number("a")))); })};
            else if (band.kind == Band::Kind::GroupFooter)
                band.items = {valueItem([](const report::Context &c) { return QVariant(QStringLiteral("Итого ") + c.text("g")); })};
            else
                continue;
            band.items[0].mask = report::Mask::General;
        }
        QVector<QPair<QString, double>> data;
        for (int g = 0; g < sizes.size(); ++g)
            for (int i = 0; i < sizes.at(g); ++i)
                data.append({QStringLiteral("Г%1").arg(g), double(g * 1000 + i)});
        const QVector<report::Page> pages = report::paginate(layout, rowsOf(data));
        // At least two pages are required, so page breaks are exercised. writePdf, which writes
        // page by page, must then return the same page count as paginate.
        QVERIFY(pages.size() >= 2);
        // Written page by page, the file has the same pages.
        QCOMPARE(report::writePdf(layout, rowsOf(data), folder.filePath(QStringLiteral("streamed.pdf"))), int(pages.size()));
        // begun grows only after each page is checked. This way, a group's header on the page
        // where its first lines appear is not taken as a continuation.
        QSet<QString> begun; // groups with lines on earlier pages
        int continued = 0, lines = 0, totals = 0;
        for (int p = 0; p < pages.size(); ++p) {
            QStringList t = texts(pages.at(p));
            // The last text of each page is its number, and the first text of page 1 is the report
            // title. Neither belongs to a group.
            t.removeLast(); // the page number
            if (p == 0)
                t.removeFirst(); // the report's title
            const QString where = QStringLiteral("page %1: ").arg(p + 1) + t.join(QStringLiteral(" | "));
            QSet<QString> named, lined;
            for (int i = 0; i < t.size(); ++i) {
                const QString &text = t.at(i);
                // Texts starting with "Г" are group headers. section takes the group name before
                // any " (продолжение)".
                if (text.startsWith(QStringLiteral("Г"))) {
                    const QString group = text.section(' ', 0, 0);
                    const bool goesOn = text.endsWith(QStringLiteral(" (продолжение)"));
                    // Said to go on exactly when it does, and then first on its page.
                    QVERIFY2(goesOn == begun.contains(group), qPrintable(where));
                    QVERIFY2(!goesOn || i == 0, qPrintable(where));
                    continued += goesOn ? 1 : 0;
                    named.insert(group);
                } else if (text.startsWith(QStringLiteral("строка "))) {
                    // text.mid(7) skips "строка " (7 characters), and 3005 / 1000 = 3 gives "Г3".
                    const QString group = QStringLiteral("Г%1").arg(text.mid(7).toInt() / 1000);
                    // A line needs its group's header on the same page.
                    QVERIFY2(named.contains(group), qPrintable(where));
                    lined.insert(group);
                    ++lines;
                } else if (text.startsWith(QStringLiteral("Итого "))) {
                    // text.mid(6) skips "Итого " (6 characters). A total needs at least one line
                    // of its group on the same page.
                    QVERIFY2(lined.contains(text.mid(6)), qPrintable(where));
                    ++totals;
                }
            }
            // Groups with lines on this page now count as begun, so their headers on later pages
            // must say "(продолжение)".
            begun += lined;
        }
        // Every row is printed once as a line, and every group gets exactly one total.
        QCOMPARE(lines, int(data.size()));
        QCOMPARE(totals, int(sizes.size()));
        QVERIFY(continued > 0);
    }

    void pagesAsQtDrawsThem()
    {
        // Texts are drawn from glyphs shaped once and rules in one call: a
        // page must look exactly as drawing each item in turn with QPainter's
        // own fillRect, drawRect, drawLine and drawText makes it. Each
        // alignment, bold, two sizes, a text cut at its cell's edge, one text
        // printed twice (the second from the shaped glyphs), boxes, rules and
        // sides, and a filled cell laid over the rule of the band before it.
        report::Page page;
        // The fifth text repeats the second, so one string is drawn again from the glyphs shaped
        // the first time.
        const QStringList texts = {QStringLiteral("Рабочий 2046"), QStringLiteral("1144,00"), QStringLiteral("Итого по Рабочий 2046:"),
                                   QStringLiteral("Очень длинный текст, который не помещается в клетку"), QStringLiteral("1144,00")};
        const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
        int y = 10;
        // Five texts times three gives 15 band/text pairs, each band 22 px tall and placed
        // directly below the previous one.
        for (int i = 0; i < texts.size() * 3; ++i, y += 22) {
            report::Placed band;
            band.rect = QRect(5, y, 290, 22);
            // The different moduli mix rules, boxes and fills differently from band to band.
            band.ruleBelow = i % 3 == 0;
            band.ruleAbove = i % 4 == 0;
            band.box = i % 5 == 1;
            band.background = i % 6 == 2 ? QColor(224, 224, 224) : QColor();
            page.append(band);
            report::Placed p;
            // When i % 7 == 3, the text moves 12 px down and gets a grey fill, so it lies over the
            // rule of the band that follows. When i % 5 == 3, the width is cut to 90 px, which
            // clips the long text. With i = 3, both apply.
            p.rect = QRect(15 + (i % 2) * 3, y + (i % 7 == 3 ? 12 : 0), i % 5 == 3 ? 90 : 220, 18 + i % 3);
            p.text = texts.at(i % texts.size());
            p.alignment = alignments[i % 3];
            p.fontSize = i % 2 ? 9 : 10;
            p.bold = i % 4 == 1;
            p.sides = i % 3 == 1;
            p.box = i % 7 == 5;
            p.background = i % 7 == 3 ? QColor(200, 200, 200) : QColor(); // over the next band's rule
            page.append(p);
        }
        // At 96 per inch, as reports are written to PDF and shown in the
        // preview. (At other resolutions a text cut at a right-aligned cell's
        // edge may sit a pixel apart.)
        QImage shaped(300, y + 10, QImage::Format_RGB32), reference(shaped.size(), QImage::Format_RGB32);
        // 96 / 0.0254 ≈ 3779.5 dots per metre, which rounds to 3780.
        for (QImage *image : {&shaped, &reference}) {
            image->setDotsPerMeterX(qRound(96 / 0.0254));
            image->setDotsPerMeterY(qRound(96 / 0.0254));
        }
        // The same page is painted twice into one image, with a white fill each time. The
        // comparison uses the second round, where the glyphs come from the shape cache.
        for (int round = 0; round < 2; ++round) { // the second round reads the shaped glyphs back
            shaped.fill(Qt::white);
            QPainter painter(&shaped);
            report::paintPage(painter, page);
        }
        reference.fill(Qt::white);
        QPainter painter(&reference);
        // Each item is drawn in list order: fill, then box, sides and rules in a 1 px black pen,
        // then its text. A later item's fill therefore covers an earlier item's rule.
        for (const report::Placed &p : std::as_const(page)) {
            if (p.background.isValid())
                painter.fillRect(p.rect, p.background);
            painter.setPen(QPen(Qt::black, 1));
            // Shrinking the rectangle by one pixel keeps a 1 px drawRect inside the item's own
            // rectangle.
            if (p.box)
                painter.drawRect(p.rect.adjusted(0, 0, -1, -1));
            if (p.sides) {
                painter.drawLine(p.rect.topLeft(), p.rect.bottomLeft());
                painter.drawLine(p.rect.topRight(), p.rect.bottomRight());
            }
            if (p.ruleBelow)
                painter.drawLine(p.rect.bottomLeft(), p.rect.bottomRight());
            if (p.ruleAbove)
                painter.drawLine(p.rect.topLeft(), p.rect.topRight());
            if (p.text.isEmpty())
                continue;
            // Arial at the item's point size and weight, centred vertically on one line, is the
            // reference the shaped drawing must match.
            QFont font(QStringLiteral("Arial"));
            font.setPointSizeF(p.fontSize);
            font.setBold(p.bold);
            painter.setFont(font);
            painter.drawText(p.rect, int(p.alignment | Qt::AlignVCenter | Qt::TextSingleLine), p.text);
        }
        painter.end();
        // The two images must be identical, pixel for pixel.
        QVERIFY(shaped == reference);
    }

    void emptyReportStillPrints()
    {
        // With no rows, there is still one page.
        const QVector<report::Page> pages = report::paginate(smallLayout(20, true), rowsOf({}));
        QCOMPARE(pages.size(), 1);
        // The page shows only the title, the summary's 0,00 and the page number, with no group
        // header, line or footer.
        QCOMPARE(texts(pages.first()), (QStringList{QStringLiteral("Заголовок"), QStringLiteral("0,00"), QStringLiteral("1")}));
    }

    void masks_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("text");
        // Numbers print with a decimal comma and no thousands separator.
        QTest::newRow("two") << QVariant(1234.5) << int(report::Mask::Fixed2) << "1234,50";
        // 0.1236 rounds to 0,124 with three decimals.
        QTest::newRow("three") << QVariant(0.1236) << int(report::Mask::Fixed3) << "0,124";
        // 12.6 rounds to 13 with no decimals.
        QTest::newRow("none") << QVariant(12.6) << int(report::Mask::Fixed0) << "13";
        // General prints 12,5 without padding to a fixed number of decimals.
        QTest::newRow("general") << QVariant(12.5) << int(report::Mask::General) << "12,5";
        // A null double prints as an empty string, even under a fixed mask.
        QTest::newRow("null") << QVariant(QMetaType(QMetaType::Double)) << int(report::Mask::Fixed2) << "";
        // Text passes through unchanged.
        QTest::newRow("text") << QVariant(QStringLiteral("Шкафы")) << int(report::Mask::General) << "Шкафы";
    }

    void masks()
    {
        QFETCH(QVariant, value);
        QFETCH(int, mask);
        QFETCH(QString, text);
        QCOMPARE(report::formatted(value, static_cast<report::Mask>(mask)), text);
    }

    void reportByWorkersAddsUp()
    {
        const QStringList all = reportTexts(summary::Report::Workers);
        // Pay is (quantity − reject) × price, summed over the shift records of the period.
        const double pay = value(QStringLiteral("select sum((kol_vo-brak)*cena) from accounts_dep.smena where data>='01.11.2026' and data<'01.01.2027'")).toDouble();
        // The household amount is count × price over the fatigue rows selected by this query.
        const double household = value(QStringLiteral("select sum(cnt*price) from accounts_dep.fatigue where id_o=7777 and d_date>='01.11.2026' and d_date<'01.01.2027'")).toDouble();
        const QLocale ru = Dataset::displayLocale();
        // Both totals must appear as texts formatted in the display locale with two decimals.
        QVERIFY(all.contains(ru.toString(pay, 'f', 2)));
        QVERIFY(all.contains(ru.toString(household, 'f', 2)));
        QVERIFY(all.contains(QStringLiteral(" (грунт)")));
        QVERIFY(all.contains(QStringLiteral(" (RAL: 3)")));
        // The report's first text is its title, indented by three spaces and naming the period.
        QVERIFY(all.first().startsWith(QStringLiteral("   Отчет по рабочим за период с 01.11.2026 по 01.01.2027")));
    }

    // With only blanks chosen every sum covers blanks, while the household
    // works amounts stay those of the query.
    void blanksOnly()
    {
        // The new shift record below is given to the person with the lowest id.
        const qint64 w = value(QStringLiteral("select min(id) from accounts_dep.person")).toLongLong();
        // Copies the operation with the lowest id as a new one with naimen 1 and a price of 0.
        execSql(*db, QStringLiteral("insert into accounts_dep.oper (vid, naimen, i_id, cena_new) select vid, 1, i_id, 0 from accounts_dep.oper where id=(select min(id) from accounts_dep.oper)"));
        // One shift record of 10 pieces at 2.5 each, none rejected, on 05.12.2026, using the new
        // operation. Its amount is 25,00.
        execSql(*db, QStringLiteral("insert into accounts_dep.smena (w_id, o_id, i_id, cena, kol_vo, brak, data, smena, time, ok) "
                                    "select %1, o.id, o.i_id, 2.5, 10, 0, '05.12.2026', 1, 0, 'no' from accounts_dep.oper o where o.id=(select max(id) from accounts_dep.oper where naimen=1)").arg(w));
        // The report is limited to blanks.
        const QStringList all = reportTexts(summary::Report::WorkersDetail, summary::ProductKind::Blanks);
        QVERIFY(all.contains(QStringLiteral("Заготовки")));
        QVERIFY(!all.contains(QStringLiteral("Готовая продукция")));
        // One blank record of 25,00 and 0 hours: the hourly price prints 0,00.
        // The detail, the group total, "Сдел." and the summary: only the blank counts.
        QVERIFY(all.count(QStringLiteral("25,00")) >= 4);
        // 0,00 is the hourly figure for a record with no hours.
        QVERIFY(all.contains(QStringLiteral("0,00")));
        // The household amount stays that of the full query, even with blanks chosen.
        const double household = value(QStringLiteral("select sum(cnt*price) from accounts_dep.fatigue where id_o=7777 and d_date>='01.11.2026' and d_date<'01.01.2027'")).toDouble();
        QVERIFY(all.contains(Dataset::displayLocale().toString(household, 'f', 2)));
    }

    // The detailed report by workers in one pass returns exactly what its
    // first text returns, on months with and without household lines.
    void detailedReportByWorkersAsSpecified_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("November") << QDate(2026, 11, 1) << QDate(2026, 12, 1);
        QTest::newRow("December into January") << QDate(2026, 12, 1) << QDate(2027, 1, 1);
        QTest::newRow("two months") << QDate(2026, 11, 1) << QDate(2027, 1, 1);
        QTest::newRow("half a month") << QDate(2026, 11, 10) << QDate(2026, 11, 25);
        QTest::newRow("nothing") << QDate(2001, 1, 1) << QDate(2001, 2, 1);
    }
    void detailedReportByWorkersAsSpecified()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The one-pass query is prepared by the report itself. The reference below runs
        // detailedReportByWorkersReference on the same connection.
        summary::prepare(summary::Report::WorkersDetail, from, to, summary::ProductKind::All);
        Dataset *fast = summary::layoutFor(summary::Report::WorkersDetail)->query();
        Dataset reference(DataModule6->ADO_DB);
        reference.setSqlLines(detailedReportByWorkersReference());
        // data1 to data22 are copied from the prepared query, so both queries run on the same
        // dates.
        for (int i = 1; i <= 22; ++i) {
            reference.declareParam(QStringLiteral("data%1").arg(i), ParamList::Type::DateTime);
            reference.setParam(QStringLiteral("data%1").arg(i), fast->param(QStringLiteral("data%1").arg(i)));
        }
        reference.open();
        // Each record becomes its sorted "field=value" cells joined by "|", and the records are
        // sorted too. Column and row order therefore do not affect the comparison.
        const auto rows = [](Dataset &d) {
            QStringList all;
            for (d.first(); !d.eof(); d.next()) {
                QStringList cells;
                for (const QString &field : d.fieldNames())
                    cells.append(field + '=' + d.asString(field));
                cells.sort();
                all.append(cells.join('|'));
            }
            all.sort();
            return all;
        };
        const QStringList expected = rows(reference);
        QCOMPARE(rows(*fast), expected);
        // The periods in 2026 must give more than 10 rows, so the comparison covers real data. For
        // 2001, both queries are empty.
        if (from.year() == 2026)
            QVERIFY(expected.size() > 10);
        fast->close();
    }

    void eachLayoutToPdf_data()
    {
        QTest::addColumn<int>("report");
        QTest::newRow("workers") << int(summary::Report::Workers);
        QTest::newRow("products") << int(summary::Report::Products);
        QTest::newRow("workers detail") << int(summary::Report::WorkersDetail);
        QTest::newRow("products detail") << int(summary::Report::ProductsDetail);
    }

    void eachLayoutToPdf()
    {
        QFETCH(int, report);
        const auto r = static_cast<summary::Report>(report);
        summary::prepare(r, from, to, summary::ProductKind::All);
        PrintLayoutForm *form = summary::layoutFor(r);
        const QString path = folder.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"));
        // Saved from the preview's "Сохранить PDF…", the file chosen in its dialog.
        program->dialogs.onExec = [&](QDialog *dialog) {
            // Only a file dialog is answered: it is pointed at the tag-named PDF and accepted. Any
            // other dialog is rejected.
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        };
        // This saves the prepared pages through the preview's save path.
        report::savePdfAs(form->layout(), form->pages(), form->QRLabel1);
        // onExec is cleared so later slots get the default dialog handling again.
        program->dialogs.onExec = {};
        form->query()->close();
        QVERIFY(QFile::exists(path));
        // The last message confirms the save with the native path.
        QCOMPARE(program->dialogs.texts().last(), QStringLiteral("Отчёт сохранён: ") + QDir::toNativeSeparators(path));
        // Only when SMENA_SCREENSHOTS is set is the first page rendered to PNG at 80 dpi, named
        // after the data tag with spaces turned into hyphens.
        if (!qEnvironmentVariableIsEmpty("SMENA_SCREENSHOTS"))
            QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                           QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), path,
                                                           qEnvironmentVariable("SMENA_SCREENSHOTS") + QStringLiteral("/report-")
                                                               + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))});
    }

    // "Отчеты (8)": fixed in size, at least 180 px, every caption whole; a
    // report titled with "г." is offered as "… г.pdf".
    void captionsWholeAndFileNamesClean()
    {
        QSize fixedMin, fixedMax;
        QStringList cut;
        // The check runs while Form18 is on screen, so its sizes and button widths are those of
        // the dialog as shown.
        program->dialogs.whenShown(Form18, [&] {
            fixedMin = Form18->minimumSize();
            fixedMax = Form18->maximumSize();
            // A button narrower than its size hint has its caption cut.
            for (QPushButton *b : Form18->findChildren<QPushButton *>())
                if (b->width() < b->sizeHint().width())
                    cut.append(b->text());
            screenshot(Form18, QStringLiteral("summary-reports"));
        });
        // Form18 is opened through the journal's N10 action.
        program->journal->N10->trigger();
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(fixedMin, fixedMax);
        QVERIFY(fixedMin.width() >= 180);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));

        QString offered;
        // The dialog only records the file name it proposes and is then rejected, so nothing is
        // written.
        program->dialogs.onExec = [&](QDialog *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog))
                offered = QFileInfo(files->selectedFiles().value(0)).fileName();
            return int(QDialog::Rejected);
        };
        // The title's closing "г." meets the extension with a single dot: "г.pdf".
        report::savePdfAs(smallLayout(20, false), {}, QStringLiteral("Табель Март 2024 г."));
        program->dialogs.onExec = {};
        QCOMPARE(offered, QStringLiteral("Табель Март 2024 г.pdf"));
    }

    // The save dialog's list in Russian: a folder is "Папка", dates day first
    // (the machine's own locale would say "Folder" and "13 Dec 2026").
    void saveDialogInRussian()
    {
        // A fresh folder with one subfolder, "Отчёты", gives the list a known row to read.
        QTemporaryDir place;
        QVERIFY(QDir(place.path()).mkdir(QStringLiteral("Отчёты")));
        QString type, date;
        program->dialogs.onExec = [&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->setDirectory(place.path());
            // The dialog is shown, so that its list view starts to fill.
            showActive(files);
            // The folder's row in the list a person sees, once it is read.
            auto *view = files->findChild<QTreeView *>(QStringLiteral("treeView"));
            // Returns the row of "Отчёты" under the view's root, or -1 while the folder is not yet
            // listed.
            const auto row = [&] {
                const QAbstractItemModel *list = view->model();
                for (int r = 0; r < list->rowCount(view->rootIndex()); ++r)
                    if (list->index(r, 0, view->rootIndex()).data().toString() == QStringLiteral("Отчёты"))
                        return r;
                return -1;
            };
            // It waits up to 5 s for the row. If there is no view or the wait fails, type and date
            // stay empty and the checks below fail.
            if (view && QTest::qWaitFor([&] { return row() >= 0; }, 5000)) {
                type = view->model()->index(row(), 2, view->rootIndex()).data().toString();
                date = view->model()->index(row(), 3, view->rootIndex()).data().toString();
            }
            // The dialog is hidden before returning Rejected, since it was shown here rather than
            // run by exec.
            files->hide();
            return int(QDialog::Rejected);
        };
        report::savePdfAs(smallLayout(20, false), {}, QStringLiteral("Табель"));
        program->dialogs.onExec = {};
        QCOMPARE(type, QStringLiteral("Папка"));
        // The date must be day.month.year, then hours and minutes.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(date).hasMatch(), qPrintable(date));
    }

    void dialogPresetAndRoles()
    {
        // Every dialog that opens during the presets is rejected.
        program->dialogs.onExec = [](QDialog *) { return int(QDialog::Rejected); };
        // From 15.01.2025, the previous month is 01.12.2024 to 01.01.2025, across a year end.
        Form18->openForPreviousMonth(QDate(2025, 1, 15));
        QCOMPARE(Form18->DTPicker1->date(), QDate(2024, 12, 1));
        QCOMPARE(Form18->DTPicker2->date(), QDate(2025, 1, 1));
        // From 02.03.2026, the start is 01.02.2026.
        Form18->openForPreviousMonth(QDate(2026, 3, 2));
        QCOMPARE(Form18->DTPicker1->date(), QDate(2026, 2, 1));
        program->dialogs.onExec = {};

        // A second database for signing in as "zumta".
        TestDatabase other;
        ScriptedDialogs *keep = nullptr;
        Q_UNUSED(keep);
        // The old session is destroyed before the new one is made.
        program.reset();
        // Signed in as "zumta": Button1, Button2, Button4 and Button6 are disabled, Button3 stays
        // enabled, and the radio group is held at index 1.
        program = std::make_unique<SignedIn>(other, QStringLiteral("zumta"));
        QVERIFY(!Form18->Button4->isEnabled() && !Form18->Button2->isEnabled() && !Form18->Button1->isEnabled()
                && !Form18->Button6->isEnabled());
        QVERIFY(Form18->Button3->isEnabled());
        QCOMPARE(Form18->RadioGroup1->itemIndex(), 1);
        QVERIFY(!Form18->RadioGroup1->isEnabled());
        // The session on the second database is destroyed here, while that database still exists,
        // and the original sign-in is restored for later slots.
        program.reset();
        program = std::make_unique<SignedIn>(*db, QStringLiteral("0482"));
    }

    // Every column of the four reports has its caption on every page, over
    // its column, read back from the PDF.
    void captionsOnEveryPage_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("severalPages");
        // Every row expects more than one page for the test period, so "every page" covers at
        // least two.
        QTest::newRow("workers") << int(summary::Report::Workers)
                                 << QStringList{"Вид продукции", "Операция", "Цвет", "Кол-во", "Сумма с р/к", "Сумма без р/к"} << true;
        QTest::newRow("products") << int(summary::Report::Products)
                                  << QStringList{"Изделие", "Вид продукции", "Операция", "Цвет", "Коробки", "Кол-во"} << true;
        QTest::newRow("workers detail") << int(summary::Report::WorkersDetail)
                                        << QStringList{"Изделие", "Операция", "Цвет", "Вид продукции", "Часы", "Брак", "Кол-во", "Сумма с р/к"}
                                        << true;
        QTest::newRow("products detail") << int(summary::Report::ProductsDetail)
                                         << QStringList{"Изделие", "Операция", "Цвет", "Вид продукции", "Брак", "Коробки", "Кол-во", "Сумма с р/к"}
                                         << true;
    }
    void captionsOnEveryPage()
    {
        QFETCH(int, report);
        QFETCH(QStringList, captions);
        QFETCH(bool, severalPages);
        const auto r = static_cast<summary::Report>(report);
        summary::prepare(r, from, to, summary::ProductKind::All);
        PrintLayoutForm *form = summary::layoutFor(r);
        const QString path = folder.filePath(QStringLiteral("captions.pdf"));
        // The whole report is written to one PDF from the layout's query.
        QVERIFY(report::writePdf(form->layout(), report::rowsOf(form->query()), path) > 0);
        form->query()->close();
        const QStringList pages = pdfPages(path);
        QVERIFY(!pages.isEmpty());
        QVERIFY(!severalPages || pages.size() > 1);
        for (int p = 0; p < pages.size(); ++p) {
            // All on one line, in the order of the columns.
            const QString line = lineWith(pages.at(p), captions.first());
            // This takes the line holding the first caption. Each caption is then searched from
            // where the previous one was found, which enforces column order. If the first caption
            // is missing, the line is empty and the first search fails.
            int at = 0;
            for (const QString &caption : captions) {
                at = line.indexOf(caption, at);
                QVERIFY2(at >= 0, qPrintable(QStringLiteral("page %1 has no «%2»: %3").arg(p + 1).arg(caption, line)));
            }
        }
    }

    // The grand totals say what each line adds; pieces never stand among the
    // money; every product of the report by products is named by its mark.
    void totalsAReaderCanName()
    {
        const QLocale ru = Dataset::displayLocale();
        const QString period = QStringLiteral(" where data>='01.11.2026' and data<'01.01.2027'");
        // Pay is formatted with two decimals in the display locale, as the report prints it.
        const QString pay = ru.toString(value("select sum((kol_vo-brak)*cena) from accounts_dep.smena" + period).toDouble(), 'f', 2);
        // The piece count is the plain sum of quantities, rejects included.
        const QString pieces = value("select sum(kol_vo) from accounts_dep.smena" + period).toString();
        // Writes the report to totals.pdf and returns the text of its last page, where the grand
        // totals are.
        const auto lastPage = [&](summary::Report r) {
            summary::prepare(r, from, to, summary::ProductKind::All);
            PrintLayoutForm *form = summary::layoutFor(r);
            const QString path = folder.filePath(QStringLiteral("totals.pdf"));
            report::writePdf(form->layout(), report::rowsOf(form->query()), path);
            form->query()->close();
            return pdfPages(path).value(pdfPages(path).size() - 1);
        };
        QString page = lastPage(summary::Report::Workers);
        // The line holding the pay total begins with "Сделка: ".
        QVERIFY2(lineWith(page, pay).startsWith(QStringLiteral("Сделка: ") + pay), qPrintable(lineWith(page, pay)));
        // "Сумма с р/к" and "Сумма без р/к" share one line.
        QVERIFY2(lineWith(page, QStringLiteral("Сумма с р/к")).contains(QStringLiteral("Сумма без р/к")), qPrintable(page));

        page = lastPage(summary::Report::WorkersDetail);
        // The detailed report puts pieces on a line of their own.
        QCOMPARE(lineWith(page, QStringLiteral("Кол-во:")), QStringLiteral("Кол-во: ") + pieces);
        const QString grand = lineWith(page, QStringLiteral("Сделка:"));
        // The "Сделка:" line carries the money and not the piece count.
        QVERIFY2(grand.startsWith(QStringLiteral("Сделка: ") + pay) && !grand.contains(pieces), qPrintable(grand));

        summary::prepare(summary::Report::Products, from, to, summary::ProductKind::All);
        QStringList lines;
        for (const report::Page &p : summary::layoutFor(summary::Report::Products)->pages())
            lines += texts(p);
        summary::layoutFor(summary::Report::Products)->query()->close();
        Dataset marks(DataModule6->ADO_DB);
        // "data" becomes "s.data", so the period condition names the shift table's column inside
        // the join.
        marks.setSql("select distinct i.marka from accounts_dep.smena s join accounts_dep.izdel i on i.id=s.i_id" + QString(period).replace("data", "s.data"));
        marks.open();
        // More than one mark, so the check below covers several products.
        QVERIFY(marks.recordCount() > 1);
        for (marks.first(); !marks.eof(); marks.next())
            QVERIFY2(lines.contains(marks.asString("marka")), qPrintable(marks.asString("marka")));
    }

    void exportByProduct()
    {
        // One record of colour 3 becomes 3005, so the kind "Окраска (RAL: 3005)" must appear in
        // the export.
        execSql(*db, QStringLiteral("update accounts_dep.smena set color=3005 where id=(select min(id) from accounts_dep.smena where color=3)"));
        Form18->DTPicker1->setDate(from);
        Form18->DTPicker2->setDate(to);
        // Index 0 of the radio group selects this export layout.
        Form18->RadioGroup1->setItemIndex(0);
        // The export saves through the shared writer, and its last saved file is read back row by
        // row.
        Form18->exportToExcel();
        const QJsonArray rows = workbookRows(sharedExcelWriter().savedFiles().last());
        // One group for each distinct combination of nom, marka, colour, naimen, vid and massa in
        // the period.
        const int groups = value(QStringLiteral("select count(*) from (select 1 from accounts_dep.smena s join accounts_dep.izdel i on i.id=s.i_id "
                                                "join accounts_dep.oper o on o.id=s.o_id where s.data>='01.11.2026' and s.data<'01.01.2027' "
                                                "group by i.nom, i.marka, s.color, o.naimen, o.vid, i.massa) g")).toInt();
        // One header row plus one row per group.
        QCOMPARE(rows.size(), groups + 1);
        // After the export, Button6 shows the rows written out of the rows found.
        QCOMPARE(Form18->Button6->text(), QStringLiteral("Excel (%1 из %1)").arg(groups));
        // The columns named as the printed report names them, products by their mark.
        QCOMPARE(rows.at(0).toArray().at(1).toString(), QStringLiteral("Изделие"));
        // Column 1 is "Изделие" and column 5 is "Кол-во".
        QCOMPARE(rows.at(0).toArray().at(5).toString(), QStringLiteral("Кол-во"));
        QStringList kinds;
        QSet<QString> lines;
        double pieces = 0;
        for (int r = 1; r < rows.size(); ++r) {
            const QJsonArray row = rows.at(r).toArray();
            kinds.append(row.at(2).toString());
            // Quantities are exported as numbers, not text.
            QVERIFY(row.at(5).isDouble());
            pieces += row.at(5).toDouble();
            // Columns 0 to 3 together must not repeat across rows.
            const QString line = row.at(0).toString() + '|' + row.at(1).toString() + '|' + row.at(2).toString() + '|' + row.at(3).toString();
            QVERIFY2(!lines.contains(line), qPrintable(line));
            lines.insert(line);
        }
        QVERIFY(kinds.filter(QStringLiteral(" (грунт)")).size() > 0);
        QVERIFY(kinds.contains(QStringLiteral("Окраска (RAL: 3005)")));
        // The exported quantities add up to quantity minus reject over the period.
        QCOMPARE(pieces, value(QStringLiteral("select sum(kol_vo-brak) from accounts_dep.smena where data>='01.11.2026' and data<'01.01.2027'")).toDouble());

        // An empty period: the header only.
        Form18->DTPicker1->setDate(QDate(2001, 1, 1));
        // For a month with no records, the export holds only the header row.
        Form18->DTPicker2->setDate(QDate(2001, 2, 1));
        Form18->exportToExcel();
        QCOMPARE(workbookRows(sharedExcelWriter().savedFiles().last()).size(), 1);
        // The button then reads 0 of 0.
        QCOMPARE(Form18->Button6->text(), QStringLiteral("Excel (0 из 0)"));
    }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
