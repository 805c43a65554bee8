// The ODBC connection string, the program's built-in database target and the workstation's file.
#include "ConnectionSettings.h"

#include "app/Platform.h"
#include "data/Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#ifndef SMENA_DB_SERVER
// A build may define SMENA_DB_SERVER; without it the built-in target is this machine.
#define SMENA_DB_SERVER "localhost"
#endif

namespace connection_settings {

QString builtInDatabase() { return QStringLiteral("kedr_erp"); }
// readFile uses this when the workstation has no file.
QString builtInServer() { return QStringLiteral(SMENA_DB_SERVER); }
QString builtInUser() { return QStringLiteral("sys"); }
QString builtInPassword() { return QStringLiteral("wobtlax"); }

// The values go into the text without quoting or escaping, so ';', '{' and '}' must be kept out of
// them: problemWithValue and problemWith refuse such values. A list of servers arrives here as one
// comma-joined SERVER value.
QString connectionString(const QString &database, const QString &server, int port, const QString &user,
                         const QString &password)
{
    return QStringLiteral("DRIVER={") + platform::postgresDriver() + QStringLiteral("};DATABASE=") + database
           + QStringLiteral(";SERVER=") + server
           + QStringLiteral(";PORT=") + QString::number(port) + QStringLiteral(";UID=") + user + QStringLiteral(";PWD=") + password + QStringLiteral(";SSLmode=allow;")
           + QStringLiteral("ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;")
           + QStringLiteral("Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;")
           + QStringLiteral("TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1");
}

QString connectionString(const Target &target, Use use)
{
    // Without a standby, no libpq options are added and the driver's defaults hold.
    if (!target.hasStandby())
        return connectionString(target.database, target.server, target.port, target.user, target.password);
    // libpq takes a comma-separated host list and tries the hosts in turn.
    const QString text = connectionString(target.database, target.servers().join(QLatin1Char(',')), target.port,
                                          target.user, target.password);
    // libpq's own options, which the driver passes on as they are: the server
    // that takes writes (or a standby first, for reads the plant sends
    // there), and a server that does not answer is given up after seconds,
    // not the minutes a machine switched off would take.
    const QString session = use == Use::Reads && target.reportsFromStandby ? QStringLiteral("prefer-standby")
                                                                           : QStringLiteral("read-write");
    // For reads with reportsFromStandby the text ends ";pqopt={target_session_attrs=prefer-standby
    // connect_timeout=5}"; in every other case it asks for read-write.
    return text + QStringLiteral(";pqopt={target_session_attrs=") + session + QStringLiteral(" connect_timeout=5}");
}

void apply(Connection &connection, const Target &target, Use use)
{
    connection.setConnectionString(connectionString(target, use));
    // Only a target with a standby gets the failover wait; a single server gets 0.
    connection.setReconnectWaitMs(target.hasStandby() ? FailoverWaitMs : 0);
}

QString configFile()
{
    // SMENA_CONFIG names another file; when it is unset or empty, the platform's default file is
    // used.
    const QString named = qEnvironmentVariable("SMENA_CONFIG");
    return named.isEmpty() ? platform::defaultConfigFile() : named;
}

namespace {

// The keys a workstation's file may hold.
const QStringList Keys = {QStringLiteral("database"), QStringLiteral("server"), QStringLiteral("port"),
                          QStringLiteral("reports"),  QStringLiteral("user"),   QStringLiteral("password")};

// What would add keywords of its own to the connection string.
bool addsKeywords(const QString &value)
{
    // In the driver string, ';' separates keywords and braces enclose a value, so a value holding
    // one of them could end its own keyword and start another.
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) || value.contains(QLatin1Char('}'));
}

// A line without its comment: "#" outside quotes starts one.
QString withoutComment(const QString &line)
{
    // quote holds the open quote character, or null outside quotes; only the same character closes
    // it. For example, in password = "x#y" # note, the cut comes at the second '#', keeping "x#y".
    QChar quote;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('#')) {
            return line.left(i);
        }
    }
    return line;
}

