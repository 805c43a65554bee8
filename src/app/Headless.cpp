// Month-end from the command line, without a window: --check and --rebuild.
#include "Headless.h"

#include "app/ConnectionSettings.h"
#include "app/Startup.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "timesheets/MonthRebuild.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstring>
#include <exception>

namespace {

const char *const CheckFlag = "--check";
const char *const RebuildFlag = "--rebuild";

} // namespace

bool isHeadlessCall(int argc, char **argv)
{
    return argc > 1 && (std::strcmp(argv[1], CheckFlag) == 0 || std::strcmp(argv[1], RebuildFlag) == 0);
}

int runHeadless(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    installRussianLocale();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    const bool checking = args.at(1) == QLatin1String(CheckFlag);
    bool monthOk = false;
    bool yearOk = false;
    const int month = args.value(2).toInt(&monthOk);
    const int year = args.value(3).toInt(&yearOk);
    if (!monthOk || !yearOk || month < 1 || month > 12 || year < 1900 || year > 9999 || args.size() > 6) {
        err << "Использование: smena " << args.at(1) << " МЕСЯЦ ГОД [база сервер]" << Qt::endl
            << "Например: smena " << args.at(1) << " 3 2024" << Qt::endl;
        return 2;
    }
    const QString period = QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    try {
        TDataModule6 module;
        module.ADO_DB->setConnectionString(connection_settings::forArguments(args.value(4), args.value(5)));
        try {
            module.ADO_DB->open();
        } catch (const std::exception &e) {
            err << "Нет связи с сервером базы данных: " << QString::fromUtf8(e.what()) << Qt::endl;
            return 2;
        }
        if (checking) {
            const QStringList lines = rebuild::check(module, month, year);
            if (lines.isEmpty()) {
                out << "Табель за " << period << " совпадает с записями." << Qt::endl;
                return 0;
            }
            out << "Табель за " << period << " расходится с записями, расхождений: " << lines.size() << Qt::endl;
            for (const QString &line : lines)
                out << "  " << line << Qt::endl;
            out << "Перестроить месяц: smena --rebuild " << month << ' ' << year << Qt::endl;
            return 1;
        }
        const QStringList lines = rebuild::rebuildBoth(module, month, year);
        if (lines.isEmpty()) {
            out << "Табель за " << period << " перестроен: изменений нет." << Qt::endl;
        } else {
            out << "Табель за " << period << " перестроен, изменений: " << lines.size() << Qt::endl;
            for (const QString &line : lines)
                out << "  " << line << Qt::endl;
        }
        return 0;
    } catch (const std::exception &e) {
        err << "Ошибка: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 2;
    }
}
