-- Smena demo data: a small furniture plant with two months of work up to
-- today. Load after schema.sql. Each worker's id is at once the client's
-- person id, the ERP person id and the personnel code.

set datestyle = 'ISO, DMY';

insert into cmn_contractor.person (id, s_caption, s_code) values
(101, 'Иванов А.А.', '101'),
(102, 'Петров И.П.', '102'),
(103, 'Сидоров С.В.', '103'),
(104, 'Кузнецов Н.Н.', '104'),
(105, 'Смирнов В.М.', '105'),
(106, 'Попов Е.Д.', '106'),
(107, 'Васильев П.С.', '107'),
(108, 'Соколов О.И.', '108'),
(109, 'Михайлов Г.К.', '109'),
(110, 'Новиков Л.Ф.', '110'),
(111, 'Фёдоров А.А.', '111'),
(112, 'Морозов И.П.', '112'),
(113, 'Волков С.В.', '113'),
(114, 'Алексеев Н.Н.', '114'),
(115, 'Лебедев В.М.', '115'),
(116, 'Семёнов Е.Д.', '116'),
(117, 'Егоров П.С.', '117'),
(118, 'Павлов О.И.', '118'),
(119, 'Козлов Г.К.', '119'),
(120, 'Степанов Л.Ф.', '120'),
(121, 'Николаев А.А.', '121'),
(122, 'Орлов И.П.', '122'),
(123, 'Андреев С.В.', '123'),
(124, 'Макаров Н.Н.', '124'),
(125, 'Никитин В.М.', '125'),
(126, 'Захаров Е.Д.', '126'),
(127, 'Зайцев П.С.', '127'),
(128, 'Соловьёв О.И.', '128'),
(129, 'Борисов Г.К.', '129'),
(130, 'Д''Артаньян Л.Ф.', '130');

insert into accounts_dep.person (id, fio, s_staffpos_hl) values
(101, 'Иванов А.А.', 'Сборщик мебели'),
(102, 'Петров И.П.', 'Шлифовщик'),
(103, 'Сидоров С.В.', 'Маляр'),
(104, 'Кузнецов Н.Н.', 'Станочник'),
(105, 'Смирнов В.М.', 'Упаковщик'),
(106, 'Попов Е.Д.', 'Сборщик мебели'),
(107, 'Васильев П.С.', 'Шлифовщик'),
(108, 'Соколов О.И.', 'Маляр'),
(109, 'Михайлов Г.К.', 'Станочник'),
(110, 'Новиков Л.Ф.', 'Упаковщик'),
(111, 'Фёдоров А.А.', 'Сборщик мебели'),
(112, 'Морозов И.П.', 'Шлифовщик'),
(113, 'Волков С.В.', 'Маляр'),
(114, 'Алексеев Н.Н.', 'Станочник'),
(115, 'Лебедев В.М.', 'Упаковщик'),
(116, 'Семёнов Е.Д.', 'Сборщик мебели'),
(117, 'Егоров П.С.', 'Шлифовщик'),
(118, 'Павлов О.И.', 'Маляр'),
(119, 'Козлов Г.К.', 'Станочник'),
(120, 'Степанов Л.Ф.', 'Упаковщик'),
(121, 'Николаев А.А.', 'Сборщик мебели'),
(122, 'Орлов И.П.', 'Шлифовщик'),
(123, 'Андреев С.В.', 'Маляр'),
(124, 'Макаров Н.Н.', 'Станочник'),
(125, 'Никитин В.М.', 'Упаковщик'),
(126, 'Захаров Е.Д.', 'Сборщик мебели'),
(127, 'Зайцев П.С.', 'Шлифовщик'),
(128, 'Соловьёв О.И.', 'Маляр'),
(129, 'Борисов Г.К.', 'Станочник'),
(130, 'Д''Артаньян Л.Ф.', 'Упаковщик');

