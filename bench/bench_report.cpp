// The detailed report by workers on a generated plant month: the query, the
// layout into pages and the painting into a PDF file, timed apart.
//   bench_report smena_plant /path/to/socket [workers]
// SMENA_BENCH_USER names the account to connect with, as for bench_plant.
#include "PlantGenerator.h"

#include "app/ConnectionSettings.h"
#include "app/Startup.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "reports/PrintLayouts.h"
#include "reports/SummaryReports.h"

#include "Timing.h"

#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

// The process's peak resident memory so far, in MiB.
static double peakMiB() { return timing::peakResidentKb() / 1024.0; }

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installRussianLocale();
    installFontSubstitutes();
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "usage: bench_report DATABASE SOCKET [WORKERS]" << Qt::endl;
        return 2;
    }
    TDataModule6 module;
    DataModule6 = &module;
    module.ADO_DB->setConnectionString(plant::connectionString(args.at(1), args.at(2)));
    module.ADO_DB->open();
    const int month = 3, year = 2026;
    if (module.lookUp(QStringLiteral("select count(*) as v from accounts_dep.smena"), QStringLiteral("v")).toLongLong() == 0)
        plant::generate(module, args.value(3, QStringLiteral("300")).toInt(), month, year);
    TForm20 layoutForm;
    QTemporaryDir folder;

    const double before = peakMiB();
    QElapsedTimer clock;
    clock.start();
    summary::prepare(summary::Report::WorkersDetail, QDate(year, month, 1), QDate(year, month + 1, 1), summary::ProductKind::All);
    const double query = clock.nsecsElapsed() / 1e9;
    const double afterQuery = peakMiB();
    clock.restart();
    // Laid out and painted page by page, as smena --report writes it.
    const int pages = report::writePdf(layoutForm.layout(), report::rowsOf(layoutForm.query()),
                                       folder.filePath(QStringLiteral("report.pdf")));
    const double layoutAndPdf = clock.nsecsElapsed() / 1e9;
    const int records = layoutForm.query()->recordCount();
    out << QStringLiteral("Detailed report by workers: %1 records, %2 pages; query %3 s, layout and PDF %4 s (%5 pages/s); "
                          "total %6 s; peak memory %7 MiB (%8 before the report, %9 after its query)")
               .arg(records).arg(pages).arg(query, 0, 'f', 3).arg(layoutAndPdf, 0, 'f', 3)
               .arg(pages / layoutAndPdf, 0, 'f', 0).arg(query + layoutAndPdf, 0, 'f', 3)
               .arg(peakMiB(), 0, 'f', 0).arg(before, 0, 'f', 0).arg(afterQuery, 0, 'f', 0)
        << Qt::endl;
    return 0;
}
