-- The client's own objects in accounts_dep: tables, keys, indexes, checks,
-- functions, views and fixed rows. Creates what is missing and leaves what
-- exists, so it runs on a fresh database and on a plant's older one alike;
-- the ERP's schemas are read and referenced, never created or changed.
-- Loaded by schema.sql (demo, tests) and upgrade.sql (a plant's database).

create schema if not exists accounts_dep;

\ir ids.sql

-- Workers take their ids from the ERP persons' sequence, so a new worker's id
-- is free as an ERP person id too.
create table if not exists accounts_dep.person (
    id              integer primary key default public.next_free_id('cmn_contractor.person_id_seq'),
    fio             varchar(254),
    s_staffpos_hl   varchar(254)
);

create sequence if not exists accounts_dep.vid_oper_id_seq;
create table if not exists accounts_dep.vid_oper (
    id      integer primary key default public.next_free_id('accounts_dep.vid_oper_id_seq'),
    vid     varchar(128) not null
);

create sequence if not exists accounts_dep.oper_id_seq;
create table if not exists accounts_dep.oper (
    id          integer primary key default public.next_free_id('accounts_dep.oper_id_seq'),
    vid         integer not null
        constraint oper_kind_fk references accounts_dep.vid_oper (id),
    naimen      smallint not null default 0,
    i_id        integer not null,
    cena_new    numeric default 0
);
create index if not exists oper_i_id_idx on accounts_dep.oper (i_id);
create index if not exists oper_vid_idx on accounts_dep.oper (vid);

create sequence if not exists accounts_dep.norm_id_seq;
create table if not exists accounts_dep.norm (
    id      integer primary key default public.next_free_id('accounts_dep.norm_id_seq'),
    -- Norms belong to their operation and go with it.
    o_id    integer not null references accounts_dep.oper (id) on delete cascade,
    norma   integer,
    prize   integer,
    price   double precision
);
create index if not exists norm_o_id_idx on accounts_dep.norm (o_id);

create sequence if not exists accounts_dep.smena_id_seq;
create table if not exists accounts_dep.smena (
    id              integer primary key default public.next_free_id('accounts_dep.smena_id_seq'),
    w_id            integer not null
        constraint smena_worker_fk references accounts_dep.person (id),
    i_id            integer not null,
    o_id            integer not null
        constraint smena_oper_fk references accounts_dep.oper (id),
    cena            double precision,
    kol_vo          integer,
    brak            integer,
    data            date not null,
    smena           integer not null,
    color           integer default 0,
    time            integer,
    vvod            timestamp,
    ok              varchar(2),
    prize           double precision default 0,
    id_doc          numeric(15,0) default 0,
    id_doc_item     numeric(15,0) default 0,
    f_gds_qty_use   double precision default 0,
    id_gds_use      numeric(15,0) default 0,
    id_cons_use     numeric(15,0) default 0
);
alter sequence accounts_dep.smena_id_seq owned by accounts_dep.smena.id;
create index if not exists smena_data_idx on accounts_dep.smena (data, smena);
create index if not exists smena_w_id_data_idx on accounts_dep.smena (w_id, data);
-- The timesheet views match records to the ERP's people, whose ids are
-- numeric: "s.w_id=p.id" compares w_id as a number, and only an index on that
-- expression serves it (a month of 3,000 workers: 47 s without, 0.1 s with).
create index if not exists smena_w_id_numeric_idx on accounts_dep.smena ((w_id::numeric), data);
create index if not exists smena_i_id_idx on accounts_dep.smena (i_id);
create index if not exists smena_o_id_idx on accounts_dep.smena (o_id);

create sequence if not exists accounts_dep.person_temp_id_seq;
create table if not exists accounts_dep.person_temp (
    id          integer primary key default public.next_free_id('accounts_dep.person_temp_id_seq'),
    id_smena    integer not null references accounts_dep.smena (id) on delete cascade,
    id_person   integer not null
        constraint person_temp_worker_fk references accounts_dep.person (id),
    f_count     numeric,
    f_time      numeric
);
create index if not exists person_temp_id_smena_idx on accounts_dep.person_temp (id_smena);

create sequence if not exists accounts_dep.fatigue_id_seq;
create table if not exists accounts_dep.fatigue (
    id          integer primary key default public.next_free_id('accounts_dep.fatigue_id_seq'),
    id_nom      numeric(15,0)
        constraint fatigue_group_fk references cmn_classifier.item (id),
    id_o        numeric(15,0) not null,
    id_p        numeric(15,0) not null,
    d_date      date not null,
    i_mnth      integer,
    i_year      integer,
    i_smena     integer default 1,
    cnt         integer,
    price       numeric,
    i_holiday   integer default 0,
    i_night     integer default 0
);
create index if not exists fatigue_d_date_idx on accounts_dep.fatigue (d_date);
create index if not exists fatigue_month_idx on accounts_dep.fatigue (i_year, i_mnth);
create index if not exists fatigue_id_p_idx on accounts_dep.fatigue (id_p, d_date);

create sequence if not exists accounts_dep.h_tabel_id_seq;
create table if not exists accounts_dep.h_tabel (
    id      integer primary key default public.next_free_id('accounts_dep.h_tabel_id_seq'),
    w_id    integer not null,
    month   integer not null check (month between 1 and 12),
    year    integer not null,
    smena   integer not null default 0,
    i_type  integer not null default 0,
    i_night integer,
    id_nom  numeric(15,0),
    d1 integer, d2 integer, d3 integer, d4 integer, d5 integer, d6 integer, d7 integer,
    d8 integer, d9 integer, d10 integer, d11 integer, d12 integer, d13 integer, d14 integer,
    d15 integer, d16 integer, d17 integer, d18 integer, d19 integer, d20 integer, d21 integer,
    d22 integer, d23 integer, d24 integer, d25 integer, d26 integer, d27 integer, d28 integer,
    d29 integer, d30 integer, d31 integer
);
create index if not exists h_tabel_month_idx on accounts_dep.h_tabel (year, month, smena);
create index if not exists h_tabel_w_id_idx on accounts_dep.h_tabel (w_id, year, month);

-- The key each save carries, written in the save's own transaction: after a
-- lost connection (a server died, the standby took over) the client looks its
-- key up to learn whether the save was kept, and never keeps it twice.
create table if not exists accounts_dep.save_key (
    key     uuid primary key,
    at      timestamptz not null default now(),
    row_id  bigint
);
create index if not exists save_key_at_idx on accounts_dep.save_key (at);
-- Each account sees and writes only its own keys: no other workstation can
-- take, hide or answer for a save of this one's.
alter table accounts_dep.save_key add column if not exists account name not null default session_user;
do $$
begin
    if not exists (select 1 from pg_constraint where conname = 'save_key_account_key_key'
                      and conrelid = 'accounts_dep.save_key'::regclass) then
        alter table accounts_dep.save_key drop constraint if exists save_key_pkey;
        alter table accounts_dep.save_key add constraint save_key_account_key_key primary key (account, key);
    end if;
end $$;
alter table accounts_dep.save_key enable row level security;
drop policy if exists own_keys on accounts_dep.save_key;
create policy own_keys on accounts_dep.save_key
    using (account = session_user) with check (account = session_user);

-- Keys are only asked about minutes after their save: old ones go.
create or replace function accounts_dep.forget_old_save_keys() returns void
language sql volatile security definer set search_path = pg_catalog, pg_temp as $$
    delete from accounts_dep.save_key k
     where (k.account, k.key) in (select o.account, o.key from accounts_dep.save_key o
                                   where o.at < now() - interval '60 days' limit 1000 for update skip locked)
$$;

-- One row shared by all clients; the key only lets the row be edited in place.
create table if not exists accounts_dep.ver (
    id      integer generated by default as identity primary key,
    d       integer,
    t       integer,
    delim   varchar(255)
);

------------------------------------------------------------------------------
-- Rows still in use cannot be deleted. Foreign keys hold where the id types
-- agree; these checks cover the rest (ERP numeric ids against the client's
-- integer ids) and say in Russian what still uses the row.

create or replace function accounts_dep.refuse_delete_in_use() returns trigger
language plpgsql as $$
begin
    if TG_TABLE_NAME = 'person' then
        if exists (select 1 from accounts_dep.smena where w_id = old.id)
           or exists (select 1 from accounts_dep.person_temp where id_person = old.id) then
            raise exception 'Работник "%" используется в записях смен, удаление невозможно', old.fio
                using errcode = '23503';
        end if;
        if exists (select 1 from accounts_dep.fatigue where id_p = old.id) then
            raise exception 'Работник "%" используется в строках хоз. работ, удаление невозможно', old.fio
                using errcode = '23503';
        end if;
    elsif TG_TABLE_NAME = 'vid_oper' then
        if exists (select 1 from accounts_dep.oper where vid = old.id) then
            raise exception 'Вид операции "%" используется в расценках, удаление невозможно', old.vid
                using errcode = '23503';
        end if;
        if exists (select 1 from accounts_dep.fatigue where id_o = old.id) then
            raise exception 'Вид операции "%" используется в строках хоз. работ, удаление невозможно', old.vid
                using errcode = '23503';
        end if;
    elsif TG_TABLE_NAME = 'oper' then
        if exists (select 1 from accounts_dep.smena where o_id = old.id) then
            raise exception 'Операция используется в записях смен, удаление невозможно'
                using errcode = '23503';
        end if;
    elsif TG_TABLE_NAME = 'gds_and_srv' then
        if exists (select 1 from accounts_dep.smena where i_id = old.id) then
            raise exception 'Изделие "%" используется в записях смен, удаление невозможно', old.s_caption
                using errcode = '23503';
        end if;
        if exists (select 1 from accounts_dep.oper where i_id = old.id) then
            raise exception 'Изделие "%" используется в расценках, удаление невозможно', old.s_caption
                using errcode = '23503';
        end if;
    end if;
    return old;
end $$;

-- The checks run before the foreign keys, so the user reads what still uses the row.
drop trigger if exists person_in_use on accounts_dep.person;
create trigger person_in_use before delete on accounts_dep.person
    for each row execute function accounts_dep.refuse_delete_in_use();
drop trigger if exists vid_oper_in_use on accounts_dep.vid_oper;
create trigger vid_oper_in_use before delete on accounts_dep.vid_oper
    for each row execute function accounts_dep.refuse_delete_in_use();
drop trigger if exists oper_in_use on accounts_dep.oper;
create trigger oper_in_use before delete on accounts_dep.oper
    for each row execute function accounts_dep.refuse_delete_in_use();

------------------------------------------------------------------------------
-- Worker identity: a worker's id is at once the client's person id, the ERP
-- person id and the personnel code. A worker added by the client becomes an
-- ERP person with that id and code, unless one already answers to it.

create or replace function accounts_dep.person_to_erp() returns trigger
language plpgsql as $$
begin
    if TG_OP = 'INSERT' then
        if not exists (select 1 from cmn_contractor.person
                        where id = new.id or s_code::integer = new.id) then
            insert into cmn_contractor.person (id, s_caption, s_code)
            values (new.id, coalesce(new.fio, ''), new.id::text);
        end if;
    elsif new.fio is distinct from old.fio then
        -- A corrected name reaches the ERP person while both still agree.
        update cmn_contractor.person set s_caption = coalesce(new.fio, '')
         where id = new.id and s_caption is not distinct from old.fio;
    end if;
    return new;
end $$;

drop trigger if exists person_to_erp on accounts_dep.person;
create trigger person_to_erp after insert or update of fio on accounts_dep.person
    for each row execute function accounts_dep.person_to_erp();

------------------------------------------------------------------------------
-- Views

-- Products as the client reads them: every goods row, at once, with its group.
create or replace view accounts_dep.izdel as
select g.id,
       g.s_caption::varchar(254) as marka,
       g.massa,
       g.id_class_item,
       i.s_caption::varchar(255) as nom,
       i.id as id_nom
  from cmn_gds_and_srv.gds_and_srv g
  left join cmn_classifier.item i on i.id = g.id_class_item;

-- Pay of fatigue lines by nomenclature group, worker and day.
create or replace view accounts_dep.v_nom_f as
select f.id_nom,
       f.id_p,
       sum(f.cnt * f.price) as f_sum,
       f.d_date
  from accounts_dep.fatigue f
 group by f.id_nom, f.id_p, f.d_date;

-- The pay of production records by group (accounts_dep.v_nom_s) reads the
-- products of closed months as they were closed: db/closing.sql.
------------------------------------------------------------------------------
-- Fixed rows

-- The brigade share operation needs a kind of its own for the journal's join;
-- its id lies in the reserved range, so no generated kind can take it.
insert into accounts_dep.vid_oper (id, vid)
values (7777, 'Хоз. работы'),
       (7778, 'Среднесдельная'),
       (7779, 'Доплата бригаде')
on conflict (id) do nothing;

insert into accounts_dep.oper (id, vid, naimen, i_id, cena_new)
values (7777, 7777, 0, 7777, 0),
       (7778, 7778, 0, 7778, 0),
       (7779, 7779, 0, 7779, 0)
on conflict (id) do nothing;

-- Hourly prices of the two fatigue kinds. The brigade share has no norm, so
-- it never shows in the price list or the operation picker. A plant's own
-- prices stay as they are.
insert into accounts_dep.norm (o_id, norma, prize, price)
select o_id, 1, 0, price
  from (values (7777, 100), (7778, 150)) v (o_id, price)
 where not exists (select 1 from accounts_dep.norm n where n.o_id = v.o_id);
