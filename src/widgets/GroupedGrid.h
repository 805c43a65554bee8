// The grouped grid of the timesheets by nomenclature group.
#pragma once

#include "data/DatasetModel.h"

#include <functional>
#include <QTableView>

class Dataset;
class GroupingModel;

// A read-only grid over a dataset whose rows are grouped by one field: a
// group row with the group's name, the group's rows, and an "ИТОГО:" footer
// with the sums of the chosen fields. The grouping field's column is hidden.
class GroupedGrid : public QTableView
{
    Q_OBJECT

public:
    explicit GroupedGrid(QWidget *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const;
    // keyField, when given, is the dataset field that tells groups apart
    // (an id), so groups sharing a name are not merged.
    void setGridColumns(const QVector<GridColumn> &columns, const QString &groupField, const QString &labelField,
                        const QStringList &summedFields, const QString &keyField = {});
    // The footer of field is derive(the footer of fromField); both summed.
    void setDerivedFooter(const QString &field, const QString &fromField, std::function<double(double)> derive);
    void setCellStyle(DatasetModel::CellStyle style);
    void setTitleStyle(DatasetModel::TitleStyle style);
    DatasetModel *datasetModel() const { return m_source; }
    GroupingModel *groupingModel() const { return m_grouping; }

private:
    DatasetModel *m_source;
    GroupingModel *m_grouping;
};
