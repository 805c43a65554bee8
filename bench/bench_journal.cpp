// How long the journal takes to show a day: the four shift lists opened for
// the busiest day of the database, and a whole month of records fetched into
// a dataset. Run with the database and server as the client takes them:
//   bench_journal kedr_erp /path/to/socket [repetitions]
#include "PlantGenerator.h"

#include "app/ConnectionSettings.h"
#include "app/Startup.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/DataModule.h"

#include "Timing.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>


int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    installRussianLocale();
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "usage: bench_journal database server [repetitions]\n";
        return 2;
    }
    const int repetitions = args.value(3, QStringLiteral("50")).toInt();

    TDataModule6 module;
    module.ADO_DB->setConnectionString(connection_settings::connectionString(args.at(1), args.at(2)));
    module.ADO_DB->open();

    module.Control->setSql(QStringLiteral("select data, count(*) cnt from accounts_dep.smena group by data order by 2 desc limit 1"));
    module.Control->open();
    const QDate day = module.Control->value(QStringLiteral("data")).toDate();
    const int dayRecords = int(module.Control->asInt(QStringLiteral("cnt")));
    module.Control->close();

    std::vector<double> journal;
    for (int i = 0; i < repetitions; ++i)
        journal.push_back(timing::ms([&] {
            plant::openJournalDay(module, day);
        }));

    Dataset all(module.ADO_DB);
    all.setSql(QStringLiteral("select * from accounts_dep.smena"));
    int rows = 0;
    std::vector<double> fetch;
    for (int i = 0; i < repetitions; ++i)
        fetch.push_back(timing::ms([&] {
            all.close();
            all.open();
            rows = all.recordCount();
        }));

    out << "journal day with " << dayRecords << " records, four shift lists: median "
        << QString::number(timing::median(journal), 'f', 2) << " ms\n";
    out << "fetch of " << rows << " records of 19 fields: median " << QString::number(timing::median(fetch), 'f', 2)
        << " ms (" << QString::number(rows / (timing::median(fetch) / 1000.0), 'f', 0) << " rows/s)\n";
    return 0;
}
