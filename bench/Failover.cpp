// Stations saving while the primary database server dies: the failover test's and benchmark's work.
#include "Failover.h"

#include "Workload.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/SqlFormat.h"
#include "data/Statement.h"
#include "journal/RecordStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace failover {

namespace {

// Only as the exact first argument does this make the program run as a failover station; run puts
// it first in every station's command line.
const QString StationFlag = QStringLiteral("--failover-station");
// Each round's records have colours from number * Span on.
constexpr int Span = 100000;
// Two days for placeOf to cycle through once every fixture worker has been given to a station.
const QVector<QDate> Days = {QDate(2026, 11, 30), QDate(2026, 12, 1)};

// Wall-clock milliseconds rather than a monotonic timer, because stations print these stamps and
// the runner compares them with its own kill time across processes.
qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

// The target as arguments: database, servers, port.
QStringList targetArguments(const connection_settings::Target &t)
{
    return {t.database, t.server, QString::number(t.port)};
}

// Reads the three values back in the order targetArguments writes them, starting at index from; a
// missing argument gives an empty string or port 0.
connection_settings::Target targetOf(const QStringList &args, int from)
{
    connection_settings::Target t;
    t.database = args.value(from);
    t.server = args.value(from + 1);
    t.port = args.value(from + 2).toInt();
    return t;
}

// Opens the module's connection, waiting as a station does for a server
// (the connection's own reconnecting wait).
void openWaiting(TDataModule6 &module, const connection_settings::Target &target)
{
    // The target's settings go onto the connection first, so the open that follows uses them.
    connection_settings::apply(*module.ADO_DB, target);
    module.ADO_DB->prepareForStatement();
}

// Where a station's records lie: its own worker and day, so that the
// stations' records never clash.
struct Place
{
    int worker;
    QDate day;
};

// Station s takes worker s mod W and moves to the next day after every W stations. With 4 workers,
// stations 0 to 3 take workers 0 to 3 on the first day and stations 4 to 7 take the same workers
// on the second day.
Place placeOf(const workload::Fixture &f, int station)
{
    return {f.workers.at(station % f.workers.size()), Days.at((station / f.workers.size()) % Days.size())};
}

} // namespace

// argv[0] is the program path, so the flag is looked for in argv[1] only.
bool isStationCall(int argc, char **argv) { return argc > 1 && StationFlag == QString::fromLocal8Bit(argv[1]); }

