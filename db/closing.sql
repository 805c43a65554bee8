-- Closed months and the history of changes, kept by the database itself:
-- whatever writes (any workstation, any client version, psql), the writes of a
-- closed month are refused in the writer's own transaction, and every change
-- of a production record or a household/average-piecework line leaves a row
-- in the history. Runs inside the transaction of schema.sql or upgrade.sql;
-- safe to run again.

-- A month handed to accounting.
create table if not exists accounts_dep.closed_month (
    year      integer not null,
    month     integer not null check (month between 1 and 12),
    closed_at timestamptz not null default now(),
    closed_by text,
    primary key (year, month)
);

-- Refuses a write dated in a closed month, saying which and what to do.
create or replace function accounts_dep.refuse_closed_month(y integer, m integer) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if exists (select 1 from accounts_dep.closed_month c where c.year = y and c.month = m) then
        raise exception 'Месяц закрыт для изменений: %.%. Записи, строки хоз. работ и табель этого месяца больше не меняются. Обратитесь к администратору.',
            lpad(m::text, 2, '0'), y
            using errcode = 'P0001';
    end if;
end
$$;

-- Every write of the guarded tables holds the table close_state (below)
-- shared to its commit; closing or reopening a month locks it alone, so a
-- write in flight lands wholly before the close and a later one sees the
-- month closed. A table lock, so a close waiting for it goes before the
-- writes that come after it (they queue behind it), and a table the
-- workstations have no right to lock: no session of theirs can hold it but
-- by a write of its own, which the close waits for a few seconds and then
-- names. One lock: no deadlock between a close and the writers' own row and
-- table locks.
drop function if exists accounts_dep.month_close_lock_key();
create table if not exists accounts_dep.close_state (
    id         integer primary key default 1 check (id = 1),
    changed_at timestamptz not null default now()
);
insert into accounts_dep.close_state (id) values (1) on conflict (id) do nothing;

create or replace function accounts_dep.guard_closed_month() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
    before_row jsonb := case when TG_OP <> 'INSERT' then to_jsonb(old) end;
    after_row  jsonb := case when TG_OP <> 'DELETE' then to_jsonb(new) end;
    r jsonb;
    d date;
begin
    lock table accounts_dep.close_state in row share mode;
    -- A writer whose snapshot is older than the last close or reopen
    -- (repeatable read, serializable) is refused the row by the server.
    if current_setting('transaction_isolation') <> 'read committed' then
        begin
            perform 1 from accounts_dep.close_state where id = 1 for share;
        exception when serialization_failure then
            raise exception 'Пока шла запись, месяц закрыли или открыли снова. Запись не сохранена: повторите её.'
                using errcode = '40001';
        end;
    end if;
    -- Most databases have no closed month: one look and nothing more.
    if not exists (select 1 from accounts_dep.closed_month) then
        return coalesce(new, old);
    end if;
    foreach r in array array_remove(array[before_row, after_row], null) loop
        if TG_TABLE_NAME = 'h_tabel' then
            perform accounts_dep.refuse_closed_month((r->>'year')::integer, (r->>'month')::integer);
            continue;
        elsif TG_TABLE_NAME = 'person_temp' then
            select s.data into d from accounts_dep.smena s where s.id = (r->>'id_smena')::integer;
        else
            d := coalesce(r->>'data', r->>'d_date')::date;
        end if;
        if d is not null then
            perform accounts_dep.refuse_closed_month(extract(year from d)::integer, extract(month from d)::integer);
        end if;
    end loop;
    return coalesce(new, old);
end
$$;

drop trigger if exists smena_closed_month on accounts_dep.smena;
create trigger smena_closed_month before insert or update or delete on accounts_dep.smena
    for each row execute function accounts_dep.guard_closed_month();
drop trigger if exists fatigue_closed_month on accounts_dep.fatigue;
create trigger fatigue_closed_month before insert or update or delete on accounts_dep.fatigue
    for each row execute function accounts_dep.guard_closed_month();
drop trigger if exists h_tabel_closed_month on accounts_dep.h_tabel;
create trigger h_tabel_closed_month before insert or update or delete on accounts_dep.h_tabel
    for each row execute function accounts_dep.guard_closed_month();
drop trigger if exists person_temp_closed_month on accounts_dep.person_temp;
create trigger person_temp_closed_month before insert or update or delete on accounts_dep.person_temp
    for each row execute function accounts_dep.guard_closed_month();

