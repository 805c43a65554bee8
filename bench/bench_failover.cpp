// Eight stations saving while the primary database server is killed: run by the failover test and benchmark.
//   bench_failover prepare DATABASE SERVERS PORT
//   bench_failover round DATABASE SERVERS PORT ROUND SECONDS KILL-AFTER-MS 'KILL COMMAND'
// SERVERS is a list as a station's smena.conf gives it. Exit code
// 0 when no save was lost or doubled, the timesheet equals the records and
// every station saved again within 30 s of the kill.
#include "Failover.h"

#include <QCoreApplication>
#include <QTextStream>

#include <stdexcept>

int main(int argc, char *argv[])
{
    if (failover::isStationCall(argc, argv))
        return failover::stationMain(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    const QString mode = args.value(1);
    if (args.size() < 5 || (mode == QLatin1String("round") && args.size() < 9)) {
        out << "usage: bench_failover prepare|round DATABASE SERVERS PORT [ROUND SECONDS KILL-AFTER-MS 'KILL COMMAND']"
            << Qt::endl;
        return 2;
    }
    connection_settings::Target target;
    target.database = args.at(2);
    target.server = args.at(3);
    target.port = args.at(4).toInt();
    try {
        if (mode == QLatin1String("prepare")) {
            const QString wrong = failover::prepare(target);
            out << (wrong.isEmpty() ? QStringLiteral("saves reach the primary and reports the standby, whichever server is listed first")
                                    : QStringLiteral("failed: ") + wrong)
                << Qt::endl;
            return wrong.isEmpty() ? 0 : 1;
        }
        failover::Round round;
        round.target = target;
        round.number = args.at(5).toInt();
        round.seconds = args.at(6).toInt();
        round.killAfterMs = args.at(7).toInt();
        round.killCommand = args.at(8);
        const failover::Result result = failover::run(round);
        out << "round " << round.number << ": " << result.report() << Qt::endl;
        return result.passed(30000) ? 0 : 1;
    } catch (const std::exception &e) {
        out << "failed: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}
