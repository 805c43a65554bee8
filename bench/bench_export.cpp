// The workbook of every timesheet view of a generated plant month, written as
// `smena --export` writes it (the view's own export into a file), timed.
//   bench_export DATABASE SOCKET [WORKERS]
#include "PlantGenerator.h"
#include "Timing.h"

#include "app/ConnectionSettings.h"
#include "app/MonthExport.h"
#include "app/Startup.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installRussianLocale();
    installFontSubstitutes();
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "usage: bench_export DATABASE SOCKET [WORKERS]" << Qt::endl;
        return 2;
    }
    TDataModule6 module;
    DataModule6 = &module;
    module.ADO_DB->setConnectionString(connection_settings::connectionString(args.at(1), args.at(2)));
    module.ADO_DB->open();
    const int workers = args.value(3, QStringLiteral("300")).toInt();
    const int month = 3, year = 2026;
    if (module.lookUp(QStringLiteral("select count(*) as v from accounts_dep.smena"), QStringLiteral("v")).toLongLong() == 0)
        plant::generate(module, workers, month, year);
    QTemporaryDir folder;
    QStringList cells;
    for (const QString &view : month_export::views()) {
        std::vector<double> runs;
        // Three runs, or one when a run takes seconds.
        for (int run = 0; run < 3 && (runs.empty() || runs.front() < 5000); ++run)
            runs.push_back(timing::ms([&] {
                const QString error = month_export::write(view, month, year, folder.filePath(view + QStringLiteral(".xlsx")));
                if (!error.isEmpty())
                    out << view << ": " << error << Qt::endl;
            }));
        cells.append(QString::number(timing::median(runs) / 1000, 'f', 2) + QStringLiteral(" s"));
    }
    out << "| " << workers << " | " << cells.join(QStringLiteral(" | ")) << " |" << Qt::endl;
    return 0;
}
