// The banded report engine: layouts as data, laid out into pages, painted.
#include "ReportEngine.h"

#include "data/Dataset.h"
#include "reports/OutputFile.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <QPageSize>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace report {

namespace {

constexpr double PixelsPerMm = 96.0 / 25.4;

bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

double toNumber(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : v.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// The height of one line of text in a font size, at 96 pixels per inch.
int lineHeight(double fontSize) { return int(std::ceil(fontSize * 96.0 / 72.0 * 1.3)); }

const Band *findBand(const Layout &layout, Band::Kind kind, int level = 0)
{
    for (const Band &b : layout.bands)
        if (b.kind == kind && (kind != Band::Kind::GroupHeader && kind != Band::Kind::GroupFooter ? true : b.level == level))
            return &b;
    return nullptr;
}

} // namespace

Rows rowsOf(const Dataset *dataset)
{
    Rows rows;
    rows.count = dataset->recordCount();
    // A layout reads the same few fields in every row, by names its items
    // hold: each name is looked up once, and found again by its characters'
    // address (the list keeps each name, so that address stays its own).
    struct Known
    {
        QString name;
        int index;
    };
    rows.value = [dataset, known = std::make_shared<QVector<Known>>()](int row, const QString &name) {
        for (const Known &k : std::as_const(*known))
            if (k.name.constData() == name.constData() && k.name.size() == name.size())
                return dataset->valueAt(row, k.index);
        for (const Known &k : std::as_const(*known))
            if (k.name == name) {
                // A name made afresh at each call is not kept again and again.
                if (known->size() < 64)
                    known->append({name, k.index});
                return dataset->valueAt(row, k.index);
            }
        const int index = dataset->fieldIndex(name);
        known->append({name, index});
        return dataset->valueAt(row, index);
    };
    return rows;
}

QVariant Context::value(const QString &field) const
{
    if (m_row < 0 || m_row >= m_rows.count)
        return {};
    return m_rows.value(m_row, field);
}

double Context::number(const QString &field) const { return toNumber(value(field)); }

double Context::sum(const QString &field) const
{
    double total = 0;
    for (int r = m_first; r <= m_last && r < m_rows.count; ++r)
        total += toNumber(m_rows.value(r, field));
    return total;
}

double Context::sum(const std::function<double(const Context &)> &perRecord) const
{
    double total = 0;
    for (int r = m_first; r <= m_last && r < m_rows.count; ++r)
        total += perRecord(Context(m_rows, r, r, r));
    return total;
}

QString formatted(const QVariant &value, Mask mask)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QLocale locale = Dataset::displayLocale();
    switch (mask) {
    case Mask::Fixed0: return locale.toString(toNumber(value), 'f', 0);
    case Mask::Fixed2: return locale.toString(toNumber(value), 'f', 2);
    case Mask::Fixed3: return locale.toString(toNumber(value), 'f', 3);
    case Mask::General: break;
    }
    if (isNumber(value))
        return locale.toString(toNumber(value), 'g', 15);
    return value.toString();
}

int Layout::printableWidth() const
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const double width = orientation == QPageLayout::Portrait ? a4.width() : a4.height();
    return int((width - 2 * marginMm) * PixelsPerMm);
}

int Layout::printableHeight() const
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const double height = orientation == QPageLayout::Portrait ? a4.height() : a4.width();
    return int((height - 2 * marginMm) * PixelsPerMm);
}

