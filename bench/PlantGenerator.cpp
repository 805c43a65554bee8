// Generated plants for the benchmarks: workers, products, a month of work.
#include "PlantGenerator.h"

#include "data/Command.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "timesheets/MonthRebuild.h"

#include <QDate>
#include <QString>

namespace plant {

QString connectionString(const QString &database, const QString &socket, int port)
{
    const QString user = qEnvironmentVariable("SMENA_BENCH_USER");
    // When SMENA_BENCH_USER is unset or empty, the program's own account is used; otherwise that
    // user is used, with "-" passed as the password argument.
    if (user.isEmpty())
        return connection_settings::connectionString(database, socket, port);
    return connection_settings::connectionString(database, socket, port, user, QStringLiteral("-"));
}

void generate(TDataModule6 &module, int workers, int month, int year)
{
    // Statements run in order because each later one finds the rows of earlier ones by their
    // caption prefixes.
    Command sql(module.ADO_DB);
    const QString first = QStringLiteral("make_date(%1, %2, 1)").arg(year).arg(month);
    // Fixes the session's random() sequence.
    sql.execute(QStringLiteral("select setseed(0.5)"));
    sql.execute(QStringLiteral("insert into accounts_dep.person (fio, s_staffpos_hl) "
                               "select 'Рабочий ' || i, 'Станочник' from generate_series(1, %1) i").arg(workers));
    sql.execute(QStringLiteral("insert into cmn_classifier.item (s_caption, b_excluded) "
                               "select 'Группа ' || i, 0 from generate_series(1, 5) i"));
    sql.execute(QStringLiteral("insert into accounts_dep.vid_oper (vid) select 'Операция ' || i from generate_series(1, 6) i"));
    // Forty products, each placed in a group whose id is offset by i % 5 from the lowest group id.
    sql.execute(QStringLiteral("insert into cmn_gds_and_srv.gds_and_srv (s_caption, s_description, id_msm_bs, massa, id_class_item) "
                               "select 'Изделие ' || i, '', 6, 1, (select min(id) from cmn_classifier.item where s_caption like 'Группа%') "
                               "+ i % 5 from generate_series(1, 40) i"));
    // Every operation kind is paired with every product: 6 × 40 = 240 operations.
    sql.execute(QStringLiteral("insert into accounts_dep.oper (vid, naimen, i_id, cena_new) "
                               "select v.id, 0, g.id, 2 from accounts_dep.vid_oper v, cmn_gds_and_srv.gds_and_srv g "
                               "where v.vid like 'Операция%' and g.s_caption like 'Изделие%'"));
    // One record per worker per Monday to Friday (isodow < 6). The operation is the one at offset
    // (p.id * 7 + day) % 200 among those with id below 7777; worker 3 on day 10 gives offset 31.
    sql.execute(QStringLiteral(
        "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok) "
        "select p.id, o.i_id, o.id, 1.5 + (p.id % 7) * 0.25, 20 + p.id % 30, p.id % 3, d::date, 1 + p.id % 4, 0, 8, now(), 'ok' "
        "from accounts_dep.person p cross join generate_series(%1, (%1 + interval '1 month')::date - 1, interval '1 day') d "
        "join lateral (select id, i_id from accounts_dep.oper where id < 7777 order by id offset (p.id * 7 + extract(day from d)::int) % 200 limit 1) o on true "
        "where p.fio like 'Рабочий%' and extract(isodow from d) < 6 "
        // As a plant enters them: day by day, so a day's records lie together.
        "order by d, p.id").arg(first));
    // Only workers whose id is a multiple of 5 get these lines. The night flag alternates as (p.id
    // / 5) % 2: id 5 gives 1, id 10 gives 0.
    sql.execute(QStringLiteral(
        "insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night) "
        "select (select min(id) from cmn_classifier.item where s_caption like 'Группа%') + p.id % 5, 7777 + p.id % 2, p.id, d::date, "
        "%2, %3, 1, 1 + p.id % 4, 150, 0, (p.id / 5) % 2 "
        "from accounts_dep.person p cross join generate_series(%1, (%1 + interval '1 month')::date - 1, interval '1 day') d "
        "where p.fio like 'Рабочий%' and p.id % 5 = 0 and extract(isodow from d) < 6").arg(first).arg(month).arg(year));
    // The rebuilds run after the records exist, so the timesheet rows are made from them.
    rebuild::run(module, rebuild::Kind::Shift, month, year);
    rebuild::run(module, rebuild::Kind::Fatigue, month, year);
    // Refreshes planner statistics after the bulk inserts, so timed queries do not run on stale
    // estimates.
    sql.execute(QStringLiteral("analyze"));
}

void openJournalDay(TDataModule6 &module, const QDate &day)
{
    for (int shift = 1; shift <= 4; ++shift) {
        Dataset *list = module.shiftList(shift);
        // Each list is closed before its parameters change and then reopened, so it shows the new
        // day.
        list->close();
        list->setParam(QStringLiteral("data"), day);
        list->setParam(QStringLiteral("ok"), QStringLiteral("ta"));
        list->open();
    }
}

} // namespace plant
