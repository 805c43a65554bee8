// The journal, a save and a month's fetch on a generated plant, timed as the
// plant grows (medians):
//   bench_plant DATABASE SOCKET WORKERS [repetitions] [port]
// A database holding only the schema gets the plant generated into it; one
// that holds a plant already is timed as it is. SMENA_BENCH_USER names the
// account to connect with (a workstation's, where the guard is installed).
#include "PlantGenerator.h"

#include "app/ConnectionSettings.h"
#include "app/Startup.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "journal/RecordStore.h"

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
    if (args.size() < 4) {
        out << "usage: bench_plant DATABASE SOCKET WORKERS [repetitions] [port]" << Qt::endl;
        return 2;
    }
    const int workers = args.at(3).toInt();
    const int repetitions = args.value(4, QStringLiteral("15")).toInt();
    TDataModule6 module;
    DataModule6 = &module;
    module.ADO_DB->setConnectionString(plant::connectionString(
        args.at(1), args.at(2), args.value(5, QString::number(connection_settings::DefaultPort)).toInt()));
    module.ADO_DB->open();
    const int month = 3, year = 2026;
    if (module.lookUp(QStringLiteral("select count(*) as v from accounts_dep.smena"), QStringLiteral("v")).toLongLong() == 0)
        plant::generate(module, workers, month, year);
    // The history's trigger can be switched off for comparison only by its
    // owner, which a guarded database's workstations are not.
    const bool guarded = module.lookUp(QStringLiteral("select accounts_dep.guard_installed()::int as v"), QStringLiteral("v")).toInt() == 1;

    const QDate day = module.lookUp(QStringLiteral("select data as v from accounts_dep.smena group by data order by count(*) desc limit 1"),
                                    QStringLiteral("v")).toDate();
    std::vector<double> journal;
    for (int i = 0; i < repetitions; ++i)
        journal.push_back(timing::ms([&] {
            plant::openJournalDay(module, day);
        }));
    int dayRecords = 0;
    for (int shift = 1; shift <= 4; ++shift)
        dayRecords += module.shiftList(shift)->recordCount();

    // A save as the editor makes it: duplicate check, record, timesheet
    // cell, and the journal's list of the shift reloaded.
    records::Record r;
    r.workerId = int(module.lookUp(QStringLiteral("select min(id) as v from accounts_dep.person"), QStringLiteral("v")).toLongLong());
    r.operId = int(module.lookUp(QStringLiteral("select min(id) as v from accounts_dep.oper where id<7777"), QStringLiteral("v")).toLongLong());
    r.itemId = int(module.lookUp(QStringLiteral("select i_id as v from accounts_dep.oper where id=%1").arg(r.operId), QStringLiteral("v")).toLongLong());
    r.price = QStringLiteral("2");
    r.quantity = 5;
    r.hours = 1;
    r.shift = 1;
    Dataset insert(module.ADO_DB);
    // The same save with the history of changes kept (as always) and, for
    // comparison, with its trigger switched off (switching it drops the
    // server's cached plans: one round of each, not turns).
    std::vector<double> saves, savesWithoutHistory;
    const auto history = [&](bool on) {
        module.H_Tabel_ins->execute(QStringLiteral("alter table accounts_dep.smena ") + (on ? QStringLiteral("enable") : QStringLiteral("disable"))
                                    + QStringLiteral(" trigger smena_history"));
    };
    for (int i = 0; i < (guarded ? 1 : 2) * repetitions; ++i) {
        const bool kept = i < repetitions;
        if (i == repetitions)
            history(false);
        r.colour = 100 + i; // a new record each time
        r.day = day;
        (kept ? saves : savesWithoutHistory).push_back(timing::ms([&] {
            records::add(module, r, insert);
            Dataset *list = module.shiftList(1);
            list->close();
            list->open();
        }));
    }
    if (!guarded)
        history(true);

    Dataset all(module.ADO_DB);
    all.setSql(QStringLiteral("select * from accounts_dep.smena where data >= '01.03.2026' and data < '01.04.2026'"));
    // The month through the bulk reader, and through Qt's driver value by
    // value for comparison.
    std::vector<double> fetch, fetchByValue;
    for (int i = 0; i < 2 * qMax(3, repetitions / 3); ++i) {
        const bool bulk = i < qMax(3, repetitions / 3);
        Dataset::setReadPath(bulk ? Dataset::ReadPath::Bulk : Dataset::ReadPath::Query);
        (bulk ? fetch : fetchByValue).push_back(timing::ms([&] {
            all.close();
            all.open();
        }));
    }
    Dataset::setReadPath(Dataset::ReadPath::Bulk);
    out << QStringLiteral("| %1%9 | %2 ms (%3 records) | %4 ms (%7 without history) | %5 ms (%6 rows; %8 ms by value) |")
               .arg(workers)
               .arg(timing::median(journal), 0, 'f', 1)
               .arg(dayRecords)
               .arg(timing::median(saves), 0, 'f', 1)
               .arg(timing::median(fetch), 0, 'f', 0)
               .arg(all.recordCount())
               .arg(guarded ? QStringLiteral("—") : QString::number(timing::median(savesWithoutHistory), 'f', 1) + QStringLiteral(" ms"))
               .arg(timing::median(fetchByValue), 0, 'f', 0)
               .arg(guarded ? QStringLiteral(" guarded, as ") + module.lookUp(QStringLiteral("select session_user::text as v"),
                                                                                 QStringLiteral("v")).toString()
                            : QString())
        << Qt::endl;
    return 0;
}
