// The grouped grid of the timesheets by nomenclature group.
#include "GroupedGrid.h"

#include "data/Dataset.h"
#include "widgets/GroupingModel.h"

#include <QHeaderView>

// The view shows only the grouping proxy; the dataset model is its source, and both are owned by
// the grid.
GroupedGrid::GroupedGrid(QWidget *parent)
    : QTableView(parent), m_source(new DatasetModel(this)), m_grouping(new GroupingModel(this))
{
    // The proxy gets its source before the view gets the proxy, so the view's first look is
    // already grouped.
    m_grouping->setSourceModel(m_source);
    setModel(m_grouping);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(12);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void GroupedGrid::setDataset(Dataset *dataset) { m_source->setDataset(dataset); }

Dataset *GroupedGrid::dataset() const { return m_source->dataset(); }

void GroupedGrid::setDerivedFooter(const QString &field, const QString &fromField, std::function<double(double)> derive)
{
    // Both fields become source columns; the derived footer takes effect only when both are among
    // the summed fields, since footers look them up there.
    m_grouping->setDerivedFooter(m_source->columnOf(field), m_source->columnOf(fromField), std::move(derive));
}

void GroupedGrid::setGridColumns(const QVector<GridColumn> &columns, const QString &groupField,
                                 const QString &labelField, const QStringList &summedFields, const QString &keyField)
{
    m_source->setColumns(columns);
    QVector<int> summed;
    for (const QString &field : summedFields)
        summed.append(m_source->columnOf(field));
    m_grouping->setGrouping(m_source->columnOf(groupField), m_source->columnOf(labelField), summed);
    if (!keyField.isEmpty())
        m_grouping->setGroupKey([this, keyField](int row) {
            const Dataset *data = dataset();
            return data ? data->valueAt(row, data->fieldIndex(keyField)) : QVariant();
        });
    // Widths and hiding come after setColumns, once the columns exist; only the column of
    // groupField is hidden.
    for (int c = 0; c < columns.size(); ++c) {
        setColumnWidth(c, columns.at(c).width);
        setColumnHidden(c, columns.at(c).field == groupField);
    }
}

void GroupedGrid::setCellStyle(DatasetModel::CellStyle style) { m_source->setCellStyle(std::move(style)); }

void GroupedGrid::setTitleStyle(DatasetModel::TitleStyle style) { m_source->setTitleStyle(std::move(style)); }