insert into cmn_department.department (id, id_branch, s_code, s_caption, s_description, id_parent) values
(1, 1, '01', 'Мебельный цех', '', null),
(2, 1, '02', 'Малярный участок', '', 1);

insert into hrms_staffpos.staffpos (id, id_department, s_code, s_caption, d_begin, d_end, s_description) values
(1, 1, '101', 'Сборщик мебели', '01.01.2020', null, ''),
(2, 1, '102', 'Шлифовщик', '01.01.2020', null, ''),
(3, 2, '201', 'Маляр', '01.01.2020', null, ''),
(4, 1, '103', 'Станочник', '01.01.2020', null, ''),
(5, 1, '104', 'Упаковщик', '01.01.2020', null, ''),
(6, 1, '105', 'Мастер смены', '01.01.2020', null, '');

insert into adm_role.roles (id, s_name, s_caption, d_begin, d_end, b_active) values
(1, 'worker', 'Рабочий', '01.01.2020', null, 'true'),
(2, 'foreman', 'Мастер', '01.01.2020', null, 'true');

-- Nomenclature groups; the last one is no longer in use.
insert into cmn_classifier.item (id, id_classifier, id_level, s_code, s_caption, b_excluded) values
(11, 1, 2, '11', 'Шкафы', 0),
(12, 1, 2, '12', 'Столы', 0),
(13, 1, 2, '13', 'Стулья', 0),
(14, 1, 2, '14', 'Кровати', 0),
(15, 1, 2, '15', 'Комоды (снято с производства)', 1);

insert into cmn_gds_and_srv.gds_and_srv (id, s_caption, s_description, id_msm_bs, massa, id_class_item) values
(101, 'ШК-800', '', 6, 2, 11),
(102, 'ШК-1200', '', 6, 3, 11),
(103, 'ШК-КУПЕ-1600', '', 6, 4.5, 11),
(104, 'СТ-ОБЕД-90', '', 6, 1, 12),
(105, 'СТ-ПИСЬМ-120', '', 6, 1.5, 12),
(106, 'Стол O''NEIL', '', 6, 2, 12),
(107, 'СТУЛ-ВЕНА', '', 6, 0.5, 13),
(108, 'СТУЛ-БАР', '', 6, 0.5, 13),
(109, 'КР-160', '', 6, 3, 14),
(110, 'КР-90', '', 6, 2, 14),
(111, 'КМ-4', '', 6, 2, 15);

insert into accounts_dep.vid_oper (id, vid) values
(1, 'Распил'),
(2, 'Кромление'),
(3, 'Сборка'),
(4, 'Шлифовка'),
(5, 'Окраска'),
(6, 'Упаковка');

-- Every product gets each kind, finished (0) and, for cutting and edging, semi-finished (1).
insert into accounts_dep.oper (vid, naimen, i_id, cena_new)
select k.id, n.naimen, g.id, 0
  from cmn_gds_and_srv.gds_and_srv g
 cross join accounts_dep.vid_oper k
 cross join (values (0), (1)) as n(naimen)
 where g.id between 101 and 111
   and k.id between 1 and 6
   and (n.naimen = 0 or k.id in (1, 2))
 order by g.id, k.id, n.naimen;

-- One or two norms per operation; the least price is the current one.
insert into accounts_dep.norm (o_id, norma, prize, price)
select o.id, 10 + o.vid * 5, 0, round((5 + o.vid * 3.5 + (o.i_id - 100) * 1.25)::numeric, 2)::float8
  from accounts_dep.oper o where o.id not in (7777, 7778, 7779);
insert into accounts_dep.norm (o_id, norma, prize, price)
select o.id, 20 + o.vid * 5, 10, round((7 + o.vid * 3.5 + (o.i_id - 100) * 1.25)::numeric, 2)::float8
  from accounts_dep.oper o where o.id not in (7777, 7778, 7779) and o.vid in (3, 5);

