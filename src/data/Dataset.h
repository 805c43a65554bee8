// Queries fetched whole into the client, walked, filtered and located there.
#pragma once

#include "ColumnValues.h"
#include "RowFilter.h"
#include "Statement.h"

#include <QHash>
#include <QLocale>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Connection;
namespace bulk_read {
struct Rows;
}

// A query whose rows are fetched whole into the client when it opens. Windows
// walk it, read fields by name, filter and locate on the client, and show it
// through DatasetModel. Field and parameter names compare without regard to
// case. A statement the server refuses throws DbError.
class Dataset : public QObject
{
    Q_OBJECT

public:
    explicit Dataset(Connection *connection, QObject *parent = nullptr);
    ~Dataset() override;

    Connection *connection() const { return m_connection; }

    // Statement text, kept as lines joined by line breaks.
    QStringList sqlLines() const { return m_lines; }
    QString sql() const { return m_lines.join(QLatin1Char('\n')); }
    void clearSql() { m_lines.clear(); }
    void addSql(const QString &line) { m_lines.append(line); }
    void setSql(const QString &text) { m_lines = QStringList{text}; }
    void setSqlLines(const QStringList &lines) { m_lines = lines; }

    ParamList &params() { return m_params; }
    void declareParam(const QString &name, ParamList::Type type) { m_params.declare(name, type); }
    void setParam(const QString &name, const QVariant &value) { m_params.set(name, value); }
    QVariant param(const QString &name) const { return m_params.value(name); }

    // Opening runs the statement, fetches every row and stands on the first;
    // opening an open dataset or closing a closed one does nothing.
    void open();
    void close();
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Reruns the statement and stands again on the row of the same key when
    // it is still there, else on the same row number.
    virtual void refresh();

    // Rows as the filter leaves them.
    int recordCount() const { return m_visible.size(); }
    bool isEmpty() const { return m_visible.isEmpty(); }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    // 1-based number of the current row; 0 when there are no rows.
    int recNo() const { return m_visible.isEmpty() ? 0 : m_current + 1; }
    void setRecNo(int number);
    int currentRow() const { return m_visible.isEmpty() ? -1 : m_current; }
    void setCurrentRow(int row);

    QStringList fieldNames() const { return m_fieldNames; }
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    QMetaType fieldType(int field) const { return m_fieldTypes.value(field); }

    // Current row. Null gives empty text, 0 and 0.0. An unknown field throws.
    QVariant value(const QString &field) const;
    bool isNull(const QString &field) const;
    QString asString(const QString &field) const;
    qint64 asInt(const QString &field) const;
    double asFloat(const QString &field) const;

    // Any visible row, for models.
    QVariant valueAt(int row, int field) const;
    static QString displayText(const QVariant &value);
    // The client's display locale: Russian, decimal comma, no grouping.
    static QLocale displayLocale();

    // Filter on the fetched rows, no new statement.
    void setFilter(const QString &text);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // Stands on the first visible row whose field equals value; false when none.
    bool locate(const QString &field, const QVariant &value);

    // Numeric fields fetched as their exact decimal texts with the display's
    // decimal comma ("1234,50"), never as doubles: for money.
    void setExactDecimals(bool exact) { m_exactDecimals = exact; }

    // Key field used to keep the place across refreshes and by table edits.
    void setKeyField(const QString &name) { m_keyField = name; }
    QString keyField() const { return m_keyField; }

    // How rows are read: in blocks through the driver's handle, or through a
    // Qt query value by value (what the bulk reader is checked against). A
    // statement with a parameter the bulk reader does not bind goes through
    // a query either way.
    enum class ReadPath { Bulk, Query };
    static void setReadPath(ReadPath path);
    // A result of many thousand rows (a report's month) is read through a
    // cursor a block at a time, so the driver never holds all of it at once.
    void setManyRows(bool many) { m_manyRows = many; }
    // Whether the last fetch read its rows in blocks.
    bool readInBlocks() const { return m_readInBlocks; }

signals:
    void aboutToReset();
    // Rows were fetched, discarded, refreshed or filtered.
    void reset();
    void rowChanged(int row);
    void currentChanged(int row);

protected:
    virtual QString statementText() const { return sql(); }
    void fetch();
    bool readInBulk(const QString &text, statement::Decimals decimals, bulk_read::Rows *rows);
    void compareWithQuery(const QString &text, statement::Decimals decimals, const bulk_read::Rows &bulk);
    void applyFilter();
    void setRowValues(int sourceRow, const QVector<QVariant> &values);
    int appendRow(const QVector<QVariant> &values);
    void removeSourceRow(int sourceRow);
    int sourceRow(int visibleRow) const { return m_visible.value(visibleRow, -1); }
    int visibleRowOf(int sourceRow) const { return m_visible.indexOf(sourceRow); }
    void adoptFields(const QStringList &names, const QVector<QMetaType> &types);
    QVector<QVariant> rowValues(int sourceRow) const;
    void moveTo(int row);
    void requireField(int index, const QString &name) const;
    // Called before the rows are discarded or fetched anew.
    virtual void discardEdits() {}
    // Values of the row being edited or inserted, read in place of the current row.
    virtual const QVector<QVariant> *editBuffer() const { return nullptr; }

private:
    Connection *m_connection;
    QStringList m_lines;
    ParamList m_params;
    bool m_active = false;
    QStringList m_fieldNames;
    QVector<QMetaType> m_fieldTypes;
    QHash<QString, int> m_fieldIndex; // lower-case name -> column
    QVector<ColumnValues> m_columns;
    int m_rowCount = 0;
    QVector<int> m_visible;
    int m_current = 0;
    bool m_eof = true;
    bool m_bof = true;
    QString m_filterText;
    bool m_filtered = false;
    RowFilter m_filter;
    QString m_keyField = QStringLiteral("id");
    bool m_exactDecimals = false;
    bool m_readInBlocks = false;
    bool m_manyRows = false;
};
