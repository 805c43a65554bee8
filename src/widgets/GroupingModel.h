// Rows grouped by a column, with a group row and an "ИТОГО:" footer per group.
#pragma once

#include <QAbstractProxyModel>
#include <QVector>

#include <functional>

// A proxy over a table model: the source rows in their order, grouped by the
// value of one column (consecutive equal values form a group, or equal keys
// when a key is set). Each group
// opens with a row showing its name in the label column and closes with a
// footer row: "ИТОГО:" in the label column and, in the summed columns, the
// group's sums with two decimals. Group and footer rows are bold; the grid
// shows them as the model says, it paints nothing itself.
class GroupingModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit GroupingModel(QObject *parent = nullptr);

    // groupColumn: the column whose value forms the groups; labelColumn: where
    // a group's name and "ИТОГО:" stand; summed: the columns a footer sums.
    void setGrouping(int groupColumn, int labelColumn, const QVector<int> &summed);
    // What makes rows one group, when it is not the group column's value
    // (groups that share a name but not their id stay apart); the group row
    // still shows the group column. Takes a source row.
    using GroupKey = std::function<QVariant(int sourceRow)>;
    void setGroupKey(GroupKey key);
    // A summed column whose footer is worked out from another summed
    // column's footer (an amount without a coefficient from the amount with
    // it), not by adding its own rounded rows.
    void setDerivedFooter(int column, int fromColumn, std::function<double(double)> derive);

    enum class RowKind { Group, Data, Footer };
    RowKind rowKind(int row) const;

    void setSourceModel(QAbstractItemModel *source) override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;

private:
    struct Row
    {
        RowKind kind;
        int sourceRow;  // the data row; for group and footer rows the group's first row
        int groupEnd;   // for footers: the group's last source row
        QVector<double> sums; // for footers: the summed columns' sums, in their order
    };
    void rebuild();
    void rebuildKeepingShape();
    QVector<double> sumsOf(int first, int last) const;
    QVariant keyOf(int sourceRow) const;

    QVector<Row> m_rows;
    QVector<int> m_proxyRowOfSource;
    int m_groupColumn = 0;
    int m_labelColumn = 0;
    QVector<int> m_summed;
    GroupKey m_key;
    struct Derived
    {
        int column;
        int fromColumn;
        std::function<double(double)> derive;
    };
    QVector<Derived> m_derived;
};
