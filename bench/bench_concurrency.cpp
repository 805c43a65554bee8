// Eight workstations saving, changing and deleting records of the same workers
// and days at once; afterwards nothing may be lost or counted twice. Run on a
// database holding only the schema:
//   bench_concurrency smena_load /path/to/socket [stations] [operations each]
#include "Workload.h"

#include "app/ConnectionSettings.h"
#include "data/Connection.h"
#include "data/Command.h"
#include "data/DataModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (workload::isStationCall(argc, argv))
        return workload::stationMain(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "usage: bench_concurrency DATABASE SOCKET [STATIONS] [OPERATIONS]" << Qt::endl;
        return 2;
    }
    workload::Run run;
    run.database = args.at(1);
    run.socket = args.at(2);
    run.stations = args.value(3, QStringLiteral("8")).toInt();
    run.operations = args.value(4, QStringLiteral("1000")).toInt();
    run.seed = 7;

    TDataModule6 module;
    module.ADO_DB->setConnectionString(connection_settings::connectionString(run.database, run.socket));
    module.ADO_DB->open();
    workload::createFixture(module);

    // Deadlocks the server broke (each retried by the stations) during the run.
    const auto deadlocks = [&] {
        return module.lookUp(QStringLiteral("select deadlocks as v from pg_stat_database where datname=current_database()"),
                             QStringLiteral("v")).toLongLong();
    };
    const qint64 deadlocksBefore = deadlocks();
    QElapsedTimer clock;
    clock.start();
    const workload::Counts counts = workload::runStations(run);
    const double seconds = clock.elapsed() / 1000.0;
    const workload::Integrity integrity = workload::check(module);
    const int actions = counts.added + counts.changed + counts.removed + counts.duplicates + counts.gone;
    out << QStringLiteral("%1 stations x %2 actions in %3 s (%4 actions/s)")
               .arg(run.stations).arg(run.operations).arg(seconds, 0, 'f', 1).arg(actions / seconds, 0, 'f', 0)
        << Qt::endl;
    out << counts.line() << Qt::endl;
    // The statistics reach the view a moment after the stations end.
    QThread::msleep(600);
    module.H_Tabel_ins->execute(QStringLiteral("select pg_stat_clear_snapshot()"));
    out << "deadlocks " << deadlocks() - deadlocksBefore << Qt::endl;
    out << integrity.line() << Qt::endl;
    out << (integrity.sound() ? "sound" : "NOT SOUND") << Qt::endl;
    return integrity.sound() ? 0 : 1;
}