-- Every insert, update and delete of a production record or a fatigue line:
-- when, from which station, under which role, the row before and after.
create table if not exists accounts_dep.change_log (
    id          bigserial primary key,
    changed_at  timestamptz not null default clock_timestamp(),
    station     text,
    role        text,
    table_name  text not null,
    action      char(1) not null check (action in ('I', 'U', 'D')),
    row_id      bigint,
    worker      integer,
    old_worker  integer,
    day         date,
    old_day     date,
    old_values  jsonb,
    new_values  jsonb
);
-- Who wrote it, for every kind of row logged: the station named at sign-in
-- (else the one the client names, else its address); the role the server
-- gave the session at sign-in, which no setting of the session can change.
alter table accounts_dep.change_log
    alter column station set default accounts_dep.session_station(),
    alter column role set default accounts_dep.role_spoken(accounts_dep.session_role_key());
create index if not exists change_log_day_idx on accounts_dep.change_log (day);
create index if not exists change_log_old_day_idx on accounts_dep.change_log (old_day);
create index if not exists change_log_row_idx on accounts_dep.change_log (table_name, row_id);

create or replace function accounts_dep.log_change() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
    before_row jsonb := case when TG_OP <> 'INSERT' then to_jsonb(old) end;
    after_row  jsonb := case when TG_OP <> 'DELETE' then to_jsonb(new) end;
begin
    insert into accounts_dep.change_log (table_name, action, row_id, worker, old_worker, day, old_day,
                                         old_values, new_values)
    values (TG_TABLE_NAME, left(TG_OP, 1),
            coalesce(after_row->>'id', before_row->>'id')::bigint,
            coalesce(after_row->>'w_id', after_row->>'id_p', before_row->>'w_id', before_row->>'id_p')::integer,
            coalesce(before_row->>'w_id', before_row->>'id_p')::integer,
            coalesce(after_row->>'data', after_row->>'d_date', before_row->>'data', before_row->>'d_date')::date,
            coalesce(before_row->>'data', before_row->>'d_date')::date,
            before_row, after_row);
    return null;
end
$$;

drop trigger if exists smena_history on accounts_dep.smena;
create trigger smena_history after insert or update or delete on accounts_dep.smena
    for each row execute function accounts_dep.log_change();
drop trigger if exists fatigue_history on accounts_dep.fatigue;
create trigger fatigue_history after insert or update or delete on accounts_dep.fatigue
    for each row execute function accounts_dep.log_change();

