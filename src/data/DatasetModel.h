// Datasets shown in grids: the item model and the data source.
#pragma once

#include "data/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

// One grid column: the field it shows, its title, width and alignment.
struct GridColumn
{
    QString field;
    QString title;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Display text of a value, when the column has a format of its own.
    std::function<QString(const QVariant &)> display = {};
    // Widened, when the data loads, to its longest text: names nobody may
    // read cut.
    bool fitText = false;
};

// Table model over a dataset. Cell colours and fonts come from one style
// function here, so windows never paint cells themselves.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Answers ForegroundRole, BackgroundRole and FontRole for a visible row and
    // field; an invalid QVariant leaves the default.
    using CellStyle = std::function<QVariant(const Dataset &, int row, const QString &field, int role)>;

    explicit DatasetModel(QObject *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    // Without columns every field of the dataset is shown under its own name.
    void setColumns(const QVector<GridColumn> &columns);
    const QVector<GridColumn> &columns() const { return m_columns; }
    void setCellStyle(CellStyle style);
    // Answers ForegroundRole and BackgroundRole for a column title.
    using TitleStyle = std::function<QVariant(int column, const QString &field, int role)>;
    void setTitleStyle(TitleStyle style);
    // Cells and titles are styled anew (what the style depends on changed).
    void restyle();

    // Editing, for a dataset that is a Table: each edited cell is posted at
    // once. With an append row, a blank row at the end takes a new row; fill
    // sets the new row's other fields (its parent key) before it is posted.
    void setEditable(bool editable, bool appendRow = false, std::function<void(class Table &)> fill = {});
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString fieldAt(int column) const;

signals:
    // An edited value that does not fit its field; the row keeps its value.
    void valueRefused(const QString &message);

public:
    int columnOf(const QString &field) const;

private:
    void onRowChanged(int row);
    QPointer<Dataset> m_dataset;
    QVector<GridColumn> m_columns;
    CellStyle m_style;
    TitleStyle m_titleStyle;
    bool m_resetting = false;
    bool m_editable = false;
    bool m_appendRow = false;
    std::function<void(class Table &)> m_fill;
};

// The link between a dataset and the grids and labels that show it; changing
// its dataset rebinds everything bound to it.
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr) : QObject(parent) {}
    void setDataSet(Dataset *dataset)
    {
        if (m_dataset == dataset)
            return;
        m_dataset = dataset;
        emit dataSetChanged(dataset);
    }
    Dataset *dataSet() const { return m_dataset; }

signals:
    void dataSetChanged(Dataset *dataset);

private:
    QPointer<Dataset> m_dataset;
};