-- Production records from the first day of last month up to today, Sundays
-- off. Workers keep a shift (101-110 first, 111-120 second, 121-130 third);
-- some stay for overtime. Older records are approved, the last days not yet.
with days as (
    select d::date as data
      from generate_series(date_trunc('month', current_date) - interval '1 month',
                           current_date, interval '1 day') d
     where extract(isodow from d) <> 7
),
work as (
    select w.id as w_id, days.data,
           case when w.id <= 110 then 1 when w.id <= 120 then 2 else 3 end as smena,
           (w.id * 7 + extract(doy from days.data)::int) as seed
      from accounts_dep.person w cross join days
     where (w.id + extract(doy from days.data)::int) % 9 <> 0
),
jobs as (
    select w_id, data, smena, seed, 1 as part, 8 as time from work
    union all
    select w_id, data, 4, seed + 3, 2, 3 from work where seed % 5 = 0
),
picked as (
    select j.*, 101 + (j.seed % 10) as i_id, 1 + ((j.seed / 10) % 6) as vid from jobs j
)
insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize)
select p.w_id, p.i_id, o.id,
       (select min(n.price) from accounts_dep.norm n where n.o_id = o.id),
       5 + p.seed % 17, case when p.seed % 11 = 0 then 1 else 0 end,
       p.data, p.smena,
       case when p.vid = 5 then p.seed % 4 else 0 end,
       p.time, p.data::timestamp,
       case when p.data >= current_date - 2 then 'no'
            when p.data < current_date - 40 and p.seed % 3 = 0 then 'да'
            else 'ok' end,
       0
  from picked p
  join accounts_dep.oper o on o.i_id = p.i_id and o.vid = p.vid and o.naimen = 0;

-- Household works and average piecework lines of some workers.
insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night)
select 11 + (w.id % 4), case when w.id % 2 = 0 then 7777 else 7778 end, w.id, d::date,
       extract(month from d)::int, extract(year from d)::int, 1,
       2 + w.id % 3,
       case when w.id % 2 = 0 then 100 else 150 end
         * case when extract(isodow from d) = 6 then 2 else 1 end
         * case when w.id % 5 = 0 then 1.2 else 1 end,
       case when extract(isodow from d) = 6 then 1 else 0 end,
       case when w.id % 5 = 0 then 1 else 0 end
  from accounts_dep.person w
 cross join generate_series(date_trunc('month', current_date) - interval '1 month',
                            current_date, interval '4 day') d
 where w.id % 6 in (0, 1);

-- The hours timesheet as the month rebuilds leave it.
insert into accounts_dep.h_tabel (w_id, month, year, smena, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13, d14, d15, d16, d17, d18, d19, d20, d21, d22, d23, d24, d25, d26, d27, d28, d29, d30, d31)
select w_id, extract(month from data)::int, extract(year from data)::int, smena,
       sum(time) filter (where extract(day from data) = 1) as d1,
       sum(time) filter (where extract(day from data) = 2) as d2,
       sum(time) filter (where extract(day from data) = 3) as d3,
       sum(time) filter (where extract(day from data) = 4) as d4,
       sum(time) filter (where extract(day from data) = 5) as d5,
       sum(time) filter (where extract(day from data) = 6) as d6,
       sum(time) filter (where extract(day from data) = 7) as d7,
       sum(time) filter (where extract(day from data) = 8) as d8,
       sum(time) filter (where extract(day from data) = 9) as d9,
       sum(time) filter (where extract(day from data) = 10) as d10,
       sum(time) filter (where extract(day from data) = 11) as d11,
       sum(time) filter (where extract(day from data) = 12) as d12,
       sum(time) filter (where extract(day from data) = 13) as d13,
       sum(time) filter (where extract(day from data) = 14) as d14,
       sum(time) filter (where extract(day from data) = 15) as d15,
       sum(time) filter (where extract(day from data) = 16) as d16,
       sum(time) filter (where extract(day from data) = 17) as d17,
       sum(time) filter (where extract(day from data) = 18) as d18,
       sum(time) filter (where extract(day from data) = 19) as d19,
       sum(time) filter (where extract(day from data) = 20) as d20,
       sum(time) filter (where extract(day from data) = 21) as d21,
       sum(time) filter (where extract(day from data) = 22) as d22,
       sum(time) filter (where extract(day from data) = 23) as d23,
       sum(time) filter (where extract(day from data) = 24) as d24,
       sum(time) filter (where extract(day from data) = 25) as d25,
       sum(time) filter (where extract(day from data) = 26) as d26,
       sum(time) filter (where extract(day from data) = 27) as d27,
       sum(time) filter (where extract(day from data) = 28) as d28,
       sum(time) filter (where extract(day from data) = 29) as d29,
       sum(time) filter (where extract(day from data) = 30) as d30,
       sum(time) filter (where extract(day from data) = 31) as d31
  from accounts_dep.smena
 group by w_id, extract(month from data), extract(year from data), smena;

