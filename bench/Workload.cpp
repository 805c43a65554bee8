// Many workstations at once: the shared work of the concurrency test and benchmark.
#include "Workload.h"

#include "app/ConnectionSettings.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/SqlFormat.h"
#include "journal/RecordStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <QVector>

#include <memory>
#include <stdexcept>

namespace workload {

namespace {

// Advisory lock key for the start gate. The runner holds it exclusively while the stations queue
// for it shared.
constexpr int BarrierLock = 424242;
const QString StationFlag = QStringLiteral("--station");
// Fixture rows are found by this caption prefix, so they can live beside a plant's other data.
const QString FixturePrefix = QStringLiteral("Нагрузка");

// Few workers, days and shifts: the stations keep meeting on the same cells.
const QVector<QDate> Days = {QDate(2026, 11, 30), QDate(2026, 12, 1)};
const QVector<int> Shifts = {1, 2};

// Integers go into SQL text through sql::integer.
QString n(qint64 v) { return sql::integer(v); }

} // namespace

// Both lists are ordered by id, so every station indexes the same workers and operations. It
// throws runtime_error when either list is empty; prepare relies on that to create the fixture.
Fixture loadFixture(TDataModule6 &module)
{
    Fixture f;
    // module.Control is reused for both queries and closed before each setSql.
    Dataset *q = module.Control;
    q->close();
    q->setSql(QStringLiteral("select id from accounts_dep.person where fio like ") + sql::quote(FixturePrefix + QLatin1Char('%'))
              + QStringLiteral(" order by id"));
    q->open();
    for (q->first(); !q->eof(); q->next())
        f.workers.append(int(q->asInt(QStringLiteral("id"))));
    q->close();
    q->setSql(QStringLiteral("select o.id, o.i_id from accounts_dep.oper o join accounts_dep.vid_oper v on v.id=o.vid "
                             "where v.vid like ") + sql::quote(FixturePrefix + QLatin1Char('%'))
              + QStringLiteral(" order by o.id"));
    q->open();
    for (q->first(); !q->eof(); q->next())
        f.operations.append({int(q->asInt(QStringLiteral("id"))), int(q->asInt(QStringLiteral("i_id")))});
    q->close();
    if (f.workers.isEmpty() || f.operations.isEmpty())
        throw std::runtime_error("the workload fixture is missing");
    return f;
}

namespace {

template<typename T>
const T &pick(QRandomGenerator &random, const QVector<T> &from)
{
    // The upper bound of bounded is exclusive, so any index of the vector can come out. Callers
    // pass fixture lists that loadFixture guarantees are non-empty, or the constant Days and
    // Shifts.
    return from.at(int(random.bounded(quint32(from.size()))));
}

// Quantity is 1 to 20, hours 0 to 8 and colour 0 or 1, since bounded excludes its upper bound.
records::Record randomRecord(QRandomGenerator &random, const Fixture &f)
{
    records::Record r;
    const Operation &op = pick(random, f.operations);
    r.workerId = pick(random, f.workers);
    r.operId = op.id;
    r.itemId = op.itemId;
    r.price = QStringLiteral("1.5");
    r.quantity = int(random.bounded(1, 21));
    r.rejects = 0;
    r.hours = int(random.bounded(0, 9));
    r.colour = int(random.bounded(2));
    r.shift = pick(random, Shifts);
    r.day = pick(random, Days);
    return r;
}

// A record some station wrote; 0 when there is none.
struct Existing
{
    int id = 0;
    int shift = 1;
    int itemId = 0;
    QDate day;
};

// With mainOnly set, rows whose o_id is 7779 are left out. An empty result leaves id 0, which the
// callers take as "skip".
Existing randomExisting(TDataModule6 &module, bool mainOnly)
{
    Dataset *q = module.Control;
    q->close();
    q->setSql(QStringLiteral("select id, smena, i_id, data from accounts_dep.smena")
              + (mainOnly ? QStringLiteral(" where o_id<>7779") : QString()) + QStringLiteral(" order by random() limit 1"));
    q->open();
    Existing e;
    if (!q->isEmpty())
        e = {int(q->asInt(QStringLiteral("id"))), int(q->asInt(QStringLiteral("smena"))),
             int(q->asInt(QStringLiteral("i_id"))), q->value(QStringLiteral("data")).toDate()};
    q->close();
    return e;
}

// A Saved outcome raises the caller's own counter, added or changed; the other outcomes go to the
// shared fields.
void count(Counts &c, records::Outcome outcome, int &done)
{
    switch (outcome) {
    case records::Outcome::Saved: ++done; break;
    case records::Outcome::Duplicate: ++c.duplicates; break;
    case records::Outcome::Gone: ++c.gone; break;
    }
}

// Inserts one or two person_temp rows for a random existing record, then hands them to
// addBrigadeShares. If the record vanishes first, it counts a refusal and stops.
void shareWithBrigade(TDataModule6 &module, QRandomGenerator &random, const Fixture &f, Counts &c, Command &command)
{
    const Existing main = randomExisting(module, true);
    if (main.id == 0)
        return;
    QVector<records::Share> shares;
    const int members = int(random.bounded(1, 3));
    for (int i = 0; i < members; ++i) {
        const int worker = pick(random, f.workers);
        const int hours = int(random.bounded(1, 5));
        QVariant row;
        try {
            row = module.lookUp(QStringLiteral("insert into accounts_dep.person_temp(id_smena, id_person, f_count, f_time) "
                                               "values(") + n(main.id) + QLatin1Char(',') + n(worker)
                                    + QStringLiteral(", 2.5, ") + n(hours) + QStringLiteral(") returning id"),
                                QStringLiteral("id"));
        } catch (const DbError &) {
            // The main record was deleted by another station meanwhile.
            ++c.refused;
            return;
        }
        // The new row's id is kept with the share, so addBrigadeShares can refer to the row just
        // inserted.
        shares.append({worker, QStringLiteral("2.5"), n(hours), int(row.toLongLong())});
    }
    records::addBrigadeShares(module, shares, main.itemId, main.day, main.shift, 0, command);
    // Members are counted only once addBrigadeShares has returned.
    c.shares += members;
}

// SameRecord has every station add one fixed record once, so the totals show how many were kept
// and how many refused as duplicates. Mixed splits the dice 0 to 99 into add 45%, change 25%,
// remove 20% and brigade shares 10%.
Counts work(TDataModule6 &module, unsigned seed, int operations, Task task)
{
    const Fixture f = loadFixture(module);
    QRandomGenerator random(seed);
    Dataset insert(module.ADO_DB);
    Command command(module.ADO_DB);
    Counts c;
    if (task == Task::SameRecord) {
        records::Record r;
        r.workerId = f.workers.first();
        r.operId = f.operations.first().id;
        r.itemId = f.operations.first().itemId;
        r.price = QStringLiteral("2");
        r.quantity = 10;
        r.hours = 8;
        r.shift = 1;
        r.day = Days.first();
        count(c, records::add(module, r, insert).outcome, c.added);
        return c;
    }
    for (int i = 0; i < operations; ++i) {
        const quint32 dice = random.bounded(100u);
        // A month closed by an administrator meanwhile refuses the whole write.
        try {
            if (dice < 45) {
                count(c, records::add(module, randomRecord(random, f), insert).outcome, c.added);
            } else if (dice < 70) {
                const Existing e = randomExisting(module, true);
                // An iteration that finds no record still uses up one of the operations.
                if (e.id == 0)
                    continue;
                records::Record r = randomRecord(random, f);
                r.shift = e.shift; // a record keeps the shift of the list it is changed from
                count(c, records::change(module, e.id, r, command).outcome, c.changed);
            } else if (dice < 90) {
                const Existing e = randomExisting(module, false);
                if (e.id == 0)
                    continue;
                records::remove(module, QStringLiteral("delete from accounts_dep.smena where id=") + n(e.id));
                ++c.removed;
            } else {
                shareWithBrigade(module, random, f, c, command);
            }
        } catch (const DbError &e) {
            // Only the month-closed refusal is counted. Any other database error ends the station.
            if (!e.message().contains(QStringLiteral("Месяц закрыт для изменений")))
                throw;
            ++c.closed;
        }
    }
    return c;
}

// A connection of its own, under its own name, kept apart from the module's. runStations holds the
// barrier lock on it.
QSqlDatabase openPlain(const QString &name, const QString &database, const QString &socket)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(connection_settings::connectionString(database, socket));
    if (!db.open())
        throw std::runtime_error(("cannot connect: " + db.lastError().text()).toStdString());
    return db;
}

// The statement must name its result column v.
qint64 scalar(TDataModule6 &module, const QString &text)
{
    return module.lookUp(text, QStringLiteral("v")).toLongLong();
}

} // namespace

