// Rows grouped by a column, with a group row and an "ИТОГО:" footer per group.
#include "GroupingModel.h"

#include "data/Dataset.h"

#include <QColor>
#include <QFont>

#include <algorithm>

GroupingModel::GroupingModel(QObject *parent) : QAbstractProxyModel(parent) {}

// Each setter regroups at once inside a model reset, so views never see rows built for the old
// settings.
void GroupingModel::setGrouping(int groupColumn, int labelColumn, const QVector<int> &summed)
{
    beginResetModel();
    m_groupColumn = groupColumn;
    m_labelColumn = labelColumn;
    m_summed = summed;
    rebuild();
    endResetModel();
}

void GroupingModel::setDerivedFooter(int column, int fromColumn, std::function<double(double)> derive)
{
    beginResetModel();
    // Derived footers pile up: a second call for the same column adds another entry, applied after
    // the first, so the last one wins.
    m_derived.append({column, fromColumn, std::move(derive)});
    rebuild();
    endResetModel();
}

void GroupingModel::setGroupKey(GroupKey key)
{
    beginResetModel();
    m_key = std::move(key);
    rebuild();
    endResetModel();
}

QVariant GroupingModel::keyOf(int sourceRow) const
{
    // With no key set, the group column's edit value tells groups apart.
    return m_key ? m_key(sourceRow) : sourceModel()->index(sourceRow, m_groupColumn).data(Qt::EditRole);
}

void GroupingModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Any change of the rows regroups them; a change of values keeps the
        // shape unless it moves a row to another group.
        const auto begin = [this] { beginResetModel(); };
        const auto end = [this] {
            rebuild();
            endResetModel();
        };
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(source, &QAbstractItemModel::modelReset, this, end);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        connect(source, &QAbstractItemModel::layoutChanged, this, end);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(source, &QAbstractItemModel::rowsInserted, this, end);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(source, &QAbstractItemModel::rowsRemoved, this, end);
        // A change of values may move a row to another group, so it regroups too, but without a
        // reset when the shape stays.
        connect(source, &QAbstractItemModel::dataChanged, this, [this] { rebuildKeepingShape(); });
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    // Grouping the new source happens inside the reset opened above; with no source, rebuild
    // leaves the model empty.
    rebuild();
    endResetModel();
}

void GroupingModel::rebuildKeepingShape()
{
    const QVector<Row> before = m_rows;
    rebuild();
    // The shape is each row's kind and source rows; sums may differ without changing it.
    const bool sameShape = before.size() == m_rows.size()
                           && std::equal(before.cbegin(), before.cend(), m_rows.cbegin(), [](const Row &a, const Row &b) {
                                  return a.kind == b.kind && a.sourceRow == b.sourceRow && a.groupEnd == b.groupEnd;
                              });
    if (!sameShape) {
        // Views learn of the new shape through a reset.
        const QVector<Row> now = m_rows;
        // The old rows are put back while beginResetModel runs, so whatever reads the model then
        // still sees rows matching what views show; the new ones come in before endResetModel.
        m_rows = before;
        beginResetModel();
        m_rows = now;
        endResetModel();
        return;
    }
    // With the same shape, one dataChanged covers every cell, footers included, since their sums
    // may have changed.
    if (!m_rows.isEmpty() && columnCount() > 0)
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1));
}

void GroupingModel::rebuild()
{
    m_rows.clear();
    m_proxyRowOfSource.clear();
    QAbstractItemModel *source = sourceModel();
    if (!source)
        return;
    const int count = source->rowCount();
    m_proxyRowOfSource.resize(count);
    int first = 0;
    // A group starts at the first row and wherever the key differs from the previous row's, so
    // equal keys that are not adjacent form separate groups. Keys A, A, B give Group, Data 0, Data
    // 1, Footer 0–1, Group, Data 2, Footer 2–2: seven rows, with m_proxyRowOfSource = [1, 2, 5].
    for (int r = 0; r < count; ++r) {
        if (r == 0 || keyOf(r) != keyOf(r - 1)) {
            if (r > 0)
                m_rows.append({RowKind::Footer, first, r - 1, sumsOf(first, r - 1)});
            first = r;
            m_rows.append({RowKind::Group, r, r, {}});
        }
        // The data row's proxy position is the row count before it is appended.
        m_proxyRowOfSource[r] = int(m_rows.size());
        m_rows.append({RowKind::Data, r, r, {}});
    }
    // The last group's footer is closed here; an empty source gets no rows at all.
    if (count > 0)
        m_rows.append({RowKind::Footer, first, count - 1, sumsOf(first, count - 1)});
}

GroupingModel::RowKind GroupingModel::rowKind(int row) const
{
    // Rows out of range read as data rows.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).kind : RowKind::Data;
}

QModelIndex GroupingModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex GroupingModel::parent(const QModelIndex &) const { return {}; }

bool GroupingModel::hasChildren(const QModelIndex &parent) const { return !parent.isValid() && rowCount() > 0; }

int GroupingModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int GroupingModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex GroupingModel::mapToSource(const QModelIndex &proxyIndex) const
{
    // Group and footer rows have no source cell, so they map to an invalid index.
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(proxyIndex.row());
    if (row.kind != RowKind::Data)
        return {};
    return sourceModel()->index(row.sourceRow, proxyIndex.column());
}

QModelIndex GroupingModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= m_proxyRowOfSource.size())
        return {};
    return index(m_proxyRowOfSource.at(sourceIndex.row()), sourceIndex.column());
}

// Summed once when the rows are grouped, not at every paint of a footer.
QVector<double> GroupingModel::sumsOf(int first, int last) const
{
    QVector<double> sums(m_summed.size(), 0.0);
    for (int i = 0; i < m_summed.size(); ++i)
        for (int r = first; r <= last; ++r) {
            // Each cell's edit text is read with a decimal comma taken as a point, so "12,5" adds
            // 12.5; text that is no number adds 0.
            QString text = sourceModel()->index(r, m_summed.at(i)).data(Qt::EditRole).toString();
            sums[i] += text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        }
    for (const Derived &d : m_derived) {
        const int at = m_summed.indexOf(d.column);
        const int from = m_summed.indexOf(d.fromColumn);
        // A derived footer replaces the plain sum only when both its columns are summed, and it is
        // worked out from the other column's full sum.
        if (at >= 0 && from >= 0)
            sums[at] = d.derive(sums.at(from));
    }
    return sums;
}

QVariant GroupingModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (row.kind == RowKind::Data)
        return QAbstractProxyModel::data(index, role);
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::BackgroundRole && row.kind == RowKind::Group)
        return QColor(0xE0, 0xE0, 0xE0);
    if (role != Qt::DisplayRole)
        return {};
    // The label column comes before the sums: group rows show the group column's text, trimmed,
    // and footers show "ИТОГО:".
    if (index.column() == m_labelColumn)
        return row.kind == RowKind::Group
                   ? sourceModel()->index(row.sourceRow, m_groupColumn).data(Qt::DisplayRole).toString().trimmed()
                   : QStringLiteral("ИТОГО:");
    const int summed = m_summed.indexOf(index.column());
    if (row.kind == RowKind::Footer && summed >= 0)
        return Dataset::displayLocale().toString(row.sums.at(summed), 'f', 2);
    return {};
}

QVariant GroupingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The columns are the source's own; rows have no header.
    if (orientation == Qt::Horizontal && sourceModel())
        return sourceModel()->headerData(section, orientation, role);
    return {};
}

Qt::ItemFlags GroupingModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every row, group and footer included, can be selected but none edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
