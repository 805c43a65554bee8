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
language plpgsql as $$
begin
    if exists (select 1 from accounts_dep.closed_month c where c.year = y and c.month = m) then
        raise exception 'Месяц закрыт для изменений: %.%. Записи, строки хоз. работ и табель этого месяца больше не меняются. Обратитесь к администратору.',
            lpad(m::text, 2, '0'), y
            using errcode = 'P0001';
    end if;
end
$$;

-- Every write of the guarded tables holds this lock, shared, to its commit;
-- closing a month takes it alone, so a write in flight lands wholly before the
-- close and a later one sees the month closed. One lock: no deadlock between
-- a close and the writers' own row and table locks.
create or replace function accounts_dep.month_close_lock_key() returns bigint
language sql immutable as $$ select 7317202612 $$;

create or replace function accounts_dep.guard_closed_month() returns trigger
language plpgsql as $$
declare
    before_row jsonb := case when TG_OP <> 'INSERT' then to_jsonb(old) end;
    after_row  jsonb := case when TG_OP <> 'DELETE' then to_jsonb(new) end;
    r jsonb;
    d date;
begin
    perform pg_advisory_xact_lock_shared(accounts_dep.month_close_lock_key());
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
-- Who wrote it, for every kind of row logged: the station the client names on
-- each connection, else the client's address; the role set after login.
alter table accounts_dep.change_log
    alter column station set default coalesce(nullif(current_setting('smena.station', true), ''),
                                              host(inet_client_addr()), 'сервер'),
    alter column role set default nullif(current_setting('smena.role', true), '');
create index if not exists change_log_day_idx on accounts_dep.change_log (day);
create index if not exists change_log_old_day_idx on accounts_dep.change_log (old_day);
create index if not exists change_log_row_idx on accounts_dep.change_log (table_name, row_id);

create or replace function accounts_dep.log_change() returns trigger
language plpgsql as $$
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

-- A change in words, for people: each field that differs, "часы: 8 → 10"
-- (only the values of an added row, only those of a deleted one), under the
-- names the windows use. Link columns nobody types are left out here; the
-- rows before and after keep every column.
create or replace function accounts_dep.change_text(before_row jsonb, after_row jsonb) returns text
language sql immutable as $$
    select string_agg(
               case when before_row is null then format('%s: %s', f.label, after_row ->> f.field)
                    when after_row is null then format('%s: %s', f.label, before_row ->> f.field)
                    else format('%s: %s → %s', f.label, coalesce(before_row ->> f.field, '—'),
                                coalesce(after_row ->> f.field, '—')) end,
               '; ' order by f.label)
      from (values ('w_id', 'работник'), ('id_p', 'работник'), ('data', 'дата'), ('d_date', 'дата'),
                   ('smena', 'смена'), ('o_id', 'операция'), ('i_id', 'изделие'), ('id_o', 'вид работ'),
                   ('id_nom', 'группа'), ('kol_vo', 'кол-во'), ('brak', 'брак'), ('time', 'часы'),
                   ('cnt', 'часы'), ('cena', 'цена'), ('price', 'цена'), ('color', 'цвет'), ('ok', 'OK'),
                   ('prize', 'премия'), ('i_night', 'ночь'), ('i_holiday', 'выходной')) f(field, label)
     where (before_row ? f.field or after_row ? f.field)
       and (before_row is null or after_row is null or (before_row -> f.field) is distinct from (after_row -> f.field))
$$;

-- The history is only added to.
create or replace function accounts_dep.keep_history() returns trigger
language plpgsql as $$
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
