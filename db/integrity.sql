-- What keeps the hours timesheet sound with many workstations writing at once:
-- one row per key, no row without its worker. Runs inside the transaction of
-- schema.sql or upgrade.sql (which brings a plant's database up to date) and
-- is safe to run again. Rows that a key held twice, left by clients
-- that counted and then inserted without a lock, are made anew from their
-- records, as the month rebuild would make them.

lock table accounts_dep.h_tabel in exclusive mode;

do $$
declare
    cells_time text;
    cells_cnt text;
begin
    select string_agg(format('sum(s.time) filter (where extract(day from s.data) = %s)', d), ', ' order by d),
           string_agg(format('sum(f.cnt) filter (where extract(day from f.d_date) = %s)', d), ', ' order by d)
      into cells_time, cells_cnt
      from generate_series(1, 31) d;

    -- Shift rows (smena 1 to 4) held twice.
    create temp table twice on commit drop as
    select w_id, smena, month, year
      from accounts_dep.h_tabel
     where smena > 0
     group by w_id, smena, month, year
    having count(*) > 1;
    delete from accounts_dep.h_tabel h
     using twice t
     where h.smena > 0 and h.w_id = t.w_id and h.smena = t.smena and h.month = t.month and h.year = t.year;
    execute format(
        'insert into accounts_dep.h_tabel (smena, w_id, month, year, %s)
         select t.smena, t.w_id, t.month, t.year, %s
           from twice t
           join accounts_dep.smena s
             on s.w_id = t.w_id and s.smena = t.smena
            and s.data >= make_date(t.year, t.month, 1)
            and s.data < make_date(t.year, t.month, 1) + interval ''1 month''
          group by t.smena, t.w_id, t.month, t.year',
        (select string_agg('d' || d, ', ' order by d) from generate_series(1, 31) d), cells_time);
    drop table twice;

    -- Fatigue rows (smena 0) held twice.
    create temp table twice on commit drop as
    select w_id, i_type, i_night, month, year, id_nom
      from accounts_dep.h_tabel
     where smena = 0
     group by w_id, i_type, i_night, month, year, id_nom
    having count(*) > 1;
    delete from accounts_dep.h_tabel h
     using twice t
     where h.smena = 0 and h.w_id = t.w_id and h.i_type = t.i_type
       and h.i_night is not distinct from t.i_night and h.month = t.month and h.year = t.year
       and h.id_nom is not distinct from t.id_nom;
    execute format(
        'insert into accounts_dep.h_tabel (i_type, w_id, i_night, month, year, id_nom, %s)
         select t.i_type, t.w_id, t.i_night, t.month, t.year, t.id_nom, %s
           from twice t
           join accounts_dep.fatigue f
             on f.id_p = t.w_id and f.id_o = t.i_type
            and f.i_night is not distinct from t.i_night and f.id_nom is not distinct from t.id_nom
            and f.d_date >= make_date(t.year, t.month, 1)
            and f.d_date < make_date(t.year, t.month, 1) + interval ''1 month''
          group by t.i_type, t.w_id, t.i_night, t.month, t.year, t.id_nom',
        (select string_agg('d' || d, ', ' order by d) from generate_series(1, 31) d), cells_cnt);
    drop table twice;

    -- Rows of workers that are gone count nobody's hours.
    delete from accounts_dep.h_tabel h
     where not exists (select 1 from accounts_dep.person p where p.id = h.w_id);

    if not exists (select 1 from pg_constraint where conname = 'h_tabel_worker_fk') then
        alter table accounts_dep.h_tabel
            add constraint h_tabel_worker_fk foreign key (w_id)
                references accounts_dep.person (id) on delete cascade;
    end if;
    if not exists (select 1 from pg_constraint where conname = 'h_tabel_kind_check') then
        alter table accounts_dep.h_tabel
            add constraint h_tabel_kind_check check (smena between 0 and 4);
    end if;
end $$;

-- One row per key of each kind; the upkeep's upserts name these keys.
create unique index if not exists h_tabel_shift_key
    on accounts_dep.h_tabel (w_id, smena, month, year) where smena > 0;
create unique index if not exists h_tabel_fatigue_key
    on accounts_dep.h_tabel (w_id, i_type, i_night, month, year, id_nom) nulls not distinct where smena = 0;
