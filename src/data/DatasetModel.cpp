// Datasets shown in grids: the item model and the data source.
#include "DatasetModel.h"

#include "Dataset.h"
#include "Numbers.h"
#include "Table.h"

#include <QLocale>
#include <cmath>

#include <QFont>
#include <QSize>

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

// Each aboutToReset/reset pair from the dataset becomes one model reset; m_resetting keeps a
// second aboutToReset from nesting a begin, and makes rowCount report 0 until reset ends it. The
// dataset's destruction is answered with a plain reset so views drop their rows.
void DatasetModel::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    beginResetModel();
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (m_dataset) {
        connect(m_dataset, &Dataset::aboutToReset, this, [this] {
            if (!m_resetting) {
                m_resetting = true;
                beginResetModel();
            }
        });
        connect(m_dataset, &Dataset::reset, this, [this] {
            if (m_resetting) {
                m_resetting = false;
                endResetModel();
            }
        });
        connect(m_dataset, &Dataset::rowChanged, this, &DatasetModel::onRowChanged);
        connect(m_dataset, &QObject::destroyed, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    endResetModel();
}

// A reset, since the column count and the field behind each column change.
void DatasetModel::setColumns(const QVector<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// Style only changes looks, so every cell is reported changed instead of a reset.
void DatasetModel::setCellStyle(CellStyle style)
{
    m_style = std::move(style);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// When appending is on and the dataset is open, one extra row at the end stands for the new
// record; its cells read as invalid and show empty.
int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || m_resetting)
        return 0;
    const bool appending = m_appendRow && m_dataset->isActive();
    return m_dataset->recordCount() + (appending ? 1 : 0);
}

// A reset, since the extra append row appears or vanishes with appendRow.
void DatasetModel::setEditable(bool editable, bool appendRow, std::function<void(Table &)> fill)
{
    beginResetModel();
    m_editable = editable;
    m_appendRow = appendRow;
    m_fill = std::move(fill);
    endResetModel();
}

// Every valid cell becomes editable when editing is on; setData still refuses anything but a
// Table.
Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

// Empty text stores a null of the field's type. Numbers take a comma or a point: "12,5" stores
// 12.5 in a Double field, but a whole-number field refuses it through valueRefused and accepts
// "12,0" as 12. An edit of the extra row inserts and lets m_fill fill the other fields; any other
// row moves the table's current row there first.
bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    auto *table = qobject_cast<Table *>(m_dataset.data());
    if (!m_editable || role != Qt::EditRole || !table || !index.isValid())
        return false;
    const QString field = fieldAt(index.column());
    const int typeId = table->fieldType(table->fieldIndex(field)).id();
    QVariant stored = value;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        stored = QVariant(table->fieldType(table->fieldIndex(field)));
    } else if (typeId == QMetaType::Double || typeId == QMetaType::Float || typeId == QMetaType::Int
               || typeId == QMetaType::LongLong || typeId == QMetaType::Short) {
        bool ok = false;
        QString number = text;
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        const double d = QLocale::c().toDouble(number, &ok);
        const bool whole = typeId != QMetaType::Double && typeId != QMetaType::Float;
        if (!ok || (whole && d != std::floor(d))) {
            emit valueRefused(numbers::notANumber(text, whole));
            return false;
        }
        // The qint64 conversion loses nothing here, since fractional values were refused above.
        stored = whole ? QVariant(qint64(d)) : QVariant(d);
    }
    // Called from the grid's editor: a refusal is reported, never thrown
    // through the toolkit.
    try {
        if (index.row() >= table->recordCount()) {
            table->insert();
            if (m_fill)
                m_fill(*table);
        } else {
            table->setCurrentRow(index.row());
            table->edit();
        }
        table->setValue(field, stored);
        table->post();
    } catch (const std::exception &e) {
        // cancel drops the half-made insert or edit before the refusal is reported.
        table->cancel();
        emit valueRefused(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Configured columns, when there are any, replace the dataset's full field list.
int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_columns.isEmpty())
        return m_columns.size();
    return m_dataset ? m_dataset->fieldNames().size() : 0;
}

QString DatasetModel::fieldAt(int column) const
{
    if (!m_columns.isEmpty())
        return m_columns.value(column).field;
    return m_dataset ? m_dataset->fieldNames().value(column) : QString();
}

// Matches field names without regard to case; -1 when no column shows the field.
int DatasetModel::columnOf(const QString &field) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (fieldAt(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// A column's display function sees only non-null, valid values; tooltips show the same text as the
// cell, and the edit role hands the editor the raw value.
QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QString field = fieldAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const QVariant value = m_dataset->valueAt(index.row(), m_dataset->fieldIndex(field));
        if (!m_columns.isEmpty() && m_columns.at(index.column()).display && !value.isNull() && value.isValid())
            return m_columns.at(index.column()).display(value);
        return Dataset::displayText(value);
    }
    case Qt::EditRole:
        return m_dataset->valueAt(index.row(), m_dataset->fieldIndex(field));
    case Qt::TextAlignmentRole:
        if (!m_columns.isEmpty())
            return QVariant::fromValue(m_columns.at(index.column()).alignment);
        return {};
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::FontRole:
        // The style callback gets the dataset, the visible row, the field and the role.
        return m_style ? m_style(*m_dataset, index.row(), field, role) : QVariant();
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return {}; // the row header is only the current-row indicator

    if (section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (!m_columns.isEmpty() && !m_columns.at(section).title.isEmpty())
            return m_columns.at(section).title;
        return fieldAt(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
        return m_titleStyle ? m_titleStyle(section, fieldAt(section), role) : QVariant();
    case Qt::SizeHintRole:
        if (!m_columns.isEmpty())
            return QSize(m_columns.at(section).width, 20);
        return {};
    default:
        return {};
    }
}

// The row from rowChanged is taken as a model row and repainted across every column when in range.
void DatasetModel::onRowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DatasetModel::setTitleStyle(TitleStyle style)
{
    m_titleStyle = std::move(style);
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Repaints headers and every cell for colour and font only, for when the style callbacks would now
// answer differently.
void DatasetModel::restyle()
{
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::ForegroundRole, Qt::BackgroundRole, Qt::FontRole});
}