void paginate(const Layout &layout, const Rows &rows, const std::function<void(const Page &)> &sink)
{
    const Band *pageFooter = findBand(layout, Band::Kind::PageFooter);
    const int body = layout.printableHeight() - (pageFooter ? pageFooter->height : 0);
    int levels = 0;
    for (const Band &b : layout.bands)
        if (b.kind == Band::Kind::GroupHeader)
            levels = qMax(levels, b.level + 1);

    // Only the page being laid out is held; each finished page goes to sink.
    Page current;
    int number = 1;
    int y = 0;
    const auto finishPage = [&] {
        if (!pageFooter)
            return;
        for (const Item &item : pageFooter->items) {
            Placed p;
            p.rect = QRect(item.x, body + item.y, item.width > 0 ? item.width : layout.printableWidth() - item.x,
                           lineHeight(item.fontSize));
            p.text = QString(item.label).replace(QStringLiteral("{page}"), QString::number(number));
            p.alignment = item.alignment;
            p.fontSize = item.fontSize;
            p.bold = item.bold;
            current.append(p);
        }
    };
    std::function<void(const Band &, const Context &, bool)> put;
    const auto pageHeaders = [&] {
        for (const Band &band : layout.bands)
            if (band.kind == Band::Kind::PageHeader)
                put(band, Context(rows, 0, 0, rows.count - 1), false);
    };
    // Groups whose header is printed and whose footer is not yet: a page
    // that starts inside them repeats their headers, so no line stands on a
    // page without its group's name.
    QVector<int> openFrom(levels, -1);
    const auto newPage = [&] {
        finishPage();
        sink(current);
        current.clear();
        ++number;
        y = 0;
        pageHeaders();
        for (int level = 0; level < levels; ++level)
            if (openFrom[level] >= 0)
                if (const Band *header = findBand(layout, Band::Kind::GroupHeader, level))
                    put(*header, Context(rows, openFrom[level], openFrom[level], openFrom[level]), true);
    };
    put = [&](const Band &band, const Context &context, bool continued) {
        if (y > 0 && y + band.height > body)
            newPage();
        Page &page = current;
        const QRect area(0, y, layout.printableWidth(), band.height);
        if (band.background.isValid() || band.boxed || band.ruleBelow || band.ruleAbove) {
            Placed p;
            p.rect = area;
            p.background = band.background;
            p.box = band.boxed;
            p.ruleBelow = band.ruleBelow;
            p.ruleAbove = band.ruleAbove;
            page.append(p);
        }
        bool named = false;
        for (const Item &item : band.items) {
            Placed p;
            p.rect = item.sides
                         ? QRect(item.x, y, item.width, band.height)
                         : QRect(item.x, y + item.y, item.width > 0 ? item.width : layout.printableWidth() - item.x,
                                 qMin(lineHeight(item.fontSize), qMax(1, band.height - item.y)));
            p.sides = item.sides;
            p.text = item.value ? formatted(item.value(context), item.mask) : item.label;
            // A repeated header says so after the group's name, its first value.
            if (continued && item.value && !named) {
                p.text += QStringLiteral(" (продолжение)");
                named = true;
            }
            p.alignment = item.alignment;
            p.fontSize = item.fontSize;
            p.bold = item.bold;
            p.background = item.background;
            p.box = item.box;
            page.append(p);
        }
        y += band.height;
    };

    const int last = rows.count - 1;
    for (const Band &band : layout.bands)
        if (band.kind == Band::Kind::ReportHeader)
            put(band, Context(rows, 0, 0, last), false);
    pageHeaders();

    const Band *detail = findBand(layout, Band::Kind::Detail);
    QVector<int> groupStart(levels, 0);
    const auto keyAt = [&](int level, int row) {
        const Band *header = findBand(layout, Band::Kind::GroupHeader, level);
        return header && header->key ? header->key(Context(rows, row, row, row)) : QString();
    };
    // The outermost level whose group changes at row (levels: none).
    const auto changedAt = [&](int row) {
        for (int level = 0; level < levels; ++level)
            if (row == 0 || row > last || keyAt(level, row) != keyAt(level, row - 1))
                return level;
        return levels;
    };
    const auto height = [&](Band::Kind kind, int from) {
        int h = 0;
        for (int level = from; level < levels; ++level)
            if (const Band *b = findBand(layout, kind, level))
                h += b->height;
        return h;
    };
    const auto closeGroups = [&](int from, int end) {
        for (int level = levels - 1; level >= from; --level) {
            if (const Band *footer = findBand(layout, Band::Kind::GroupFooter, level))
                put(*footer, Context(rows, end, groupStart[level], end), false);
            openFrom[level] = -1;
        }
    };
    const int detailHeight = detail ? detail->height : 0;
    // Each row's group change is worked out once: as the change after the
    // previous row, it is this row's.
    int changed = changedAt(0);
    for (int row = 0; row < rows.count; ++row) {
        if (row > 0)
            closeGroups(changed, row - 1);
        // The footers that follow this row's line, when it ends groups (and
        // the summary after the last line).
        const int closing = changedAt(row + 1);
        const Band *summary = row == last ? findBand(layout, Band::Kind::Summary) : nullptr;
        const int footers = height(Band::Kind::GroupFooter, closing) + (summary ? summary->height : 0);
        // New groups start on a page with room for their headers, their first
        // line and, when that line is also their last, their footers.
        if (changed < levels) {
            const int need = height(Band::Kind::GroupHeader, changed) + detailHeight + footers;
            bool keep = false;
            for (int level = changed; level < levels; ++level)
                if (const Band *header = findBand(layout, Band::Kind::GroupHeader, level); header && header->keepWithFooter)
                    keep = true;
            const int keepNeed = keep ? height(Band::Kind::GroupHeader, changed) + height(Band::Kind::GroupFooter, changed) : 0;
            if (y > 0 && y + qMax(need, keepNeed) > body && need <= body)
                newPage();
        }
        for (int level = changed; level < levels; ++level) {
            groupStart[level] = row;
            if (const Band *header = findBand(layout, Band::Kind::GroupHeader, level)) {
                put(*header, Context(rows, row, row, row), false);
                openFrom[level] = row;
            }
        }
        // A group's last line goes with its footers: a footer never opens a page.
        if (y > 0 && y + detailHeight + footers > body && changed == levels)
            newPage();
        if (detail)
            put(*detail, Context(rows, row, row, row), false);
        changed = closing;
    }
    if (rows.count > 0)
        closeGroups(0, last);
    if (const Band *summary = findBand(layout, Band::Kind::Summary))
        put(*summary, Context(rows, last, 0, last), false);
    finishPage();
    sink(current);
}