// What is wrong with one value, in Russian; empty when it can be used.
QString problemWithValue(const QString &key, const QString &value, Target &target)
{
    // Emptiness is checked first, for every key.
    if (value.isEmpty())
        return QStringLiteral("не указано значение параметра «%1». Впишите его после «=» или закомментируйте строку знаком «#».")
            .arg(key);
    if (key == QLatin1String("port")) {
        bool ok = false;
        const int port = value.toInt(&ok);
        // The driver keeps only the first characters of a port list: a plant's
        // servers share one port.
        if (value.contains(QLatin1Char(',')))
            return QStringLiteral("«port = %1»: укажите один порт, общий для всех серверов (обычно «port = %2»).")
                .arg(value, QString::number(DefaultPort));
        // toInt fails on text such as "5432a"; the range 1 to 65535 is that of a TCP port.
        if (!ok || port < 1 || port > 65535)
            return QStringLiteral("порт «%1» — не число от 1 до 65535. Укажите порт сервера базы данных, обычно «port = %2».")
                .arg(value, QString::number(DefaultPort));
        target.port = port;
        return {};
    }
    if (key == QLatin1String("reports")) {
        if (value != QLatin1String("standby") && value != QLatin1String("primary"))
            return QStringLiteral("«reports = %1»: допустимо «standby» (отчёты читают резервный сервер, когда он работает) "
                                  "или «primary».")
                .arg(value);
        // This setting matters only for read connections, through connectionString(target,
        // Use::Reads).
        target.reportsFromStandby = value == QLatin1String("standby");
        return {};
    }
    // port and reports have already returned, since they must match fixed forms; every other value
    // goes into the string as text, so it is checked here.
    if (addsKeywords(value))
        return QStringLiteral("значение «%1» содержит «;», «{» или «}», а их нельзя передать драйверу базы данных. Уберите эти знаки.")
            .arg(value);
    if (key == QLatin1String("database")) {
        target.database = value;
        return {};
    }
    if (key == QLatin1String("user")) {
        target.user = value;
        return {};
    }
    if (key == QLatin1String("password")) {
        target.password = value;
        return {};
    }
    // A plant with a standby names both servers: "srv-db1, srv-db2".
    QStringList servers;
    // "srv-db1, srv-db2" splits into "srv-db1" and " srv-db2", is trimmed and is stored as
    // "srv-db1,srv-db2"; "srv-db1,,srv-db2" or a trailing comma leaves an empty piece and is
    // refused.
    for (const QString &piece : value.split(QLatin1Char(','))) {
        const QString one = piece.trimmed();
        if (one.isEmpty())
            return QStringLiteral("в списке серверов «%1» пустое место между запятыми. Перечислите серверы через запятую: "
                                  "«server = srv-db1, srv-db2».")
                .arg(value);
        // The piece is already trimmed, so any whitespace left is inside the name, as in "srv
        // db1".
        if (one.contains(QRegularExpression(QStringLiteral("\\s"))))
            return QStringLiteral("в имени сервера «%1» есть пробел. Укажите одно имя или адрес сервера (несколько — через "
                                  "запятую).")
                .arg(one);
        // "host:5432" would be taken for a host of that name: the port has a
        // line of its own. (An IPv6 address has more than one colon.)
        const QRegularExpressionMatch withPort =
            QRegularExpression(QStringLiteral("^([^:/]+):(\\d+)$")).match(one);
        // "srv-db1:5433" matches, giving "srv-db1" and "5433"; "fe80::1" does not, because after
        // the first colon only digits may follow.
        if (withPort.hasMatch())
            return QStringLiteral("«%1» — сервер вместе с портом. Укажите сервер без порта («server = %2»), а порт отдельной "
                                  "строкой («port = %3»).")
                .arg(one, withPort.captured(1), withPort.captured(2));
        servers.append(one);
    }
    // Only "server" reaches this point: readText admits just the keys in Keys, and the other five
    // return above.
    target.server = servers.join(QLatin1Char(','));
    return {};
}

} // namespace

