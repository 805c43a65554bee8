// The month rebuilds on a generated plant: the set-based path against the
// statement sequence it replaces (a count and a write per key and day).
//   bench_rebuild smena_plant /path/to/socket [workers] [saves]
// With "saves" only the saves during rebuilds are timed (the statement
// sequence takes minutes at 3,000 workers).
#include "PlantGenerator.h"
#include "Timing.h"

#include "app/ConnectionSettings.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "journal/RecordStore.h"
#include "timesheets/MonthRebuild.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

double seconds(TDataModule6 &module, rebuild::Kind kind, bool reference, int month, int year)
{
    QElapsedTimer clock;
    clock.start();
    if (reference)
        rebuild::runReference(module, kind, month, year);
    else
        rebuild::run(module, kind, month, year);
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "usage: bench_rebuild DATABASE SOCKET [WORKERS]" << Qt::endl;
        return 2;
    }
    const int workers = args.value(3, QStringLiteral("300")).toInt();
    const int month = 3, year = 2026;
    TDataModule6 module;
    module.ADO_DB->setConnectionString(connection_settings::connectionString(args.at(1), args.at(2)));
    module.ADO_DB->open();
    plant::generate(module, workers, month, year);
    const QString records = module.lookUp(QStringLiteral("select count(*) || ' records, ' || (select count(*) from accounts_dep.fatigue) "
                                                         "|| ' fatigue lines' as v from accounts_dep.smena"),
                                          QStringLiteral("v")).toString();
    out << "Month rebuild, " << workers << " workers, " << records << Qt::endl;
    for (const auto kind : {rebuild::Kind::Shift, rebuild::Kind::Fatigue}) {
        if (args.value(4) == QLatin1String("saves"))
            break;
        // Warm both paths once, then take the better of three runs each.
        seconds(module, kind, false, month, year);
        double fast = 1e9, reference = 1e9;
        for (int i = 0; i < 3; ++i) {
            reference = std::min(reference, seconds(module, kind, true, month, year));
            fast = std::min(fast, seconds(module, kind, false, month, year));
        }
        out << QStringLiteral("  %1: statement sequence %2 s, set-based %3 s, %4x faster")
                   .arg(kind == rebuild::Kind::Shift ? QStringLiteral("shift rows  ") : QStringLiteral("fatigue rows"))
                   .arg(reference, 0, 'f', 3)
                   .arg(fast, 0, 'f', 3)
                   .arg(reference / fast, 0, 'f', 1)
            << Qt::endl;
    }

    // Saves while the month is rebuilt again and again by another station:
    // each save waits at most for one rebuild's transaction.
    std::atomic<bool> stop = false;
    std::thread rebuilder([&] {
        TDataModule6 station;
        station.ADO_DB->setConnectionString(connection_settings::connectionString(args.at(1), args.at(2)));
        station.ADO_DB->open();
        while (!stop)
            rebuild::rebuildBoth(station, month, year);
    });
    records::Record r;
    r.workerId = int(module.lookUp(QStringLiteral("select min(id) as v from accounts_dep.person"), QStringLiteral("v")).toLongLong());
    r.operId = int(module.lookUp(QStringLiteral("select min(id) as v from accounts_dep.oper where id<7777"), QStringLiteral("v")).toLongLong());
    r.itemId = int(module.lookUp(QStringLiteral("select i_id as v from accounts_dep.oper where id=%1").arg(r.operId), QStringLiteral("v")).toLongLong());
    r.price = QStringLiteral("2");
    r.quantity = 1;
    r.hours = 1;
    r.day = QDate(year, month, 10);
    Dataset insert(module.ADO_DB);
    std::vector<double> waits;
    for (int i = 0; i < 40; ++i) {
        r.colour = 500 + i;
        waits.push_back(timing::ms([&] { records::add(module, r, insert); }));
        QThread::msleep(37);
    }
    stop = true;
    rebuilder.join();
    out << QStringLiteral("  saves during rebuilds: median %1 ms, longest %2 ms")
               .arg(timing::median(waits), 0, 'f', 0)
               .arg(*std::max_element(waits.begin(), waits.end()), 0, 'f', 0)
        << Qt::endl;
    return 0;
}
