// The ODBC connection string and the program's built-in database target.
#include "ConnectionSettings.h"

#include <QFile>

#ifndef SMENA_DB_SERVER
#define SMENA_DB_SERVER "localhost"
#endif

namespace connection_settings {

QString builtInDatabase() { return QStringLiteral("kedr_erp"); }
QString builtInServer() { return QStringLiteral(SMENA_DB_SERVER); }

QString connectionString(const QString &database, const QString &server)
{
    return QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=") + database
           + QStringLiteral(";SERVER=") + server
           + QStringLiteral(";PORT=5432;UID=sys;PWD=") + QStringLiteral("wobtlax") + QStringLiteral(";SSLmode=allow;")
           + QStringLiteral("ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;")
           + QStringLiteral("Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;")
           + QStringLiteral("TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1");
}

QString configFile()
{
    const QString named = qEnvironmentVariable("SMENA_CONFIG");
    return named.isEmpty() ? QStringLiteral("/etc/smena/smena.conf") : named;
}

QString forArguments(const QString &argument1, const QString &argument2)
{
    if (!argument2.isEmpty())
        return connectionString(argument1, argument2);
    // The workstation's file, when it names a server; read as plain
    // "key=value" lines, "#" starting a comment.
    QFile file(configFile());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QString database = builtInDatabase();
        QString server;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (QString line : lines) {
            line = line.section(QLatin1Char('#'), 0, 0).trimmed();
            const QString key = line.section(QLatin1Char('='), 0, 0).trimmed().toLower();
            const QString value = line.section(QLatin1Char('='), 1).trimmed();
            if (key == QLatin1String("database") && !value.isEmpty())
                database = value;
            else if (key == QLatin1String("server"))
                server = value;
        }
        if (!server.isEmpty() && problemWith(database, server).isEmpty())
            return connectionString(database, server);
    }
    return connectionString(builtInDatabase(), builtInServer());
}

QString problemWith(const QString &database, const QString &server)
{
    static const QString forbidden = QStringLiteral(";{}");
    for (const QString &piece : {database, server})
        for (const QChar c : piece)
            if (forbidden.contains(c))
                return QStringLiteral("Имя базы данных и сервер не могут содержать «;», «{» или «}»: проверьте «%1».").arg(piece);
    return {};
}

QString forCommandLine(const QStringList &arguments)
{
    return forArguments(arguments.value(1), arguments.value(2));
}

} // namespace connection_settings