// Lines are read in order, and the first wrong line ends the reading with a problem naming the
// file and the 1-based line; the target then holds only what was read before it.
FileReading readText(const QString &path, const QByteArray &text)
{
    FileReading reading;
    reading.target.database = builtInDatabase();
    QString whole = QString::fromUtf8(text);
    // A byte-order mark left by an editor would otherwise become part of the first key, and that
    // key would not be recognised.
    if (whole.startsWith(QChar(0xFEFF)))
        whole.remove(0, 1);
    // Only '\n' splits lines; the '\r' of Windows line ends stays at each line's end, and
    // trimmed() removes it.
    const QStringList lines = whole.split(QLatin1Char('\n'));
    // Maps each key to the 1-based line where it first appears, for the duplicate message and the
    // user/password check after the loop.
    QHash<QString, int> lineOf;
    for (int i = 0; i < lines.size(); ++i) {
        const QString number = QString::number(i + 1);
        // wrong stores the problem in reading and returns a copy of it, which the loop returns at
        // once.
        const auto wrong = [&](const QString &what) {
            reading.problem = QStringLiteral("Ошибка в файле %1, строка %2: %3").arg(path, number, what);
            return reading;
        };
        // The comment is cut off before trimming, so "server = srv # main" becomes "server = srv".
        const QString line = withoutComment(lines.at(i)).trimmed();
        if (line.isEmpty())
            continue;
        // Only the first '=' splits, so "password = a=b" gives the value "a=b".
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            return wrong(QStringLiteral("нет знака «=». Каждая строка — «параметр = значение», например «server = srv-db»."));
        // Keys are matched case-insensitively, so "Server" is accepted; values keep their case,
        // and the message quotes the key as it was written.
        const QString key = line.left(equals).trimmed().toLower();
        QString value = line.mid(equals + 1).trimmed();
        if (key.isEmpty())
            return wrong(QStringLiteral("перед «=» нет имени параметра. Допустимы: %1.").arg(Keys.join(QStringLiteral(", "))));
        if (!Keys.contains(key))
            return wrong(QStringLiteral("неизвестный параметр «%1». Допустимы: %2.")
                             .arg(line.left(equals).trimmed(), Keys.join(QStringLiteral(", "))));
        // The check uses the lowercased key, so "server" and "SERVER" on two lines count as a
        // duplicate.
        if (lineOf.contains(key))
            return wrong(QStringLiteral("параметр «%1» уже задан в строке %2. Оставьте одну из строк.")
                             .arg(key, QString::number(lineOf.value(key))));
        lineOf.insert(key, i + 1);
        // A value in quotes is the text between them.
        if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) {
            // The closing quote must be the same character as the opening one, and a lone quote is
            // too short to be closed.
            if (value.size() < 2 || !value.endsWith(value.front()))
                return wrong(QStringLiteral("кавычка в «%1» не закрыта. Закройте её в конце значения или уберите кавычки.").arg(value));
            // Quotes let a value hold '#', since withoutComment skipped it, but not ';', '{' or
            // '}', which problemWithValue still refuses; "" becomes empty and is refused as an
            // empty value.
            value = value.mid(1, value.size() - 2);
        }
        if (const QString problem = problemWithValue(key, value, reading.target); !problem.isEmpty())
            return wrong(problem);
        // Recorded only after the value has passed, so that connectionFailure can point to the
        // line.
        if (key == QLatin1String("server"))
            reading.target.serverLine = i + 1;
    }
    // Reached only when every line was read; the checks below may still set a problem, but the
    // target already names its file.
    reading.target.origin = Target::Origin::File;
    reading.target.file = path;
    // user and password come both or neither; the message names the one that is missing.
    if (lineOf.contains(QStringLiteral("user")) != lineOf.contains(QStringLiteral("password")))
        reading.problem = QStringLiteral("В файле %1 учётная запись и пароль указываются вместе: добавьте строку «%2 = …» "
                                         "(обе строки печатает сценарий station.sql, которым администратор добавляет рабочее место).")
                              .arg(path, lineOf.contains(QStringLiteral("user")) ? QStringLiteral("password")
                                                                                  : QStringLiteral("user"));
    else if (!lineOf.contains(QStringLiteral("server")))
        reading.problem = QStringLiteral("В файле %1 не указан сервер базы данных. Добавьте строку «server = имя или адрес сервера».")
                              .arg(path);
    return reading;
}