Counts &Counts::operator+=(const Counts &o)
{
    added += o.added;
    changed += o.changed;
    removed += o.removed;
    shares += o.shares;
    duplicates += o.duplicates;
    gone += o.gone;
    refused += o.refused;
    closed += o.closed;
    return *this;
}

QString Counts::line() const
{
    return QStringLiteral("added %1 changed %2 removed %3 shares %4 duplicates %5 gone %6 refused %7 closed %8")
        .arg(added).arg(changed).arg(removed).arg(shares).arg(duplicates).arg(gone).arg(refused).arg(closed);
}

// Reads the numbers at odd positions, in the order line writes them: "added 3 changed 1 …" gives
// added 3 and changed 1. Missing words leave zeros.
Counts Counts::fromLine(const QString &line)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '));
    Counts c;
    int *fields[] = {&c.added, &c.changed, &c.removed, &c.shares, &c.duplicates, &c.gone, &c.refused, &c.closed};
    for (int i = 0; i < 8 && 2 * i + 1 < w.size(); ++i)
        *fields[i] = w.at(2 * i + 1).toInt();
    return c;
}

QString Integrity::line() const
{
    return QStringLiteral("duplicate keys %1, wrong cells %2, empty rows %3, duplicate records %4, "
                          "hours: records %5, timesheet %6")
        .arg(duplicateKeys).arg(wrongCells).arg(emptyRows).arg(duplicateRecords).arg(recordHours).arg(timesheetHours);
}

