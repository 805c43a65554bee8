// The banded report engine: layouts as data, laid out into pages, painted.
#pragma once

#include <QColor>
#include <QPageLayout>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class Dataset;
class QPainter;
class QWidget;

// A report is data: a page, bands in order and the items each band prints.
// Laying it out over the records gives pages of placed items (a pure step);
// one painter routine draws those pages on screen, on paper or into a PDF.
// Positions are pixels at 96 per inch, from the top left of the printable area.
namespace report {

// The records a report runs over, in their order (a dataset's visible rows).
struct Rows
{
    int count = 0;
    std::function<QVariant(int row, const QString &field)> value;
};

// The visible rows of a dataset, as its filter leaves them.
Rows rowsOf(const Dataset *dataset);

// What an item's value sees: the current record and the records its band
// stands for (the group of a group band, all records in the summary).
class Context
{
public:
    Context(const Rows &rows, int row, int first, int last) : m_rows(rows), m_row(row), m_first(first), m_last(last) {}

    QVariant value(const QString &field) const;
    QString text(const QString &field) const { return value(field).toString(); }
    double number(const QString &field) const;
    // Sums over the band's records, as sum(field) or sum(expression).
    double sum(const QString &field) const;
    double sum(const std::function<double(const Context &)> &perRecord) const;
    int recordCount() const { return m_last - m_first + 1; }

private:
    const Rows &m_rows;
    int m_row;
    int m_first;
    int m_last;
};

enum class Mask { General, Fixed0, Fixed2, Fixed3 };

// The text a value prints with under a mask: the decimal comma, a null empty.
QString formatted(const QVariant &value, Mask mask);

struct Item
{
    int x = 0;
    int y = 0;
    int width = 0; // 0: as wide as its text
    QString label; // a fixed text, or
    std::function<QVariant(const Context &)> value;
    Qt::Alignment alignment = Qt::AlignLeft;
    double fontSize = 9;
    bool bold = false;
    Mask mask = Mask::General;
    QColor background; // none when invalid
    bool box = false;
    // Boxed left and right: rules at its two sides from the band's top to its
    // bottom, meeting the band's own rules; the text centred between them.
    bool sides = false;
};

struct Band
{
    // A page header prints at the top of every page, under the report header
    // on the first.
    enum class Kind { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };
    Kind kind = Kind::Detail;
    int height = 16;
    QColor background;
    bool boxed = false;
    bool ruleBelow = false;
    bool ruleAbove = false;
    // Group bands: the level (0 outermost), and what changes start a group.
    int level = 0;
    std::function<QString(const Context &)> key;
    // A group header that starts a new page when its footer would not fit too.
    bool keepWithFooter = false;
    QVector<Item> items;
};

struct Layout
{
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginMm = 10;
    QVector<Band> bands;

    int printableWidth() const;
    int printableHeight() const;
    QPageLayout pageLayout() const;
};

// What a page shows: filled and boxed rectangles, and texts in their boxes.
struct Placed
{
    QRect rect;
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft;
    double fontSize = 9;
    bool bold = false;
    QColor background;
    bool box = false;
    bool ruleBelow = false;
    bool ruleAbove = false;
    bool sides = false;
};
using Page = QVector<Placed>;

// The pure step: records to pages. The page footer prints on every page with
// the page number ("{page}" in a label).
QVector<Page> paginate(const Layout &layout, const Rows &rows);
// The same, handing each page to sink as soon as it is laid out and keeping
// none: a long report never holds all its pages.
void paginate(const Layout &layout, const Rows &rows, const std::function<void(const Page &)> &sink);

// Draws one page; the painter's device works at 96 pixels per inch with its
// origin at the top left of the printable area.
void paintPage(QPainter &painter, const Page &page);

// The pages as a PDF file (A4, the layout's margins), which takes the place
// of a file of that name only once complete. False when it cannot be
// written, with the reason for the user in error.
bool writePdf(const Layout &layout, const QVector<Page> &pages, const QString &path, QString *error = nullptr);
// The report laid out and painted page by page into a PDF file, the same
// way; the number of pages, -1 when the file cannot be written.
int writePdf(const Layout &layout, const Rows &rows, const QString &path, QString *error = nullptr);

// The print preview, from which the report prints and is saved as PDF
// ("Сохранить PDF…" asks for the file).
void preview(const Layout &layout, const QVector<Page> &pages, const QString &title, QWidget *parent = nullptr);
// Asks where to save the report and writes it there; says where it went.
void savePdfAs(const Layout &layout, const QVector<Page> &pages, const QString &title, QWidget *parent = nullptr);

} // namespace report