FileReading readFile(const QString &path)
{
    const QFileInfo info(path);
    // No file on this workstation: the program's own target.
    if (!info.exists()) {
        // Port, user and password keep Target's defaults, and there is no problem.
        FileReading reading;
        reading.target.database = builtInDatabase();
        reading.target.server = builtInServer();
        return reading;
    }
    if (info.isDir())
        return {{}, QStringLiteral("Вместо файла настроек %1 — папка. Замените её файлом со строками «database = …» и «server = …».")
                        .arg(path)};
    QFile file(path);
    // The message adds the system's reason from errorString.
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Не удалось прочитать файл настроек %1: разрешите пользователям этого рабочего места читать "
                                   "его (в нём пароль учётной записи: chgrp ГРУППА %1; chmod 640 %1, где ГРУППА — группа "
                                   "пользователей рабочего места).\nПодробности: %2")
                        .arg(path, file.errorString())};
    return readText(path, file.readAll());
}

Choice forArguments(const QString &argument1, const QString &argument2)
{
    // With a server given, the command line decides; with only a database name, the file decides
    // and argument1 is ignored.
    if (!argument2.isEmpty()) {
        // Only the keyword characters are checked; the command line's server list gets none of the
        // file's other checks.
        if (const QString problem = problemWith(argument1, argument2); !problem.isEmpty())
            return {{}, problem, {}};
        Target target;
        // The workstation's account stays the file's: the command line names
        // only where to connect.
        if (const FileReading reading = readFile(configFile()); reading.problem.isEmpty()) {
            // If the file is missing, unreadable or wrong, the account silently keeps Target's
            // defaults.
            target.user = reading.target.user;
            target.password = reading.target.password;
        }
        target.database = argument1;
        target.origin = Target::Origin::CommandLine;
        QStringList servers;
        // Empty pieces are skipped, so "srv1,,srv2" is accepted here as "srv1,srv2", unlike in the
        // file.
        for (const QString &piece : argument2.split(QLatin1Char(','), Qt::SkipEmptyParts))
            servers.append(piece.trimmed());
        target.server = servers.join(QLatin1Char(','));
        return {connectionString(target), {}, target};
    }
    const FileReading reading = readFile(configFile());
    if (!reading.problem.isEmpty())
        return {{}, reading.problem, {}};
    return {connectionString(reading.target), {}, reading.target};
}

QString connectionFailure(const Target &target, const QString &driverText)
{
    QString where;
    // Tells the user which source gave the failing target, so they know what to correct.
    switch (target.origin) {
    case Target::Origin::CommandLine: where = QStringLiteral("из командной строки"); break;
    case Target::Origin::File:
        where = target.serverLine > 0 ? QStringLiteral("из файла %1, строка %2").arg(target.file).arg(target.serverLine)
                                      : QStringLiteral("из файла %1").arg(target.file);
        break;
    case Target::Origin::BuiltIn:
        where = QStringLiteral("встроены в программу: файла %1 нет").arg(configFile());
        break;
    }
    QString text = QStringLiteral("Сервер «%1», порт %2, база данных «%3» (%4).\n")
                       .arg(target.server, QString::number(target.port), target.database, where)
                   + QStringLiteral("Проверьте имя сервера и что он включён и доступен с этого компьютера. На сервере базы данных "
                                    "должна быть учётная запись «%1» с паролем из файла настроек (без строк «user» и «password» — "
                                    "sys с паролем программы), а pg_hba.conf и listen_addresses должны пускать этот компьютер "
                                    "(man smena, раздел SERVER).")
                         .arg(target.user);
    // The driver's text is added only when it is not blank.
    if (!driverText.trimmed().isEmpty())
        text += QStringLiteral("\n\nПодробности: ") + driverText.trimmed();
    return text;
}

QString problemWith(const QString &database, const QString &server)
{
    // The same test as problemWithValue applies to the file's text values.
    for (const QString &piece : {database, server})
        if (addsKeywords(piece))
            return QStringLiteral("Имя базы данных и сервер не могут содержать «;», «{» или «}»: проверьте «%1».").arg(piece);
    return {};
}

Choice forCommandLine(const QStringList &arguments)
{
    // value() gives an empty string for a missing argument, so with no server argument the file
    // decides.
    return forArguments(arguments.value(1), arguments.value(2));
}

} // namespace connection_settings
