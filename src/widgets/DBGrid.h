// The read-only data grid over a data source.
#pragma once

#include "data/DatasetModel.h"

#include <QPointer>
#include <QTableView>

class Dataset;
class Table;

// A read-only grid over a data source: whole-row selection that follows the
// dataset's current row both ways, columns with titles, widths and alignment,
// cell colours and fonts from the model's style function.
class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    Dataset *dataset() const { return m_model->dataset(); }

    // Hidden columns stay in the model (windows show them again later).
    void setGridColumns(const QVector<GridColumn> &columns, const QVector<bool> &visible = {});
    // Shows or hides a column for good (it stays so when the data reloads).
    void setColumnVisible(int column, bool visible);
    // Gives a column its width for good (it stays so when the data reloads).
    void setGridColumnWidth(int column, int width);
    // An editable grid posts each edited cell (see DatasetModel::setEditable).
    void setEditable(bool editable, bool appendRow = false, std::function<void(Table &)> fill = {});
    void setCellStyle(DatasetModel::CellStyle style) { m_model->setCellStyle(std::move(style)); }
    void setTitleStyle(DatasetModel::TitleStyle style) { m_model->setTitleStyle(std::move(style)); }
    DatasetModel *datasetModel() const { return m_model; }

private:
    void bindDataset(Dataset *dataset);
    void followDataset(int row);
    void applyWidths();

    DatasetModel *m_model;
    QPointer<DataSource> m_source;
    QVector<bool> m_visible;
    QVector<int> m_widths; // set by the window; 0: the column's own
    bool m_syncing = false;
};