// Saves records until its seconds are up. For each kept save it prints a line "saved colour stamp
// earlier", and it prints "done" at the end. Exit code 2 means too few arguments, 1 means a
// failure.
int stationMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // flag, database, servers, port, round, station, seconds
    if (args.size() < 8)
        return 2;
    QTextStream out(stdout);
    const int round = args.at(5).toInt();
    const int station = args.at(6).toInt();
    // The deadline is fixed before connecting, so time spent waiting for a server counts against
    // the station's seconds.
    const qint64 until = now() + args.at(7).toLongLong() * 1000;
    try {
        TDataModule6 module;
        openWaiting(module, targetOf(args, 2));
        // The fixture is read from the database, so every station gets the same workers and
        // operations, in the same order.
        const workload::Fixture f = workload::loadFixture(module);
        const Place place = placeOf(f, station);
        Dataset insert(module.ADO_DB);
        // i advances only once a save is kept, so colours follow one another without gaps. A save
        // begun before the deadline is retried until kept, even after the deadline passes.
        for (int i = 0; now() < until; ++i) {
            records::Record r;
            const workload::Operation &op = f.operations.at(i % f.operations.size());
            r.workerId = place.worker;
            r.operId = op.id;
            r.itemId = op.itemId;
            r.price = QStringLiteral("1.5");
            r.quantity = 1;
            r.hours = 1;
            // The colour identifies the save across processes: round 2, save 7 gives 200007. It
            // stays in the round's range only while i < Span.
            r.colour = round * Span + i;
            r.shift = 1;
            r.day = place.day;
            // One key for every try of this save, as the editor keeps it
            // while "Запись" is pressed again.
            db::SaveKey key;
            // Only ConnectionLost is retried. Any other exception leaves both loops, and the
            // station fails.
            for (;;) {
                try {
                    // Passing the same key on every try lets add report a save that an earlier,
                    // unanswered try already kept (result.earlier).
                    const records::SaveResult result = records::add(module, r, insert, key);
                    // Each save has its own colour at the station's own place, so any outcome but
                    // Saved is treated as a failure.
                    if (result.outcome != records::Outcome::Saved)
                        throw std::runtime_error("a save was refused as a duplicate");
                    // run reads words 1 to 3 of this line: colour, millisecond stamp, and 1 when
                    // the save was found kept earlier.
                    out << "saved " << r.colour << ' ' << now() << ' ' << (result.earlier ? 1 : 0) << '\n';
                    break;
                } catch (const ConnectionLost &) {
                    // No server took writes within the wait: press again.
                    QThread::msleep(200);
                }
            }
        }
        // run counts a station as failed unless this is its last line; Qt::endl also flushes
        // stdout before exit.
        out << "done" << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        out << "failed: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

QString prepare(const connection_settings::Target &target)
{
    TDataModule6 module;
    openWaiting(module, target);
    try {
        // loadFixture throws runtime_error when the workers or operations are missing; only then
        // is the fixture created.
        workload::loadFixture(module);
    } catch (const std::runtime_error &) {
        workload::createFixture(module);
    }
    // Whichever server is listed first, saves reach the primary, and reads
    // the plant sends to the standby reach it.
    const auto inRecovery = [](Connection &c) {
        QSqlQuery q = statement::run(c, QStringLiteral("select pg_is_in_recovery()::int"));
        return q.next() && q.value(0).toInt() == 1;
    };
    connection_settings::Target listed = target;
    // Set on both orders, so the reads connection is asked to go to the standby either way.
    listed.reportsFromStandby = true;
    connection_settings::Target reversed = listed;
    QStringList servers = target.servers();
    // A list "a,b" becomes "b,a", so each server gets checked as the first one listed.
    std::reverse(servers.begin(), servers.end());
    reversed.server = servers.join(QLatin1Char(','));
    QStringList wrong;
    for (const connection_settings::Target &t : {listed, reversed}) {
        Connection writes;
        connection_settings::apply(writes, t, connection_settings::Use::Writes);
        writes.open();
        if (inRecovery(writes))
            wrong.append(QStringLiteral("saves of a station listing %1 reached the standby").arg(t.server));
        Connection reads;
        connection_settings::apply(reads, t, connection_settings::Use::Reads);
        reads.open();
        if (!inRecovery(reads))
            wrong.append(QStringLiteral("reports of a station listing %1 (reports = standby) reached the primary").arg(t.server));
    }
    return wrong.join(QStringLiteral("; "));
}

// Starts the stations, kills the primary, gathers every station's printed saves, and then compares
// them with the rows stored at each station's place.
Result run(const Round &round)
{
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int i = 0; i < round.stations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        // Arguments follow stationMain's order: flag, three target values, round number, station
        // index, seconds (its args 5, 6 and 7).
        p->start(QCoreApplication::applicationFilePath(),
                 QStringList{StationFlag} + targetArguments(round.target)
                     + QStringList{QString::number(round.number), QString::number(i), QString::number(round.seconds)});
        stations.push_back(std::move(p));
    }
    // The wait counts from the last start call, not from when the stations have connected.
    QThread::msleep(ulong(round.killAfterMs));
    if (QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), round.killCommand}) != 0)
        throw std::runtime_error("the kill command failed: " + round.killCommand.toStdString());
    // The command returns once the machine is dead (its processes frozen
    // first, then killed): from here on no save can reach it.
    const qint64 killedAt = now();

    Result result;
    QHash<int, QHash<int, int>> committed; // station -> colour -> times counted
    QString failures;
    for (int i = 0; i < round.stations; ++i) {
        QProcess &p = *stations.at(size_t(i));
        p.waitForFinished(-1);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A station fails when it crashed, exited nonzero or did not end with "done". The message
        // carries its last output line, for example "failed: …", and its stderr.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || lines.isEmpty() || lines.last() != QLatin1String("done"))
            failures += QStringLiteral("station %1: %2 %3\n").arg(i).arg(lines.value(lines.size() - 1), QString::fromUtf8(p.readAllStandardError()));
        // Stays -1 when the station printed no save after the kill.
        qint64 resumed = -1;
        for (const QString &line : lines) {
            const QStringList w = line.split(QLatin1Char(' '));
            if (w.value(0) != QLatin1String("saved"))
                continue;
            // Counted per colour, so a colour printed twice shows up as doubled below.
            ++committed[i][w.at(1).toInt()];
            ++result.committed;
            result.keptEarlier += w.value(3).toInt();
            // Lines come in print order, so the first stamp after the kill is the earliest. A kill
            // at 10000 and a save at 13500 give 3500.
            if (resumed < 0 && w.at(2).toLongLong() > killedAt)
                resumed = w.at(2).toLongLong() - killedAt;
        }
        // -1 is kept here, so report and passed can tell that a station never resumed.
        result.resumeMs.append(int(resumed));
    }
    // Thrown only after every station is collected, so the message lists all the failed stations.
    if (!failures.isEmpty())
        throw std::runtime_error(failures.toStdString());

    TDataModule6 module;
    // Reopened after the kill through the same target, waiting like a station until a server
    // answers.
    openWaiting(module, round.target);
    const workload::Fixture f = workload::loadFixture(module);
    for (int i = 0; i < round.stations; ++i) {
        const Place place = placeOf(f, i);
        Dataset stored(module.ADO_DB);
        // Stored rows per colour at the station's place, limited to this round's range; round 2
        // reads colours 200000 to 299999.
        stored.setSql(QStringLiteral("select color, count(*) as times from accounts_dep.smena where w_id=%1 and data='%2' "
                                     "and color >= %3 and color < %4 group by color")
                          .arg(place.worker)
                          .arg(sql::dateText(place.day))
                          .arg(round.number * Span)
                          .arg((round.number + 1) * Span));
        stored.open();
        QSet<int> seen;
        for (stored.first(); !stored.eof(); stored.next()) {
            const int colour = int(stored.asInt(QStringLiteral("color")));
            const int times = int(stored.asInt(QStringLiteral("times")));
            seen.insert(colour);
            // Each copy beyond the first counts as one doubled save.
            if (times > 1)
                result.doubled += times - 1;
            // A stored row the station never printed.
            if (!committed[i].contains(colour))
                ++result.strays;
        }
        for (auto it = committed[i].cbegin(); it != committed[i].cend(); ++it) {
            // Printed as kept but absent from the table.
            if (!seen.contains(it.key()))
                ++result.lost;
            if (it.value() > 1)
                result.doubled += it.value() - 1; // counted twice by the station itself
        }
    }
    // Checks the whole database, not only this round's rows.
    const workload::Integrity integrity = workload::check(module);
    result.timesheetSound = integrity.sound();
    result.integrity = integrity.line();
    return result;
}

