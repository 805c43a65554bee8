// The read-only data grid over a data source.
#include "DBGrid.h"

#include "data/Dataset.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Keeps a cell's own text colour on selected rows too, so marks such as the
// approval column stay readable whatever row is selected.
class CellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option first. When the model supplies a text colour, it then
    // replaces both the normal and the selected text brush. Cells without their own colour keep
    // the standard highlight text.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.isValid()) {
            const QBrush brush = foreground.value<QBrush>();
            option->palette.setBrush(QPalette::HighlightedText, brush);
            option->palette.setBrush(QPalette::Text, brush);
        }
    }
};

} // namespace

// The grid creates the model and owns it as its child. Selection is one whole row at a time, and
// nothing is edited unless setEditable turns editing on.
DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DatasetModel(this))
{
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Columns take the widths they are given, narrow day columns included.
    horizontalHeader()->setMinimumSectionSize(12);

    // Moving the selection moves the dataset's current row. The dataset then signals
    // currentChanged, and m_syncing makes followDataset ignore that echo. An invalid index, such
    // as after clearSelection, changes nothing.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_syncing || !current.isValid() || !dataset())
                    return;
                m_syncing = true;
                dataset()->setCurrentRow(current.row());
                m_syncing = false;
            });
    // A reset loses the column widths and the selection. Widths, including fitText columns that
    // depend on the new rows, are reapplied, and the dataset's current row is selected again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        if (dataset())
            followDataset(dataset()->currentRow());
    });
}

void DBGrid::setEditable(bool editable, bool appendRow, std::function<void(Table &)> fill)
{
    m_model->setEditable(editable, appendRow, std::move(fill));
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
    // When editable, the grid selects single cells so that one cell can be edited. Otherwise it
    // selects whole rows.
    setSelectionBehavior(editable ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
}

// The old source's connections to this grid are dropped first. A null source unbinds the model.
// m_source is a QPointer, so it reads as null once the source is deleted.
void DBGrid::setDataSource(DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &DataSource::dataSetChanged, this, &DBGrid::bindDataset);
    bindDataset(m_source ? m_source->dataSet() : nullptr);
}

// The old dataset is disconnected before the switch, so it can no longer move this grid's
// selection.
void DBGrid::bindDataset(Dataset *dataset)
{
    if (m_model->dataset())
        disconnect(m_model->dataset(), &Dataset::currentChanged, this, &DBGrid::followDataset);
    m_model->setDataset(dataset);
    if (dataset) {
        connect(dataset, &Dataset::currentChanged, this, &DBGrid::followDataset);
        followDataset(dataset->currentRow());
    }
}

// A row outside the model, such as -1 or any row of an empty dataset, only clears the selection.
// m_syncing stops the resulting currentRowChanged from writing back to the dataset.
void DBGrid::followDataset(int row)
{
    if (m_syncing)
        return;
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex index = m_model->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
}

// Widths go back to the columns' own values. An empty visible vector shows every column, because
// applyWidths hides only columns the vector covers.
void DBGrid::setGridColumns(const QVector<GridColumn> &columns, const QVector<bool> &visible)
{
    m_visible = visible;
    m_widths.clear();
    m_model->setColumns(columns);
    applyWidths();
}

// The vector grows to at least the column count, and new entries default to visible. With 5
// columns and nothing set, hiding column 2 gives five entries with only [2] false.
void DBGrid::setColumnVisible(int column, bool visible)
{
    if (m_visible.size() <= column)
        m_visible.resize(qMax(column + 1, int(m_model->columns().size())), true);
    m_visible[column] = visible;
    setColumnHidden(column, !visible);
}

// New entries are 0, which applyWidths reads as the column's own width.
void DBGrid::setGridColumnWidth(int column, int width)
{
    if (m_widths.size() <= column)
        m_widths.resize(qMax(column + 1, int(m_model->columns().size())), 0);
    m_widths[column] = width;
    setColumnWidth(column, width);
}

void DBGrid::applyWidths()
{
    const auto &columns = m_model->columns();
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int c = 0; c < columns.size(); ++c) {
        // A title is never cut: a column is at least as wide as its title
        // (day numbers excepted, their narrow columns are the point).
        const QString &title = columns.at(c).title;
        // Titles of one or two characters, which are the day numbers "1" to "31", need no width,
        // so their 20-pixel columns stay narrow. Longer titles need their bold text width plus 12.
        int need = title.size() > 2 ? metrics.horizontalAdvance(title) + 12 : 0;
        // fitText columns measure every row's text in the plain font. That scan runs on each
        // reset, so its cost grows with the row count.
        if (columns.at(c).fitText) {
            const QFontMetrics plain(font());
            for (int row = 0; row < m_model->rowCount(); ++row)
                need = qMax(need, plain.horizontalAdvance(m_model->index(row, c).data().toString()) + 12);
        }
        // A width set with setGridColumnWidth wins when it is above 0, but a column is never
        // narrower than need.
        const int width = c < m_widths.size() && m_widths.at(c) > 0 ? m_widths.at(c) : columns.at(c).width;
        setColumnWidth(c, qMax(width, need));
        setColumnHidden(c, c < m_visible.size() && !m_visible.at(c));
    }
}
