// Statements that read nothing back.
#include "Command.h"

#include "Connection.h"

Command::Command(Connection *connection, QObject *parent) : QObject(parent), m_connection(connection) {}

void Command::execute()
{
    // Runs the lines joined by newlines, with the declared parameters, through the shared
    // statement runner.
    statement::run(*m_connection, sql(), &m_params);
}

void Command::execute(const QString &text)
{
    setSql(text);
    execute();
}