QString Result::report() const
{
    QVector<int> sorted = resumeMs;
    std::sort(sorted.begin(), sorted.end());
    // For an even count this takes the upper middle: sorted [1, 2, 3, 9] gives 3. Stations at -1
    // sort first and pull the median down, which is why allResumed is reported too.
    const int median = sorted.isEmpty() ? -1 : sorted.at(sorted.size() / 2);
    const int longest = sorted.isEmpty() ? -1 : sorted.last();
    const bool allResumed = std::none_of(sorted.cbegin(), sorted.cend(), [](int ms) { return ms < 0; });
    return QStringLiteral("saves counted %1 (found kept after a lost answer %2), lost %3, doubled %4, stored but not counted %5; "
                          "timesheet %6 (%7); stations saving again after the kill: median %8 s, longest %9 s%10")
        .arg(committed)
        .arg(keptEarlier)
        .arg(lost)
        .arg(doubled)
        .arg(strays)
        .arg(timesheetSound ? QStringLiteral("equals the records") : QStringLiteral("DIFFERS"))
        .arg(integrity)
        .arg(median / 1000.0, 0, 'f', 1)
        .arg(longest / 1000.0, 0, 'f', 1)
        .arg(allResumed ? QString() : QStringLiteral(" (a station never saved again)"));
}

bool Result::passed(int limitMs) const
{
    // With no stations, resumeMs is empty and this test holds; committed > 0 still has to hold.
    const bool resumed = std::all_of(resumeMs.cbegin(), resumeMs.cend(), [&](int ms) { return ms >= 0 && ms <= limitMs; });
    return committed > 0 && lost == 0 && doubled == 0 && strays == 0 && timesheetSound && resumed;
}

} // namespace failover
