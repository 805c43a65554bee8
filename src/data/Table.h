// A dataset over one table, edited row by row with bound values.
#pragma once

#include "Dataset.h"

// A dataset over one table whose rows can be edited, inserted and deleted one
// at a time. Values go to the server as bound parameters, never as text.
class Table : public Dataset
{
    Q_OBJECT

public:
    enum class State { Browse, Edit, Insert };

    explicit Table(Connection *connection, QObject *parent = nullptr);

    void setTableName(const QString &name) { m_tableName = name; }
    QString tableName() const { return m_tableName; }
    void setOrderBy(const QString &orderBy) { m_orderBy = orderBy; }

    State state() const { return m_state; }
    // Edit on a table without rows starts an insert, so the post adds the row.
    void edit();
    void insert();
    void setValue(const QString &field, const QVariant &value);
    // Writes the row; an insert reads back the server's generated key and defaults.
    void post();
    void cancel();
    // Deletes the current row on the server and from the fetched rows.
    void remove();

protected:
    QString statementText() const override;
    void discardEdits() override { cancel(); }
    const QVector<QVariant> *editBuffer() const override
    {
        return m_state == State::Browse ? nullptr : &m_buffer;
    }

private:
    void requireOpen();
    static QString identifier(const QString &name);

    QString m_tableName;
    QString m_orderBy;
    State m_state = State::Browse;
    QVector<QVariant> m_buffer;
    QVector<bool> m_modified;
};
