-- Adds a workstation's own database account, or gives an existing one a new
-- password, where guard.sql has run. As the database's superuser:
--   su postgres -c 'psql -d kedr_erp -v station=ceh1 -f station.sql'
-- (-v shared=1 for one account that several workstations share). Prints the
-- two lines that go into that workstation's smena.conf. The account owns
-- nothing and has only the rights of smena_station, which guard.sql gives.

\set ON_ERROR_STOP on
set client_min_messages = warning;
\if :{?station}
\else
\echo 'Укажите имя учётной записи рабочего места: psql -d kedr_erp -v station=ceh1 -f station.sql'
\quit
\endif
\if :{?shared}
\else
\set shared 0
\endif

begin;
\o /dev/null
select set_config('smena.new_station', :'station', true), set_config('smena.new_shared', :'shared', true);
-- A random password of 24 letters and digits, made by the server.
select translate(encode(decode(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 'hex'), 'base64'),
                 '+/=', '') as password \gset
select left(:'password', 24) as password \gset
select set_config('smena.new_password', :'password', true);
\o

do $$
declare
    name text := current_setting('smena.new_station');
begin
    if not exists (select 1 from pg_roles where rolname = current_user and rolsuper) then
        raise exception 'Учётные записи рабочих мест добавляет суперпользователь базы данных: su postgres -c ''psql -d % -v station=% -f station.sql''. Ничего не изменено.',
            current_database(), name;
    end if;
    if to_regclass('accounts_dep.guarded_object') is null or not exists (select 1 from pg_roles where rolname = 'smena_station') then
        raise exception 'В этой базе нет защиты Смены: сначала выполните guard.sql (README, раздел «Installing at a plant», шаг 5). Ничего не изменено.';
    end if;
    if name !~ '^[a-z][a-z0-9_]{0,62}$' or name in ('sys', 'postgres', 'smena_guard', 'smena_station') then
        raise exception 'Имя «%» не подходит: латинские строчные буквы, цифры и «_», начиная с буквы, и не sys, postgres, smena_guard, smena_station. Ничего не изменено.', name;
    end if;
    if exists (select 1 from pg_roles where rolname = name and (rolsuper or rolcreaterole or rolcreatedb or rolbypassrls)) then
        raise exception 'Учётная запись % уже есть и у неё права администратора: выберите другое имя. Ничего не изменено.', name;
    end if;
    if not exists (select 1 from pg_roles where rolname = name) then
        execute format('create role %I login', name);
    end if;
    execute format('alter role %I login nosuperuser nocreatedb nocreaterole noinherit nobypassrls password %L',
                   name, current_setting('smena.new_password'));
    -- The rights come through smena_station, used without set role.
    execute format('alter role %I inherit', name);
    execute format('grant smena_station to %I', name);
    -- Names in the program's statements mean the system's own first, whatever
    -- the database's default says.
    execute format('alter role %I set search_path = pg_catalog, public', name);
    insert into accounts_dep.station_account (account, shared)
    values (name, current_setting('smena.new_shared') not in ('0', '', 'no', 'false'))
    on conflict (account) do update set shared = excluded.shared;
end $$;
commit;

\echo 'Впишите в smena.conf этого рабочего места (и сделайте файл читаемым только его пользователями):'
\echo user = :station
\echo password = :password