QVector<Page> paginate(const Layout &layout, const Rows &rows)
{
    QVector<Page> pages;
    paginate(layout, rows, [&pages](const Page &page) { pages.append(page); });
    return pages;
}

namespace {

// A report's fonts, by size and weight, made once.
QFont reportFont(double size, bool bold)
{
    static QHash<QPair<double, bool>, QFont> fonts;
    const QPair<double, bool> key(size, bold);
    auto font = fonts.find(key);
    if (font == fonts.end()) {
        QFont made(QStringLiteral("Arial"));
        made.setPointSizeF(size);
        made.setBold(bold);
        font = fonts.insert(key, made);
    }
    return *font;
}

// One line of text in a cell, placed as QPainter::drawText(rect, AlignVCenter
// | alignment | TextSingleLine) places it, from glyphs shaped once per text,
// font and resolution: a report prints the same names and figures thousands
// of times, and shaping them was most of the time its pages took.
void drawCellText(QPainter &painter, double size, bool bold, const QRect &rect, Qt::Alignment alignment,
                  const QString &text)
{
    // Engines that record texts as texts (a print preview's pictures) get
    // them as texts.
    const QPaintEngine *engine = painter.paintEngine();
    if (!engine || (engine->type() != QPaintEngine::Pdf && engine->type() != QPaintEngine::Raster)) {
        painter.setFont(reportFont(size, bold));
        painter.drawText(rect, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), text);
        return;
    }
    struct Key
    {
        double size;
        bool bold;
        int dpi;
        QString text;
        bool operator==(const Key &o) const
        {
            return size == o.size && bold == o.bold && dpi == o.dpi && text == o.text;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const noexcept
        {
            // FNV-1a: the texts are short, and a page asks for hundreds.
            size_t h = 1469598103934665603ULL ^ (size_t(k.size * 8) << 17) ^ (size_t(k.dpi) << 1) ^ size_t(k.bold);
            for (const QChar c : k.text) {
                h ^= c.unicode();
                h *= 1099511628211ULL;
            }
            return h;
        }
    };
    struct Shaped
    {
        QList<QGlyphRun> runs;
        qreal width = 0;
        qreal height = 0;
    };
    static std::unordered_map<Key, Shaped, KeyHash> cache;
    QPaintDevice *device = painter.device();
    Key key{size, bold, device ? device->logicalDpiY() : 0, text};
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 50000)
            cache.clear();
        const QFont font = reportFont(size, bold);
        QTextLayout layout(text, font, device);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        it = cache.emplace(std::move(key), Shaped{layout.glyphRuns(), line.naturalTextWidth(),
                                                  QFontMetricsF(font, device).height()}).first;
    }
    const Shaped &shaped = it->second;
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.left() + rect.width() - shaped.width;
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - shaped.width) / 2;
    const qreal y = rect.top() + (rect.height() - shaped.height) / 2;
    // Like drawText, a text wider than its cell is cut at the cell's edge.
    const bool clip = shaped.width > rect.width() || shaped.height > rect.height();
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (const QGlyphRun &run : shaped.runs)
        painter.drawGlyphRun(QPointF(x, y), run);
    if (clip)
        painter.restore();
}

} // namespace