insert into accounts_dep.h_tabel (w_id, month, year, i_type, i_night, id_nom, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13, d14, d15, d16, d17, d18, d19, d20, d21, d22, d23, d24, d25, d26, d27, d28, d29, d30, d31)
select id_p::int, i_mnth, i_year, id_o::int, i_night, id_nom,
       sum(cnt) filter (where extract(day from d_date) = 1) as d1,
       sum(cnt) filter (where extract(day from d_date) = 2) as d2,
       sum(cnt) filter (where extract(day from d_date) = 3) as d3,
       sum(cnt) filter (where extract(day from d_date) = 4) as d4,
       sum(cnt) filter (where extract(day from d_date) = 5) as d5,
       sum(cnt) filter (where extract(day from d_date) = 6) as d6,
       sum(cnt) filter (where extract(day from d_date) = 7) as d7,
       sum(cnt) filter (where extract(day from d_date) = 8) as d8,
       sum(cnt) filter (where extract(day from d_date) = 9) as d9,
       sum(cnt) filter (where extract(day from d_date) = 10) as d10,
       sum(cnt) filter (where extract(day from d_date) = 11) as d11,
       sum(cnt) filter (where extract(day from d_date) = 12) as d12,
       sum(cnt) filter (where extract(day from d_date) = 13) as d13,
       sum(cnt) filter (where extract(day from d_date) = 14) as d14,
       sum(cnt) filter (where extract(day from d_date) = 15) as d15,
       sum(cnt) filter (where extract(day from d_date) = 16) as d16,
       sum(cnt) filter (where extract(day from d_date) = 17) as d17,
       sum(cnt) filter (where extract(day from d_date) = 18) as d18,
       sum(cnt) filter (where extract(day from d_date) = 19) as d19,
       sum(cnt) filter (where extract(day from d_date) = 20) as d20,
       sum(cnt) filter (where extract(day from d_date) = 21) as d21,
       sum(cnt) filter (where extract(day from d_date) = 22) as d22,
       sum(cnt) filter (where extract(day from d_date) = 23) as d23,
       sum(cnt) filter (where extract(day from d_date) = 24) as d24,
       sum(cnt) filter (where extract(day from d_date) = 25) as d25,
       sum(cnt) filter (where extract(day from d_date) = 26) as d26,
       sum(cnt) filter (where extract(day from d_date) = 27) as d27,
       sum(cnt) filter (where extract(day from d_date) = 28) as d28,
       sum(cnt) filter (where extract(day from d_date) = 29) as d29,
       sum(cnt) filter (where extract(day from d_date) = 30) as d30,
       sum(cnt) filter (where extract(day from d_date) = 31) as d31
  from accounts_dep.fatigue
 group by id_p, i_mnth, i_year, id_o, i_night, id_nom;

-- Generated keys continue after the demo's own ids.
select setval('cmn_contractor.person_id_seq', 1000);
select setval('cmn_classifier.item_id_seq', 1000);
select setval('cmn_gds_and_srv.gds_and_srv_id_seq', 1000);
select setval('accounts_dep.vid_oper_id_seq', 1000);
