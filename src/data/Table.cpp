// A dataset over one table, edited row by row with bound values.
#include "Table.h"

#include "Connection.h"
#include "DbError.h"

#include <QSqlQuery>
#include <QSqlRecord>

Table::Table(Connection *connection, QObject *parent) : Dataset(connection, parent) {}

// A table's own statement, when one is set, replaces the generated select entirely, so the
// order-by text is then ignored. The table name and the order-by text go in as written, unlike
// column names, which pass through identifier.
QString Table::statementText() const
{
    // A table may read its rows through a statement of its own.
    if (!sql().isEmpty())
        return sql();
    QString text = QStringLiteral("select * from ") + m_tableName;
    if (!m_orderBy.isEmpty())
        text += QStringLiteral(" order by ") + m_orderBy;
    return text;
}

// Every editing entry point except setValue and post calls this first, so a closed dataset fails
// with the table's name in the message.
void Table::requireOpen()
{
    if (!isActive())
        throw DbError(QStringLiteral("%1: набор данных закрыт").arg(m_tableName));
}

// Embedded double quotes are doubled and the whole name is wrapped, so a column named a"b becomes
// "a""b".
QString Table::identifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Any edit already under way is discarded first. The buffer is a copy of the current row, and all
// modified flags start false, so post later sends only the fields set after this call.
void Table::edit()
{
    requireOpen();
    cancel();
    if (isEmpty()) {
        insert();
        return;
    }
    m_buffer = rowValues(sourceRow(currentRow()));
    m_modified = QVector<bool>(m_buffer.size(), false);
    m_state = State::Edit;
}

// Each buffer slot is a null value built from its field's type, so unset fields keep their type
// when they are read back before the post.
void Table::insert()
{
    requireOpen();
    if (m_state != State::Browse)
        cancel();
    m_buffer.clear();
    for (int i = 0; i < fieldNames().size(); ++i)
        m_buffer.append(QVariant(fieldType(i)));
    m_modified = QVector<bool>(m_buffer.size(), false);
    m_state = State::Insert;
}

// From Browse this starts an edit, or an insert when the table has no rows. The field is checked
// before the buffer is touched, and only marked fields are written by post.
void Table::setValue(const QString &field, const QVariant &value)
{
    if (m_state == State::Browse)
        edit();
    const int i = fieldIndex(field);
    requireField(i, field);
    m_buffer[i] = value;
    m_modified[i] = true;
}

void Table::cancel()
{
    m_state = State::Browse;
    m_buffer.clear();
    m_modified.clear();
}

// Markers are numbered over modified fields only. For fields a, b, c with b and c set, this gives
// "b"=:p0, "c"=:p1. A null value is replaced by a null of the field's type, so the bound parameter
// keeps that type.
void Table::post()
{
    if (m_state == State::Browse)
        return;
    const QStringList names = fieldNames();
    ParamList params;
    QStringList assignments;
    QStringList columns;
    QStringList markers;
    int n = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (!m_modified.at(i))
            continue;
        const QString marker = QStringLiteral(":p%1").arg(n++);
        QVariant v = m_buffer.at(i);
        if (v.isNull())
            v = QVariant(fieldType(i));
        params.set(marker.mid(1), v);
        assignments.append(identifier(names.at(i)) + QLatin1Char('=') + marker);
        columns.append(identifier(names.at(i)));
        markers.append(marker);
    }

    QString text;
    const int keyIndex = fieldIndex(keyField());
    if (m_state == State::Edit) {
        requireField(keyIndex, keyField());
        // An edit that changed nothing sends no statement and simply ends.
        if (assignments.isEmpty()) {
            cancel();
            return;
        }
        // The key comes from the stored row, not from the buffer, so an edit of the key field
        // itself still finds the original row.
        params.set(QStringLiteral("key"), rowValues(sourceRow(currentRow())).at(keyIndex));
        text = QStringLiteral("update %1 set %2 where %3=:key returning *")
                   .arg(m_tableName, assignments.join(QStringLiteral(", ")), identifier(keyField()));
    } else if (columns.isEmpty()) {
        // An insert with no field set lets the server fill every column from its defaults.
        text = QStringLiteral("insert into %1 default values returning *").arg(m_tableName);
    } else {
        text = QStringLiteral("insert into %1 (%2) values (%3) returning *")
                   .arg(m_tableName, columns.join(QStringLiteral(", ")), markers.join(QStringLiteral(", ")));
    }

    QSqlQuery query;
    try {
        query = statement::run(*connection(), text, &params);
    } catch (...) {
        // A refused row is dropped, so the dataset is usable for the next try.
        cancel();
        throw;
    }
    // Fields that the returned row names take the server's values, including generated keys, with
    // null turned into a typed null. Any other field keeps the value from the buffer.
    QVector<QVariant> written = m_buffer;
    if (query.next()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < names.size(); ++i) {
            const int c = record.indexOf(names.at(i));
            if (c >= 0)
                written[i] = query.isNull(c) ? QVariant(fieldType(i)) : query.value(c);
        }
    }

    // The state is saved because cancel resets it. Cancel runs before the signals so that views
    // redrawing on them see no edit buffer.
    const State was = m_state;
    cancel();
    if (was == State::Edit) {
        const int row = currentRow();
        setRowValues(sourceRow(row), written);
        emit rowChanged(row);
    } else {
        emit aboutToReset();
        const int row = appendRow(written);
        emit reset();
        setCurrentRow(row);
    }
}

// The row is deleted on the server first; if that throws, the fetched rows are left untouched.
// Afterwards the current row is clamped: removing row 2 of 3 leaves row 1 current, and removing
// the only row gives -1.
void Table::remove()
{
    requireOpen();
    cancel();
    if (isEmpty())
        return;
    const int keyIndex = fieldIndex(keyField());
    requireField(keyIndex, keyField());
    const int row = currentRow();
    ParamList params;
    params.set(QStringLiteral("key"), rowValues(sourceRow(row)).at(keyIndex));
    statement::run(*connection(),
                   QStringLiteral("delete from %1 where %2=:key").arg(m_tableName, identifier(keyField())),
                   &params);
    emit aboutToReset();
    removeSourceRow(sourceRow(row));
    emit reset();
    setCurrentRow(qMin(row, recordCount() - 1));
}