void paintPage(QPainter &painter, const Page &page)
{
    painter.save();
    // Rules are gathered and drawn in one call until a filled rectangle
    // comes, which may cover them: a PDF gets one pen and a few paths of
    // lines instead of a state change per cell, and the page looks as if
    // each item were drawn in turn.
    painter.setPen(QPen(Qt::black, 1));
    QVector<QLine> lines;
    const auto drawLines = [&] {
        if (!lines.isEmpty())
            painter.drawLines(lines);
        lines.clear();
    };
    for (const Placed &p : page) {
        if (p.background.isValid()) {
            drawLines();
            painter.fillRect(p.rect, p.background);
        }
        // The outline drawRect(rect.adjusted(0, 0, -1, -1)) draws: the
        // rectangle's own edge pixels.
        const QRect &r = p.rect;
        if (p.box) {
            lines.append({r.topLeft(), r.topRight()});
            lines.append({r.topRight(), r.bottomRight()});
            lines.append({r.bottomRight(), r.bottomLeft()});
            lines.append({r.bottomLeft(), r.topLeft()});
        }
        if (p.sides) {
            lines.append({p.rect.topLeft(), p.rect.bottomLeft()});
            lines.append({p.rect.topRight(), p.rect.bottomRight()});
        }
        if (p.ruleBelow)
            lines.append({p.rect.bottomLeft(), p.rect.bottomRight()});
        if (p.ruleAbove)
            lines.append({p.rect.topLeft(), p.rect.topRight()});
        if (!p.text.isEmpty())
            drawCellText(painter, p.fontSize, p.bold, p.rect, p.alignment, p.text);
    }
    drawLines();
    painter.restore();
}

QPageLayout Layout::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(marginMm, marginMm, marginMm, marginMm),
                       QPageLayout::Millimeter);
}

namespace {

// A PDF writer painting pages as they come, at 96 per inch on A4.
class PdfPages
{
public:
    PdfPages(const Layout &layout, QIODevice *file) : m_pdf(file)
    {
        // 96 per inch: the layout's pixels are the device's.
        m_pdf.setResolution(96);
        m_pdf.setPageLayout(layout.pageLayout());
        m_pdf.setCreator(QStringLiteral("Смена"));
        m_open = m_painter.begin(&m_pdf);
    }
    bool isOpen() const { return m_open; }
    void add(const Page &page)
    {
        if (m_pages++ > 0)
            m_pdf.newPage();
        paintPage(m_painter, page);
    }
    bool finish() { return m_painter.end(); }

private:
    QPdfWriter m_pdf;
    QPainter m_painter;
    bool m_open = false;
    int m_pages = 0;
};

// The report into a PDF file, whole or not at all: paint adds the pages.
bool writePdfFile(const Layout &layout, const QString &path, QString *error,
                  const std::function<void(PdfPages &)> &paint)
{
    OutputFile file(path);
    if (file.open()) {
        PdfPages pdf(layout, file.device());
        if (pdf.isOpen())
            paint(pdf);
        if (!pdf.isOpen() || !pdf.finish())
            file.fail(0);
    }
    if (file.commit())
        return true;
    if (error)
        *error = file.error();
    return false;
}

} // namespace

bool writePdf(const Layout &layout, const QVector<Page> &pages, const QString &path, QString *error)
{
    return writePdfFile(layout, path, error, [&](PdfPages &pdf) {
        for (const Page &page : pages)
            pdf.add(page);
    });
}

int writePdf(const Layout &layout, const Rows &rows, const QString &path, QString *error)
{
    int pages = 0;
    const bool written = writePdfFile(layout, path, error, [&](PdfPages &pdf) {
        paginate(layout, rows, [&](const Page &page) {
            pdf.add(page);
            ++pages;
        });
    });
    return written ? pages : -1;
}

} // namespace report
