// Statements that read nothing back.
#pragma once

#include "Statement.h"

#include <QObject>
#include <QStringList>

class Connection;

// A statement that is run and reads nothing back. Throws DbError when refused.
class Command : public QObject
{
    Q_OBJECT

public:
    explicit Command(Connection *connection, QObject *parent = nullptr);

    QString sql() const { return m_lines.join(QLatin1Char('\n')); }
    void setSql(const QString &text) { m_lines = QStringList{text}; }
    void setSqlLines(const QStringList &lines) { m_lines = lines; }
    void clearSql() { m_lines.clear(); }
    void addSql(const QString &line) { m_lines.append(line); }

    ParamList &params() { return m_params; }
    void declareParam(const QString &name, ParamList::Type type) { m_params.declare(name, type); }
    void setParam(const QString &name, const QVariant &value) { m_params.set(name, value); }

    void execute();
    // Sets the text and runs it.
    void execute(const QString &text);

private:
    Connection *m_connection;
    QStringList m_lines;
    ParamList m_params;
};
