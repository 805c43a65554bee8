-- Access codes and sign-in, checked by the server: the role a code opens, the
-- wait after wrong codes, the role each session may write the history under.
-- The stations' account reaches the codes only through these functions; once
-- guard.sql has run it can neither read the hashes nor write them. Runs
-- inside the transaction of schema.sql or upgrade.sql; safe to run again.
--
-- Every function here fixes its search_path, so that a session's own
-- search_path (and whatever it created in its schemas) cannot change what a
-- name means inside it.

create extension if not exists pgcrypto with schema public;

-- For each role a salted bcrypt hash (pgcrypto), never the code. A role
-- without a row signs in with the program's built-in code.
create table if not exists accounts_dep.access_code (
    role        text primary key check (role in ('admin', 'office', 'foreman', 'warehouse')),
    code_hash   text not null check (code_hash like '$2a$%'),
    changed_at  timestamptz not null default now(),
    changed_by  text
);

-- How long the server waits before it answers once the last codes tried were
-- wrong, and after how many. The plant's administrator may change it (as the
-- database's superuser); the stations cannot.
create table if not exists accounts_dep.sign_in_rule (
    id          integer primary key default 1 check (id = 1),
    free_tries  integer not null default 5 check (free_tries between 1 and 100),
    wait        interval not null default '5 s' check (wait between '0 s' and '10 min')
);
insert into accounts_dep.sign_in_rule (id) values (1) on conflict (id) do nothing;

-- Wrong codes in a row, and when the server answers the next code (in
-- milliseconds since 1970). Sequences, because a rollback does not undo them:
-- a code tried inside a transaction that is then rolled back still counts.
create sequence if not exists accounts_dep.wrong_codes;
create sequence if not exists accounts_dep.next_answer_ms;

-- The sessions signed in: the role the server gave each, under a token with
-- which the same client's new connection (after a lost one) takes it again.
create table if not exists accounts_dep.signed_in (
    pid           integer not null,
    backend_start timestamptz not null,
    token         uuid not null,
    role          text not null,
    station       text,
    signed_at     timestamptz not null default now(),
    primary key (pid, backend_start)
);
create index if not exists signed_in_token_idx on accounts_dep.signed_in (token);

-- The Russian name a role is written under in the history.
create or replace function accounts_dep.role_spoken(key text) returns text
language sql immutable set search_path = pg_catalog, pg_temp as $$
    select case key when 'admin' then 'администратор' when 'office' then 'офис'
                    when 'foreman' then 'мастер' when 'warehouse' then 'склад' end
$$;

-- This session, as pg_stat_activity knows it (a pid alone may be reused).
create or replace function accounts_dep.this_backend_start() returns timestamptz
language sql stable set search_path = pg_catalog, pg_temp as $$
    select backend_start from pg_catalog.pg_stat_activity where pid = pg_catalog.pg_backend_pid()
$$;

-- The role this session signed in as (its key), or null.
create or replace function accounts_dep.session_role_key() returns text
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
    select s.role from accounts_dep.signed_in s
     where s.pid = pg_backend_pid() and s.backend_start = accounts_dep.this_backend_start()
$$;

-- The station named at sign-in, or the one the session names, or its address.
create or replace function accounts_dep.session_station() returns text
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
    select coalesce((select s.station from accounts_dep.signed_in s
                      where s.pid = pg_backend_pid() and s.backend_start = accounts_dep.this_backend_start()),
                    nullif(current_setting('smena.station', true), ''),
                    host(inet_client_addr()), 'сервер')
$$;

-- Milliseconds until the server answers the next code (0: at once).
create or replace function accounts_dep.sign_in_wait_ms() returns integer
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
    select case when w.is_called and w.last_value >= r.free_tries
                then greatest(0, n.last_value - floor(extract(epoch from clock_timestamp()) * 1000))::integer
                else 0 end
      from accounts_dep.wrong_codes w, accounts_dep.next_answer_ms n, accounts_dep.sign_in_rule r
$$;

-- Every role the code opens, in the order the built-in codes are tried
-- (administrator first): a role with a code of its own by its hash, a role
-- without one by its built-in code. No wait: only the functions below, which
-- wait, call it.
create or replace function accounts_dep.roles_opened_by(typed text) returns table (role text, place integer)
language sql stable set search_path = pg_catalog, pg_temp as $$
    select k.role, k.place
      from (values ('admin', 1), ('office', 2), ('foreman', 3), ('warehouse', 4)) k(role, place)
      left join accounts_dep.access_code c on c.role = k.role
     where typed <> ''
       and case when c.role is not null then public.crypt(typed, c.code_hash) = c.code_hash
                else (k.role, typed) in (('admin', '61730284'), ('admin', '0482'), ('office', 'vikrel'),
                                         ('foreman', 'brovink'), ('warehouse', 'zumta')) end
$$;
revoke all on function accounts_dep.roles_opened_by(text) from public;

-- The role key the code opens, or null. Answers one code at a time; once
-- the last codes were wrong it first waits, whoever asks and however, so
-- codes cannot be tried fast from any number of stations or sessions.
create or replace function accounts_dep.role_for_code(code text) returns text
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp
-- A session holding the lock (or a stuck one) does not keep everyone out for good.
set lock_timeout = '60 s' as $$
declare
    typed text := btrim(coalesce(code, ''));
    found text;
    rule accounts_dep.sign_in_rule;
    wait_ms bigint;