// Four workers, one group, two operation kinds and two products, so the final insert makes 2 × 2 =
// 4 operations.
void createFixture(TDataModule6 &module)
{
    Command sql(module.ADO_DB);
    for (int i = 1; i <= 4; ++i)
        sql.execute(QStringLiteral("insert into accounts_dep.person (fio, s_staffpos_hl) values (")
                    + sql::quote(FixturePrefix + QLatin1Char(' ') + QString::number(i)) + QStringLiteral(", 'Сборщик')"));
    sql.execute(QStringLiteral("insert into cmn_classifier.item (s_caption, b_excluded) values ('Нагрузка, группа', 0)"));
    sql.execute(QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('Нагрузка, сборка'), ('Нагрузка, шлифовка')"));
    for (int i = 1; i <= 2; ++i)
        sql.execute(QStringLiteral("insert into cmn_gds_and_srv.gds_and_srv (s_caption, s_description, id_msm_bs, massa, "
                                   "id_class_item) select 'Нагрузка, изделие %1', '', 6, 1, id from cmn_classifier.item "
                                   "where s_caption='Нагрузка, группа'").arg(i));
    sql.execute(QStringLiteral("insert into accounts_dep.oper (vid, naimen, i_id, cena_new) "
                               "select v.id, 0, g.id, 1.5 from accounts_dep.vid_oper v, cmn_gds_and_srv.gds_and_srv g "
                               "where v.vid like 'Нагрузка%' and g.s_caption like 'Нагрузка%'"));
}

Integrity check(TDataModule6 &module)
{
    QStringList cells;
    // Builds the day columns d1 to d31 for the queries below.
    for (int d = 1; d <= 31; ++d)
        cells.append(QStringLiteral("d%1").arg(d));
    const QString all = cells.join(QLatin1Char(','));
    Integrity r;
    // Rows with smena > 0 must be unique per worker, shift, month and year. Rows with smena = 0
    // must be unique by type, night, month, year and group.
    r.duplicateKeys =
        scalar(module, QStringLiteral("select count(*) as v from (select 1 from accounts_dep.h_tabel where smena>0 "
                                      "group by w_id, smena, month, year having count(*)>1 union all "
                                      "select 1 from accounts_dep.h_tabel where smena=0 group by w_id, i_type, i_night, "
                                      "month, year, id_nom having count(*)>1) k"));
    // The timesheet recomputed from the records in one statement, cell by cell.
    r.wrongCells = scalar(module,
        QStringLiteral("with rec as (select w_id, smena, extract(year from data)::int as year, "
                       "extract(month from data)::int as month, extract(day from data)::int as day, sum(time) as hours "
                       "from accounts_dep.smena group by 1, 2, 3, 4, 5), "
                       "cells as (select h.w_id, h.smena, h.year, h.month, c.day::int as day, c.hours "
                       "from accounts_dep.h_tabel h cross join lateral unnest(array[") + all
            + QStringLiteral("]) with ordinality as c(hours, day) where h.smena>0 and c.hours is not null) "
                             "select count(*) as v from rec full join cells using (w_id, smena, year, month, day) "
                             "where rec.hours is distinct from cells.hours"));
    // A row whose 31 cells are all null holds no hours.
    r.emptyRows = scalar(module, QStringLiteral("select count(*) as v from accounts_dep.h_tabel where coalesce(") + all
                                     + QStringLiteral(") is null"));
    // The same worker, operation, item, day, shift and colour stored more than once, leaving out
    // o_id 7779.
    r.duplicateRecords = scalar(module, QStringLiteral("select count(*) as v from (select 1 from accounts_dep.smena where "
                                                       "o_id<>7779 group by w_id, o_id, i_id, data, smena, color "
                                                       "having count(*)>1) k"));
    // Both totals are computed so they can be compared: every record's hours against the shift
    // rows' day cells.
    r.recordHours = scalar(module, QStringLiteral("select coalesce(sum(time), 0) as v from accounts_dep.smena"));
    r.timesheetHours = scalar(module, QStringLiteral("select coalesce(sum(") + TDataModule6::dayHoursSum()
                                          + QStringLiteral("), 0) as v from accounts_dep.h_tabel where smena>0"));
    return r;
}

bool isStationCall(int argc, char **argv) { return argc > 1 && StationFlag == QString::fromLocal8Bit(argv[1]); }

// Arguments are flag, database, socket, seed, operation count and task. Fewer than seven (with the
// program path) returns 2.
int stationMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    QTextStream out(stdout);
    try {
        TDataModule6 module;
        module.ADO_DB->setConnectionString(connection_settings::connectionString(args.at(2), args.at(3)));
        module.ADO_DB->open();
        // Everyone starts when the runner lets go of the lock.
        module.lookUp(QStringLiteral("select pg_advisory_lock_shared(%1) as v").arg(BarrierLock), QStringLiteral("v"));
        module.lookUp(QStringLiteral("select pg_advisory_unlock_shared(%1) as v").arg(BarrierLock), QStringLiteral("v"));
        // Any task word other than "same" runs the mixed work.
        const Task task = args.at(6) == QLatin1String("same") ? Task::SameRecord : Task::Mixed;
        const Counts c = work(module, args.at(4).toUInt(), args.at(5).toInt(), task);
        // The runner parses the last output line, so the counts line must come last.
        out << c.line() << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        out << "failed: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

Counts runStations(const Run &run)
{
    // The connection is used inside the braces so that no QSqlDatabase copy is left when
    // removeDatabase runs at the end.
    const QString name = QStringLiteral("workload_barrier");
    Counts total;
    {
        QSqlDatabase barrier = openPlain(name, run.database, run.socket);
        QSqlQuery q(barrier);
        // The exclusive lock is taken before any station starts, so none can pass the gate early.
        if (!q.exec(QStringLiteral("select pg_advisory_lock(%1)").arg(BarrierLock)))
            throw std::runtime_error(q.lastError().text().toStdString());

        std::vector<std::unique_ptr<QProcess>> stations;
        for (int i = 0; i < run.stations; ++i) {
            auto p = std::make_unique<QProcess>();
            // Merged channels let a failure message and the counts line be read together.
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {StationFlag, run.database, run.socket, QString::number(run.seed * 1000 + unsigned(i)),
                      QString::number(run.operations),
                      run.task == Task::SameRecord ? QStringLiteral("same") : QStringLiteral("mixed")});
            stations.push_back(std::move(p));
        }
        // Wait until every station queues on the lock, then let all go at once.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // Each station waiting on the gate shows as one ungranted advisory lock on the key.
            // The stations get 60 s to appear.
            q.exec(QStringLiteral("select count(*) from pg_locks where locktype='advisory' and objid=%1 and not granted")
                       .arg(BarrierLock));
            if (q.next() && q.value(0).toInt() >= run.stations)
                break;
            if (waited.elapsed() > 60000)
                throw std::runtime_error("the stations did not start");
            QThread::msleep(10);
        }
        // Releasing the lock lets every queued station go at once.
        q.exec(QStringLiteral("select pg_advisory_unlock(%1)").arg(BarrierLock));

        QString failures;
        for (auto &p : stations) {
            p->waitForFinished(-1);
            const QString output = QString::fromUtf8(p->readAll()).trimmed();
            // A failed station's whole output goes into the message; a good one contributes only
            // its last line.
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
                failures += output + QLatin1Char('\n');
            else
                total += Counts::fromLine(output.split(QLatin1Char('\n')).last());
        }
        if (!failures.isEmpty())
            throw std::runtime_error(("a station failed: " + failures).toStdString());
    }
    QSqlDatabase::removeDatabase(name);
    return total;
}

} // namespace workload
