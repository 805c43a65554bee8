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

-- How fast codes may be tried. Wrong codes count per database account (each
-- workstation has its own where the guard is installed) over a sliding
-- window: after free_tries wrong ones the account's next code is checked only
-- after wait, doubled with each further wrong one up to longest_wait; once
-- all accounts together sent alarm_tries wrong ones in the window, an account
-- with any wrong code of its own waits at least alarm_wait after the last
-- wrong code of anyone. A right code resets nothing: only time does. An
-- account without wrong codes is always answered at once. The plant's
-- administrator may change it (as the database's superuser); the stations cannot.
create table if not exists accounts_dep.sign_in_rule (
    id          integer primary key default 1 check (id = 1),
    free_tries  integer not null default 5 check (free_tries between 1 and 100),
    wait        interval not null default '5 s' check (wait between '0 s' and '10 min')
);
alter table accounts_dep.sign_in_rule
    add column if not exists longest_wait interval not null default '10 min' check (longest_wait between '0 s' and '1 day'),
    add column if not exists alarm_tries integer not null default 100 check (alarm_tries >= 1),
    add column if not exists alarm_wait interval not null default '5 min' check (alarm_wait between '0 s' and '1 day'),
    add column if not exists counted interval not null default '24 h' check (counted between '1 min' and '30 days');
insert into accounts_dep.sign_in_rule (id) values (1) on conflict (id) do nothing;

-- The earlier release counted wrong codes in a row, for everyone at once.
drop function if exists accounts_dep.sign_in(text, text);
drop function if exists accounts_dep.role_for_code(text);
drop sequence if exists accounts_dep.wrong_codes;
drop sequence if exists accounts_dep.next_answer_ms;

-- One row per account that ever sent a code: a sign-in of the account locks
-- it while its code is checked, so one account's codes are checked one at a
-- time (and another account never waits for it).
create table if not exists accounts_dep.sign_in_account (
    account name primary key
);

-- Every code the server checked, right or wrong, with its answer: the answer
-- is handed out (sign_in_answer) only once this row is committed, so a try
-- made inside a transaction that is then rolled back is never answered, and
-- every try answered is counted.
create table if not exists accounts_dep.code_try (
    request uuid primary key,
    account name not null,
    at      timestamptz not null default clock_timestamp(),
    xid     xid8 not null default pg_current_xact_id(),
    role    text,
    token   uuid,
    station text,
    taken   boolean not null default false
);
create index if not exists code_try_account_idx on accounts_dep.code_try (account, at) where role is null;
create index if not exists code_try_wrong_idx on accounts_dep.code_try (at) where role is null;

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

-- The workstations' own database accounts (db/station.sql adds them): one
-- per workstation, or one shared by several (shared).
create table if not exists accounts_dep.station_account (
    account name primary key,
    shared  boolean not null default false,
    added   timestamptz not null default now()
);

-- The station a write is put down to. A workstation's own account is the
-- station, whatever the session says of itself; otherwise the station named
-- at sign-in, or the one the session names, or its address (after a shared
-- account's name).
create or replace function accounts_dep.session_station() returns text
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
    select case when a.account is null then claimed.station
                when a.shared then format('%s (%s)', a.account, claimed.station)
                else a.account::text end
      from (select coalesce((select s.station from accounts_dep.signed_in s
                              where s.pid = pg_backend_pid() and s.backend_start = accounts_dep.this_backend_start()),
                            nullif(current_setting('smena.station', true), ''),
                            host(inet_client_addr()), 'сервер') as station) claimed
      left join accounts_dep.station_account a on a.account = session_user
$$;

-- When the server next checks a code of this account (-infinity: at once),
-- from the wrong codes committed up to moment "at".
drop function if exists accounts_dep.next_code_check(name);
create or replace function accounts_dep.next_code_check(who name, at timestamptz default clock_timestamp())
returns timestamptz
language plpgsql stable security definer set search_path = pg_catalog, pg_temp as $$
declare
    r accounts_dep.sign_in_rule;
    own integer;
    own_last timestamptz;
    everyone integer;
    everyone_last timestamptz;
    next_at timestamptz := '-infinity';
begin
    select * into r from accounts_dep.sign_in_rule;
    select count(*), max(t.at) into own, own_last from accounts_dep.code_try t
     where t.account = who and t.role is null and t.at > next_code_check.at - r.counted and t.at <= next_code_check.at;
    if own >= r.free_tries then
        next_at := own_last + least(r.wait * power(2, least(own - r.free_tries, 30)), r.longest_wait);
    end if;
    if own > 0 then
        select count(*), max(t.at) into everyone, everyone_last from accounts_dep.code_try t
         where t.role is null and t.at > next_code_check.at - r.counted and t.at <= next_code_check.at;
        if everyone >= r.alarm_tries then
            next_at := greatest(next_at, everyone_last + r.alarm_wait);
        end if;
    end if;
    return next_at;
end
$$;
revoke all on function accounts_dep.next_code_check(name, timestamptz) from public;

-- Milliseconds until the server checks this account's next code (0: at once).
create or replace function accounts_dep.sign_in_wait_ms() returns integer
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
    select case when n.at <= clock_timestamp() then 0
                else greatest(1, ceil(extract(epoch from n.at - clock_timestamp()) * 1000))::integer end
      from (select accounts_dep.next_code_check(session_user) as at) n
$$;

-- pgcrypto's hashing, bound to its functions when created: what schema
-- public holds later (it belongs to the database's owner) cannot change what
-- these call.
create or replace function accounts_dep.code_matches(typed text, code_hash text) returns boolean
language sql immutable strict set search_path = pg_catalog, pg_temp
begin atomic
    select public.crypt(typed, code_hash) operator(pg_catalog.=) code_hash;
end;
revoke all on function accounts_dep.code_matches(text, text) from public;

create or replace function accounts_dep.code_hash(typed text) returns text
language sql volatile strict set search_path = pg_catalog, pg_temp
begin atomic
    select public.crypt(typed, public.gen_salt('bf', 10));
end;
revoke all on function accounts_dep.code_hash(text) from public;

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
       and case when c.role is not null then accounts_dep.code_matches(typed, c.code_hash)
                else (k.role, typed) in (('admin', '61730284'), ('admin', '0482'), ('office', 'vikrel'),
                                         ('foreman', 'brovink'), ('warehouse', 'zumta')) end
$$;
revoke all on function accounts_dep.roles_opened_by(text) from public;

-- Sign-in, first step: checks the code when this account may be answered
-- and keeps the answer under the request it returns (null: not checked; try
-- again after wait_ms). The answer is read with sign_in_answer once this
-- statement has committed. Never waits for a lock: another sign-in of the
-- same account in progress answers "not now".
create or replace function accounts_dep.sign_in_ask(code text, station text, out request uuid, out wait_ms integer)
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp
set lock_timeout = '2 s' as $$
declare
    typed text := btrim(coalesce(code, ''));
    found text;
    next_at timestamptz;
begin
    begin
        insert into accounts_dep.sign_in_account (account) values (session_user) on conflict do nothing;
        perform 1 from accounts_dep.sign_in_account a where a.account = session_user for update nowait;
    exception when lock_not_available then
        wait_ms := 1000;
        return;
    end;
    next_at := accounts_dep.next_code_check(session_user);
    if next_at > clock_timestamp() then
        wait_ms := greatest(1, ceil(extract(epoch from next_at - clock_timestamp()) * 1000))::integer;
        return;
    end if;
    select r.role into found from accounts_dep.roles_opened_by(typed) r order by r.place limit 1;
    request := gen_random_uuid();
    insert into accounts_dep.code_try (request, account, role, token, station)
    values (request, session_user, found, case when found is not null then gen_random_uuid() end,
            nullif(btrim(station), ''));
    wait_ms := accounts_dep.sign_in_wait_ms();
end
$$;

-- Sign-in, second step: the answer to a committed request of this account
-- (role null: the code was wrong, or the request is unknown, taken already,
-- older than a minute or not committed yet), the token with which a new
-- connection of the same client takes the role again, and the wait before
-- the account's next code is checked.
create or replace function accounts_dep.sign_in_answer(request uuid, out role text, out token uuid, out wait_ms integer)
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp
set lock_timeout = '2 s' as $$
declare
    t accounts_dep.code_try;
begin
    wait_ms := accounts_dep.sign_in_wait_ms();
    select * into t from accounts_dep.code_try c
     where c.request = sign_in_answer.request and c.account = session_user and not c.taken
       and c.at > clock_timestamp() - interval '1 min'
       and pg_xact_status(c.xid) = 'committed';
    if not found then
        return;
    end if;
    update accounts_dep.code_try c set taken = true where c.request = t.request;
    -- Tries older than the longest count are of no use any more.
    delete from accounts_dep.code_try c
     where c.request in (select o.request from accounts_dep.code_try o
                          where o.at < clock_timestamp() - interval '31 days' limit 100 for update skip locked);
    -- Sessions long gone and not taken again for a month are forgotten.
    delete from accounts_dep.signed_in s
     where (s.pid, s.backend_start) in (
           select o.pid, o.backend_start from accounts_dep.signed_in o
            where o.signed_at < now() - interval '31 days'
              and not exists (select 1 from pg_stat_activity a where a.pid = o.pid and a.backend_start = o.backend_start)
            for update skip locked);
    delete from accounts_dep.signed_in s
     where s.pid = pg_backend_pid() and s.backend_start = accounts_dep.this_backend_start();
    if t.role is not null then
        role := t.role;
        token := t.token;
        insert into accounts_dep.signed_in (pid, backend_start, token, role, station)
        values (pg_backend_pid(), accounts_dep.this_backend_start(), t.token, t.role, t.station);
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
    values (role_key, accounts_dep.code_hash(typed), now(), accounts_dep.session_station())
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
