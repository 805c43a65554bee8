// The workbook of every timesheet view of a generated plant month, written as
// `smena --export` writes it (the view's own export into a file), timed; with
// "closed", each view and the four summary reports' queries timed on the open
// month and again once it is closed (read from the close's copy of the
// reference data).
//   bench_export DATABASE SOCKET [WORKERS] [closed]
#include "PlantGenerator.h"
#include "Timing.h"

#include "app/AccessCodes.h"
#include "app/ConnectionSettings.h"
#include "app/MonthExport.h"
#include "app/Startup.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "reports/PrintLayouts.h"
#include "reports/SummaryReports.h"
#include "timesheets/MonthClosing.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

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
    // Three runs, or one when a run takes seconds; seven when open and closed
    // are compared, whose difference is smaller than a shared machine's noise.
    const int tries = args.value(4) == QLatin1String("closed") ? 7 : 3;
    const auto median = [tries](const std::function<void()> &work) {
        std::vector<double> runs;
        for (int run = 0; run < tries && (runs.empty() || runs.front() < 5000); ++run)
            runs.push_back(timing::ms(work));
        return timing::median(runs);
    };
    const auto exports = [&] {
        QVector<double> times;
        for (const QString &view : month_export::views())
            times.append(median([&] {
                const QString error = month_export::write(view, month, year, folder.filePath(view + QStringLiteral(".xlsx")));
                if (!error.isEmpty())
                    out << view << ": " << error << Qt::endl;
            }));
        return times;
    };
    const auto seconds = [](const QVector<double> &times) {
        QStringList cells;
        for (double t : times)
            cells.append(QString::number(t / 1000, 'f', 2) + QStringLiteral(" s"));
        return cells.join(QStringLiteral(" | "));
    };
    if (args.value(4) != QLatin1String("closed")) {
        out << "| " << workers << " | " << seconds(exports()) << " |" << Qt::endl;
        return 0;
    }
    TForm16 workersReport;
    TForm17 productsReport;
    TForm20 workersDetail;
    TForm21 productsDetail;
    const auto reports = [&] {
        QVector<double> times;
        for (summary::Report r : {summary::Report::Workers, summary::Report::Products, summary::Report::WorkersDetail,
                                  summary::Report::ProductsDetail})
            times.append(median([&] {
                summary::prepare(r, QDate(year, month, 1), QDate(year, month, 1).addMonths(1), summary::ProductKind::All);
                summary::layoutFor(r)->query()->close();
            }));
        return times;
    };
    const QVector<double> open = exports() + reports();
    // Closed as the program closes it: by the administrator's session.
    access_codes::signIn(module, QStringLiteral("0482"));
    closing::close(module, month, year);
    const QVector<double> closed = exports() + reports();
    QStringList ratio;
    for (int i = 0; i < open.size(); ++i)
        ratio.append(QString::number(100.0 * (closed.at(i) - open.at(i)) / open.at(i), 'f', 0) + QStringLiteral(" %"));
    out << "| " << workers << " open | " << seconds(open) << " |" << Qt::endl;
    out << "| " << workers << " closed | " << seconds(closed) << " |" << Qt::endl;
    out << "| closed − open | " << ratio.join(QStringLiteral(" | ")) << " |" << Qt::endl;
    return 0;
}
