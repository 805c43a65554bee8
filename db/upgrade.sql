-- Brings a plant's database to this release in one transaction: the client's
-- own objects in accounts_dep are created or brought up to date, the timesheet
-- is repaired, the release is recorded (release.sql: clients of this release
-- refuse a database without it) and written into accounts_dep.ver so that
-- older clients stop. Safe to run again. As the program's account:
--   psql -h SERVER -U sys -d kedr_erp -f /usr/share/smena/db/upgrade.sql
-- A database where guard.sql has run is brought up to date by guard.sql
-- instead, as the database's superuser.

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

do $$
begin
    if exists (select 1 from pg_event_trigger where evtname in ('smena_guard_ddl', 'smena_guard_drop')) then
        raise exception 'В этой базе установлена защита Смены: её обновляет администратор базы данных сценарием guard.sql от имени суперпользователя, например: sudo -u postgres psql -d kedr_erp -f /usr/share/smena/db/guard.sql. Ничего не изменено.';
    end if;
end $$;

\ir objects.sql

commit;