begin
    perform pg_advisory_lock(7317202613);
    begin
        wait_ms := accounts_dep.sign_in_wait_ms();
        if wait_ms > 0 then
            perform pg_sleep(wait_ms / 1000.0);
        end if;
        select r.role into found from accounts_dep.roles_opened_by(typed) r order by r.place limit 1;
        select * into rule from accounts_dep.sign_in_rule;
        if found is null then
            perform nextval('accounts_dep.wrong_codes');
            perform setval('accounts_dep.next_answer_ms',
                           (floor(extract(epoch from clock_timestamp() + rule.wait) * 1000))::bigint);
        else
            perform setval('accounts_dep.wrong_codes', 1, false);
        end if;
    exception when others or query_canceled then
        perform pg_advisory_unlock(7317202613);
        raise;
    end;
    perform pg_advisory_unlock(7317202613);
    return found;
end
$$;
revoke all on function accounts_dep.role_for_code(text) from public;

-- Sign-in: the role the code opens (null: refused), the token with which a
-- new connection of the same client takes the role again, and how long
-- (milliseconds) the server will wait before it answers the next code.
create or replace function accounts_dep.sign_in(code text, station text,
                                                out role text, out token uuid, out wait_ms integer)
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $$
begin
    role := accounts_dep.role_for_code(code);
    wait_ms := accounts_dep.sign_in_wait_ms();
    -- Sessions long gone and not taken again for a month are forgotten.
    delete from accounts_dep.signed_in s
     where s.signed_at < now() - interval '31 days'
       and not exists (select 1 from pg_stat_activity a where a.pid = s.pid and a.backend_start = s.backend_start);
    delete from accounts_dep.signed_in s
     where s.pid = pg_backend_pid() and s.backend_start = accounts_dep.this_backend_start();
    if role is not null then
        token := gen_random_uuid();
        insert into accounts_dep.signed_in (pid, backend_start, token, role, station)
        values (pg_backend_pid(), accounts_dep.this_backend_start(), token, role, nullif(btrim(station), ''));
    end if;
end
$$;

-- A new connection of a signed-in client takes its role again; false when
-- the token is unknown or older than a month (the user signs in again).
create or replace function accounts_dep.resume_session(session_token uuid) returns boolean
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $$
declare
    s accounts_dep.signed_in;
begin
    select * into s from accounts_dep.signed_in
     where token = session_token and signed_at > now() - interval '31 days'
     order by signed_at desc limit 1;
    if not found then
        return false;
    end if;
    insert into accounts_dep.signed_in (pid, backend_start, token, role, station, signed_at)
    values (pg_backend_pid(), accounts_dep.this_backend_start(), s.token, s.role, s.station, s.signed_at)
    on conflict (pid, backend_start) do update
        set token = excluded.token, role = excluded.role, station = excluded.station, signed_at = excluded.signed_at;
    return true;
end
$$;

-- Refuses unless this session signed in as the administrator.
create or replace function accounts_dep.require_administrator(what text) returns void
language plpgsql stable set search_path = pg_catalog, pg_temp as $$
begin
    if accounts_dep.session_role_key() is distinct from 'admin' then
        raise exception '% может только администратор: войдите в программу с кодом администратора и повторите.', what
            using errcode = '42501';
    end if;
end
$$;

-- Which roles have a code of their own (no hash leaves the server).
create or replace function accounts_dep.roles_with_own_code() returns setof text
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
    select role from accounts_dep.access_code order by role
$$;

-- Gives a role a code of the plant's own; only an administrator's session.
-- Answers null when done, else why not, in words for the user.
create or replace function accounts_dep.set_access_code(role_key text, code text) returns text
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $$
declare
    typed text := btrim(coalesce(code, ''));
    holder text;
begin
    perform accounts_dep.require_administrator('Менять коды доступа');
    if typed = '' then
        return 'Код доступа не может быть пустым. Введите код из 4 или более знаков.';
    elsif length(typed) < 4 then
        return 'Код доступа слишком короткий. Введите код из 4 или более знаков.';
    elsif octet_length(typed) > 72 then
        -- bcrypt reads 72 bytes: what follows would not count.
        return 'Код доступа слишком длинный. Введите не больше 72 латинских букв и цифр или 36 русских букв.';
    elsif role_key is null or role_key not in ('admin', 'office', 'foreman', 'warehouse') then
        return 'Неизвестная роль. Выберите администратора, офис, мастера или склад.';
    end if;
    -- One change of codes at a time, so two roles never end up sharing one.
    lock table accounts_dep.access_code in exclusive mode;
    select r.role into holder from accounts_dep.roles_opened_by(typed) r where r.role <> role_key limit 1;
    if holder is not null then
        return 'Этот код уже открывает вход другой роли. Выберите другой код.';
    end if;
    insert into accounts_dep.access_code (role, code_hash, changed_at, changed_by)
    values (role_key, public.crypt(typed, public.gen_salt('bf', 10)), now(), accounts_dep.session_station())
    on conflict (role) do update
        set code_hash = excluded.code_hash, changed_at = excluded.changed_at, changed_by = excluded.changed_by;
    return null;
end
$$;

-- Every change of a code goes into the history, dated, without the hash.
create or replace function accounts_dep.log_access_code() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
    r accounts_dep.access_code;
begin
    r := case when TG_OP = 'DELETE' then old else new end;
    insert into accounts_dep.change_log (table_name, action, day, new_values)
    values (TG_TABLE_NAME, left(TG_OP, 1), current_date, jsonb_build_object('role', r.role));
    return null;
end
$$;

drop trigger if exists access_code_history on accounts_dep.access_code;
create trigger access_code_history after insert or update or delete on accounts_dep.access_code
    for each row execute function accounts_dep.log_access_code();