-- One value of a logged row as a bookkeeper reads it: the worker's name, the
-- product's mark, the operation with its product, the kind and the group by
-- their names, dates day first, amounts with a decimal comma, flags as да/нет.
-- A row gone since keeps its number.
create or replace function accounts_dep.change_value(field text, v jsonb) returns text
language sql stable set search_path = pg_catalog, pg_temp as $$
    select case
        when v is null or jsonb_typeof(v) = 'null' then '—'
        when field in ('w_id', 'id_p') then
            coalesce((select p.fio from accounts_dep.person p where p.id = (v #>> '{}')::numeric::integer), '№ ' || (v #>> '{}'))
        when field = 'i_id' then
            coalesce((select g.s_caption from cmn_gds_and_srv.gds_and_srv g where g.id = (v #>> '{}')::numeric), '№ ' || (v #>> '{}'))
        when field = 'o_id' then
            coalesce((select k.vid || coalesce(' (' || g.s_caption || ')', '')
                        from accounts_dep.oper o
                        join accounts_dep.vid_oper k on k.id = o.vid
                        left join cmn_gds_and_srv.gds_and_srv g on g.id = o.i_id
                       where o.id = (v #>> '{}')::numeric::integer), '№ ' || (v #>> '{}'))
        when field = 'id_o' then
            coalesce((select k.vid from accounts_dep.vid_oper k where k.id = (v #>> '{}')::numeric::integer), '№ ' || (v #>> '{}'))
        when field = 'id_nom' then
            coalesce((select i.s_caption from cmn_classifier.item i where i.id = (v #>> '{}')::numeric), '№ ' || (v #>> '{}'))
        when field in ('data', 'd_date') then to_char((v #>> '{}')::date, 'DD.MM.YYYY')
        when field = 'vvod' then
            to_char((v #>> '{}')::timestamp,
                    case when (v #>> '{}')::timestamp::time = '00:00' then 'DD.MM.YYYY' else 'DD.MM.YYYY HH24:MI' end)
        when field in ('i_night', 'i_holiday') then case when (v #>> '{}') = '0' then 'нет' else 'да' end
        when jsonb_typeof(v) = 'number' then replace(v #>> '{}', '.', ',')
        else v #>> '{}'
    end
$$;

-- A change in words, for people: "часы: 8 → 10" for every field that differs
-- (columns without a name of their own under the column's), or the named
-- fields of an added or a deleted row; in the order the editor shows them.
create or replace function accounts_dep.change_text(before_row jsonb, after_row jsonb) returns text
language sql stable set search_path = pg_catalog, pg_temp as $$
    select string_agg(
               case when before_row is null then format('%s: %s', f.label, accounts_dep.change_value(f.field, after_row -> f.field))
                    when after_row is null then format('%s: %s', f.label, accounts_dep.change_value(f.field, before_row -> f.field))
                    else format('%s: %s → %s', f.label, accounts_dep.change_value(f.field, before_row -> f.field),
                                accounts_dep.change_value(f.field, after_row -> f.field)) end,
               '; ' order by f.place, f.field)
      from (select k.field, coalesce(n.label, k.field) as label, coalesce(n.place, 100) as place, n.field is not null as named
              from (select jsonb_object_keys(coalesce(before_row, '{}'::jsonb))
                    union
                    select jsonb_object_keys(coalesce(after_row, '{}'::jsonb))) k(field)
              left join (values ('w_id', 'работник', 1), ('id_p', 'работник', 1), ('data', 'дата', 2), ('d_date', 'дата', 2),
                                ('smena', 'смена', 3), ('i_smena', 'смена', 3), ('i_id', 'изделие', 4), ('o_id', 'операция', 5),
                                ('id_o', 'вид работ', 6), ('id_nom', 'группа', 7), ('kol_vo', 'кол-во', 8), ('brak', 'брак', 9),
                                ('time', 'часы', 10), ('cnt', 'часы', 10), ('cena', 'цена', 11), ('price', 'цена', 11),
                                ('color', 'цвет', 12), ('i_night', 'ночь', 13), ('i_holiday', 'выходной', 14),
                                ('prize', 'премия', 15), ('ok', 'OK', 16), ('vvod', 'заведен', 17),
                                ('i_mnth', 'месяц', 18), ('i_year', 'год', 19)) n(field, label, place) on n.field = k.field
             where k.field <> 'id') f
     where case when before_row is null or after_row is null then f.named
                else (before_row -> f.field) is distinct from (after_row -> f.field) end
$$;

-- The history is only added to.
create or replace function accounts_dep.keep_history() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    raise exception 'История изменений не правится и не удаляется.' using errcode = 'P0001';
end
$$;
drop trigger if exists change_log_kept on accounts_dep.change_log;
create trigger change_log_kept before update or delete on accounts_dep.change_log
    for each row execute function accounts_dep.keep_history();
drop trigger if exists change_log_kept_whole on accounts_dep.change_log;
create trigger change_log_kept_whole before truncate on accounts_dep.change_log
    for each statement execute function accounts_dep.keep_history();

------------------------------------------------------------------------------
-- Whole-table wipes bypass the row guards and the history: refused once a
-- month is closed, and always once the guard is installed, for all but the
-- database's superuser (a database without either may still be reset).
create or replace function accounts_dep.refuse_truncate() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if exists (select 1 from accounts_dep.closed_month) then
        raise exception 'Таблица %.% хранит закрытые месяцы и целиком не очищается. Удаляйте строки открытых месяцев по одной.',
            TG_TABLE_SCHEMA, TG_TABLE_NAME
            using errcode = 'P0001';
    end if;
    if accounts_dep.guard_installed() then
        raise exception 'Таблица %.% целиком не очищается: удаление каждой её строки остаётся в истории изменений. Удаляйте строки по одной.',
            TG_TABLE_SCHEMA, TG_TABLE_NAME
            using errcode = 'P0001';
    end if;
    return null;
end
$$;
drop trigger if exists smena_no_truncate on accounts_dep.smena;
create trigger smena_no_truncate before truncate on accounts_dep.smena
    for each statement execute function accounts_dep.refuse_truncate();
drop trigger if exists fatigue_no_truncate on accounts_dep.fatigue;
create trigger fatigue_no_truncate before truncate on accounts_dep.fatigue
    for each statement execute function accounts_dep.refuse_truncate();
drop trigger if exists h_tabel_no_truncate on accounts_dep.h_tabel;
create trigger h_tabel_no_truncate before truncate on accounts_dep.h_tabel
    for each statement execute function accounts_dep.refuse_truncate();
drop trigger if exists person_temp_no_truncate on accounts_dep.person_temp;
create trigger person_temp_no_truncate before truncate on accounts_dep.person_temp
    for each statement execute function accounts_dep.refuse_truncate();

------------------------------------------------------------------------------
-- Every close and reopen touches the row of close_state, so a writer whose
-- snapshot is older than that is refused (above).
create or replace function accounts_dep.closed_months_changed() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if TG_WHEN = 'BEFORE' then
        -- Whoever closes or reopens, the saves in flight land first.
        lock table accounts_dep.close_state in exclusive mode;
    else
        update accounts_dep.close_state set changed_at = clock_timestamp() where id = 1;
    end if;
    return null;
end
$$;
drop trigger if exists closed_month_wait on accounts_dep.closed_month;
create trigger closed_month_wait before insert or update or delete on accounts_dep.closed_month
    for each statement execute function accounts_dep.closed_months_changed();
drop trigger if exists closed_month_changed on accounts_dep.closed_month;
create trigger closed_month_changed after insert or update or delete on accounts_dep.closed_month
    for each statement execute function accounts_dep.closed_months_changed();


------------------------------------------------------------------------------
-- A closed month is a document: its views, exports and reports read the
-- reference data (workers, products, groups, operations and their kinds) as
-- it stood when the month was closed. The close copies those rows; reopening
-- drops the copy, and closing again takes a new one.
create table if not exists accounts_dep.closed_product (
    year integer not null, month integer not null,
    id numeric(15,0) not null, marka varchar(254), massa numeric, id_class_item numeric(15,0),
    nom varchar(255), id_nom numeric(15,0),
    primary key (year, month, id),
    foreign key (year, month) references accounts_dep.closed_month (year, month) on delete cascade
);
create table if not exists accounts_dep.closed_group (
    year integer not null, month integer not null,
    id numeric(15,0) not null, s_caption varchar(254),
    primary key (year, month, id),
    foreign key (year, month) references accounts_dep.closed_month (year, month) on delete cascade
);
create table if not exists accounts_dep.closed_oper (
    year integer not null, month integer not null,
    id integer not null, vid integer, naimen smallint, i_id integer, cena_new numeric,
    primary key (year, month, id),
    foreign key (year, month) references accounts_dep.closed_month (year, month) on delete cascade
);
create table if not exists accounts_dep.closed_kind (
    year integer not null, month integer not null,
    id integer not null, vid varchar(128),
    primary key (year, month, id),
    foreign key (year, month) references accounts_dep.closed_month (year, month) on delete cascade
);
create table if not exists accounts_dep.closed_erp_person (
    year integer not null, month integer not null,
    id numeric(15,0) not null, s_caption varchar(254), s_code varchar(254),
    primary key (year, month, id),
    foreign key (year, month) references accounts_dep.closed_month (year, month) on delete cascade
);
create table if not exists accounts_dep.closed_worker (
    year integer not null, month integer not null,
    id integer not null, fio varchar(254), s_staffpos_hl varchar(254),
    primary key (year, month, id),
    foreign key (year, month) references accounts_dep.closed_month (year, month) on delete cascade
);

-- The ERP's tables belong to the ERP's account. The close reads them with
-- the guard's rights only as plain tables: no view, rule or row policy put
-- there, no column of a type of someone's own (whose casts would run code),
-- held so that nothing is renamed or replaced while they are read.
create or replace function accounts_dep.require_plain_table(t text) returns void
language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
    id oid := to_regclass(t);
begin
    -- Looked at before it is locked (a view would be locked through), and
    -- again after: nothing can be renamed or replaced in between.
    for round in 1..2 loop
        if id is null or id is distinct from to_regclass(t)
           or not exists (select 1 from pg_class c where c.oid = id and c.relkind = 'r' and not c.relrowsecurity
                                                         and not c.relhasrules)
           or exists (select 1 from pg_attribute a where a.attrelid = id and a.attnum > 0 and not a.attisdropped
                        and a.atttypid >= 16384) then
            raise exception 'Таблица % учётной системы изменена (представление, правило, политика строк или столбец своего типа): месяц не закрыт, чтобы не выполнять чужой код с правами защиты. Обратитесь к администратору базы данных.', t
                using errcode = '42501';
        end if;
        if round = 1 then
            execute format('lock table only %s in access share mode', t);
        end if;
    end loop;
end
$$;
revoke all on function accounts_dep.require_plain_table(text) from public;

create or replace function accounts_dep.snapshot_month(y integer, m integer) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    perform accounts_dep.require_plain_table('cmn_gds_and_srv.gds_and_srv');
    perform accounts_dep.require_plain_table('cmn_classifier.item');
    perform accounts_dep.require_plain_table('cmn_contractor.person');
    insert into accounts_dep.closed_product
    select y, m, i.id, i.marka, i.massa, i.id_class_item, i.nom, i.id_nom from accounts_dep.izdel i
    on conflict do nothing;
    insert into accounts_dep.closed_group
    select y, m, i.id, i.s_caption from only cmn_classifier.item i
    on conflict do nothing;
    insert into accounts_dep.closed_oper
    select y, m, o.id, o.vid, o.naimen, o.i_id, o.cena_new from accounts_dep.oper o
    on conflict do nothing;
    insert into accounts_dep.closed_kind
    select y, m, v.id, v.vid from accounts_dep.vid_oper v
    on conflict do nothing;
    insert into accounts_dep.closed_erp_person
    select y, m, p.id, p.s_caption, p.s_code from only cmn_contractor.person p
    on conflict do nothing;
    insert into accounts_dep.closed_worker
    select y, m, p.id, p.fio, p.s_staffpos_hl from accounts_dep.person p
    on conflict do nothing;
end
$$;

create or replace function accounts_dep.snapshot_closed_month() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    perform accounts_dep.snapshot_month(new.year, new.month);
    return null;
end
$$;
drop trigger if exists closed_month_snapshot on accounts_dep.closed_month;
create trigger closed_month_snapshot after insert on accounts_dep.closed_month
    for each row execute function accounts_dep.snapshot_closed_month();

-- Months closed by an earlier release have no copy yet: they keep the
-- reference data of the day this release is installed.
do $$
begin
    perform accounts_dep.snapshot_month(c.year, c.month)
       from accounts_dep.closed_month c
      where not exists (select 1 from accounts_dep.closed_product p where p.year = c.year and p.month = c.month);
end
$$;

-- The days whose records read the live reference rows: everything outside
-- the closed months, as few ranges as the closed months leave. A function
-- (not a view) so the planner counts on the few rows it gives, not hundreds.
create or replace function accounts_dep.open_ranges() returns table (d_from date, d_to date)
language plpgsql stable rows 2 set search_path = pg_catalog, pg_temp as $$
begin
    return query
    with c as (
        select make_date(m.year, m.month, 1) as d_from, (make_date(m.year, m.month, 1) + interval '1 month')::date as d_to
          from accounts_dep.closed_month m),
    gaps as (
        select c.d_to as d_from, lead(c.d_from) over (order by c.d_from) as d_to from c)
    select '-infinity'::date, coalesce((select min(c.d_from) from c), 'infinity'::date)
    union all
    select g.d_from, coalesce(g.d_to, 'infinity'::date) from gaps g where g.d_to is null or g.d_to > g.d_from;
end
$$;

-- Reference rows as of a day: a statement joins one with
-- "<day> >= x.d_from and <day> < x.d_to" beside its key.
create or replace view accounts_dep.izdel_at as
select i.id, i.marka, i.massa, i.id_class_item, i.nom, i.id_nom, r.d_from, r.d_to
  from accounts_dep.izdel i cross join accounts_dep.open_ranges() r
union all
select c.id, c.marka, c.massa, c.id_class_item, c.nom, c.id_nom,
       make_date(c.year, c.month, 1), (make_date(c.year, c.month, 1) + interval '1 month')::date
  from accounts_dep.closed_product c;

create or replace view accounts_dep.item_at as
select i.id, i.s_caption, r.d_from, r.d_to
  from cmn_classifier.item i cross join accounts_dep.open_ranges() r
union all
select c.id, c.s_caption, make_date(c.year, c.month, 1), (make_date(c.year, c.month, 1) + interval '1 month')::date
  from accounts_dep.closed_group c;

create or replace view accounts_dep.oper_at as
select o.id, o.vid, o.naimen, o.i_id, o.cena_new, r.d_from, r.d_to
  from accounts_dep.oper o cross join accounts_dep.open_ranges() r
union all
select c.id, c.vid, c.naimen, c.i_id, c.cena_new,
       make_date(c.year, c.month, 1), (make_date(c.year, c.month, 1) + interval '1 month')::date
  from accounts_dep.closed_oper c;

create or replace view accounts_dep.vid_oper_at as
select v.id, v.vid, r.d_from, r.d_to
  from accounts_dep.vid_oper v cross join accounts_dep.open_ranges() r
union all
select c.id, c.vid, make_date(c.year, c.month, 1), (make_date(c.year, c.month, 1) + interval '1 month')::date
  from accounts_dep.closed_kind c;

create or replace view accounts_dep.erp_person_at as
select p.id, p.s_caption, p.s_code, r.d_from, r.d_to
  from cmn_contractor.person p cross join accounts_dep.open_ranges() r
union all
select c.id, c.s_caption, c.s_code, make_date(c.year, c.month, 1), (make_date(c.year, c.month, 1) + interval '1 month')::date
  from accounts_dep.closed_erp_person c;

create or replace view accounts_dep.person_at as
select p.id, p.fio, p.s_staffpos_hl, r.d_from, r.d_to
  from accounts_dep.person p cross join accounts_dep.open_ranges() r
union all
select c.id, c.fio, c.s_staffpos_hl, make_date(c.year, c.month, 1), (make_date(c.year, c.month, 1) + interval '1 month')::date
  from accounts_dep.closed_worker c;

-- Pay of production records by the product's nomenclature group (as of the
-- record's day), worker and day.
create or replace view accounts_dep.v_nom_s as
select g.id_class_item as id_nom,
       s.w_id::numeric(15,0) as id_p,
       sum(round(((s.kol_vo - s.brak) * s.cena)::numeric, 2)) as f_sum,
       s.data as d_date
  from accounts_dep.smena s
  join accounts_dep.izdel_at g on g.id = s.i_id and s.data >= g.d_from and s.data < g.d_to
 group by g.id_class_item, s.w_id, s.data;

------------------------------------------------------------------------------
-- Closing and reopening, only from an administrator's session; each leaves a
-- row in the history (with the reason for a reopen), whoever writes.

create or replace function accounts_dep.check_month(y integer, m integer) returns void
language plpgsql immutable set search_path = pg_catalog, pg_temp as $$
begin
    if y is null or m is null or m not between 1 and 12 or y not between 1900 and 9999 then
        raise exception 'Неверный месяц: %.%. Укажите месяц от 1 до 12 и год из четырёх цифр.', m, y
            using errcode = '22023';
    end if;
end
$$;

-- Who holds a write of Smena's open, other than this session: for the
-- message of one who waited for them ("учётная запись ceh2, компьютер
-- 10.0.0.5, запись открыта 40 с"), empty when nobody.
create or replace function accounts_dep.lock_holders() returns text
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
    select coalesce(string_agg(distinct format('учётная запись %s, компьютер %s, запись открыта %s с',
                                               a.usename,
                                               coalesce((select s.station from accounts_dep.signed_in s
                                                          where s.pid = a.pid and s.backend_start = a.backend_start),
                                                        host(a.client_addr), 'на сервере'),
                                               floor(extract(epoch from clock_timestamp() - a.xact_start))), '; '), '')
      from pg_stat_activity a
     where a.pid <> pg_backend_pid()
       and a.xact_start is not null
       and exists (select 1 from pg_locks l
                    join pg_class c on c.oid = l.relation
                   where l.pid = a.pid and l.granted
                     and l.mode <> 'AccessShareLock'
                     and c.relnamespace in ('accounts_dep'::regnamespace, 'cmn_classifier'::regnamespace,
                                            'cmn_contractor'::regnamespace, 'cmn_gds_and_srv'::regnamespace))
$$;

-- Runs a close or a reopen: waits a few seconds for the saves in flight,
-- then says who holds one open instead of waiting for good.
create or replace function accounts_dep.refuse_held(what text) returns void
language plpgsql stable set search_path = pg_catalog, pg_temp as $$
declare
    holders text := accounts_dep.lock_holders();
begin
    raise exception '% не удалось: другой сеанс держит незавершённую запись (%). Попросите закончить работу на том месте или повторите через минуту.',
        what, coalesce(nullif(holders, ''), 'сеанс уже завершился')
        using errcode = '55P03';
end
$$;
revoke all on function accounts_dep.refuse_held(text) from public;

-- True when this call closed the month, false when it was closed already.
create or replace function accounts_dep.close_month(y integer, m integer) returns boolean
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp
set lock_timeout = '5 s' as $$
begin
    perform accounts_dep.require_administrator('Закрыть месяц');
    perform accounts_dep.check_month(y, m);
    begin
        -- Every save in flight holds this table, shared, to its commit: the
        -- close waits for them, and saves that come later wait for it and
        -- are refused.
        lock table accounts_dep.close_state in exclusive mode;
        insert into accounts_dep.closed_month (year, month, closed_by, closed_at)
        values (y, m, accounts_dep.session_station(), clock_timestamp())
        on conflict (year, month) do nothing;
        return found;
    exception when lock_not_available then
        perform accounts_dep.refuse_held(format('Закрыть месяц %s.%s', lpad(m::text, 2, '0'), y));
    end;
end
$$;

-- True when this call opened the month, false when it was not closed.
create or replace function accounts_dep.reopen_month(y integer, m integer, reason text) returns boolean
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp
set lock_timeout = '5 s' as $$
begin
    perform accounts_dep.require_administrator('Открыть месяц снова');
    perform accounts_dep.check_month(y, m);
    if btrim(coalesce(reason, '')) = '' then
        raise exception 'Напишите, почему месяц открывается снова: причина останется в истории изменений.'
            using errcode = '22023';
    end if;
    perform set_config('smena.reopen_reason', btrim(reason), true);
    begin
        lock table accounts_dep.close_state in exclusive mode;
        delete from accounts_dep.closed_month where year = y and month = m;
        return found;
    exception when lock_not_available then
        perform accounts_dep.refuse_held(format('Открыть месяц %s.%s', lpad(m::text, 2, '0'), y));
    end;
end
$$;

create or replace function accounts_dep.log_closed_month() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if TG_OP = 'INSERT' then
        insert into accounts_dep.change_log (table_name, action, day, new_values)
        values (TG_TABLE_NAME, 'I', make_date(new.year, new.month, 1),
                jsonb_build_object('year', new.year, 'month', new.month));
    else
        -- The reason reopen_month was given; none when the row went otherwise.
        insert into accounts_dep.change_log (table_name, action, day, old_values, new_values)
        values (TG_TABLE_NAME, 'D', make_date(old.year, old.month, 1),
                jsonb_build_object('year', old.year, 'month', old.month, 'closed_at', old.closed_at, 'closed_by', old.closed_by),
                jsonb_build_object('reason', nullif(current_setting('smena.reopen_reason', true), '')));
    end if;
    return null;
end
$$;
drop trigger if exists closed_month_history on accounts_dep.closed_month;
create trigger closed_month_history after insert or delete on accounts_dep.closed_month
    for each row execute function accounts_dep.log_closed_month();

-- Whether guard.sql has made these guards the stations' account cannot undo:
-- the guard's objects belong to a role that cannot log in, a trigger on the
-- server's DDL refuses changes of the guarded tables, and the account asking
-- is neither a superuser nor a member of the guard's role.
create or replace function accounts_dep.guard_installed() returns boolean
language sql stable set search_path = pg_catalog, pg_temp as $$
    select (select count(*) from pg_event_trigger
             where evtname in ('smena_guard_ddl', 'smena_guard_drop') and evtenabled <> 'D') = 2
       and exists (select 1 from pg_class c join pg_roles o on o.oid = c.relowner
                    where c.oid = 'accounts_dep.closed_month'::regclass and not o.rolcanlogin)
       and not exists (select 1 from pg_roles r where r.rolname = session_user and r.rolsuper)
       and not pg_has_role(session_user, (select c.relowner from pg_class c
                                           where c.oid = 'accounts_dep.closed_month'::regclass), 'MEMBER')
$$;
