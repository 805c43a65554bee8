-- Smena: the database as the client uses it. The ERP's shared schemas are
-- created here only as far as the client reads and writes them.
-- Load as the program's account (sys) into a fresh database.

set client_min_messages = warning;

-- Statements write dates as 'DD.MM.YYYY': read them day first on every database.
alter role sys set datestyle = 'ISO, DMY';
set datestyle = 'ISO, DMY';

-- Casts the client's statements use on personnel codes.
create domain public.t_id as numeric(15,0);
create domain public.t_integer as integer;

create schema cmn_contractor;
create schema cmn_classifier;
create schema cmn_gds_and_srv;
create schema adm_role;
create schema hrms_staffpos;
create schema cmn_department;

\ir ids.sql

------------------------------------------------------------------------------
-- ERP schemas

create sequence cmn_contractor.person_id_seq;
create table cmn_contractor.person (
    id          numeric(15,0) primary key default public.next_free_id('cmn_contractor.person_id_seq'),
    s_caption   varchar(254) not null,
    -- Worker ids are compared with the personnel code as a number.
    s_code      varchar(254) not null check (s_code ~ '^[0-9]{1,9}$')
);
create index person_s_code_idx on cmn_contractor.person ((s_code::integer));
-- The shift lists match a record's worker by id or by personnel code
-- ("w_id=person.id or s_code::t_id=w_id"); with both sides indexed the planner
-- looks each record's worker up instead of comparing it with every person.
create index person_s_code_tid_idx on cmn_contractor.person ((s_code::t_id));

create table cmn_classifier.classifier (
    id      numeric(15,0) primary key,
    s_name  varchar(254) not null
);
insert into cmn_classifier.classifier (id, s_name) values (1, 'Номенклатурные группы');

create sequence cmn_classifier.item_id_seq;
create table cmn_classifier.item (
    id              numeric(15,0) primary key default public.next_free_id('cmn_classifier.item_id_seq'),
    -- A group inserted with only its name and flag lands in the nomenclature
    -- classifier at the group level, so it shows in the group list.
    id_classifier   numeric(15,0) not null default 1 references cmn_classifier.classifier (id),
    id_level        numeric(15,0) not null default 2,
    s_code          varchar(254),
    s_caption       varchar(254),
    s_description   varchar(4000),
    d_excluded_date date,
    id_parent       numeric(15,0) references cmn_classifier.item (id),
    b_excluded      integer not null default 0 check (b_excluded in (0, 1))
);

create sequence cmn_gds_and_srv.gds_and_srv_id_seq;
create table cmn_gds_and_srv.gds_and_srv (
    id              numeric(15,0) primary key default public.next_free_id('cmn_gds_and_srv.gds_and_srv_id_seq'),
    s_caption       text not null,
    s_description   text,
    id_msm_bs       numeric(15,0),
    massa           numeric,
    id_class_item   numeric(15,0)
        constraint gds_group_fk references cmn_classifier.item (id)
);

create table adm_role.roles (
    id          numeric(15,0) primary key,
    s_name      varchar(30),
    s_caption   varchar(254),
    d_begin     date,
    d_end       date,
    b_active    varchar(5)
);

create table cmn_department.department (
    id              numeric(15,0) primary key,
    id_branch       numeric(15,0),
    s_code          varchar(254),
    s_caption       varchar(254),
    s_description   varchar(4000),
    id_parent       numeric(15,0) references cmn_department.department (id)
);

create table hrms_staffpos.staffpos (
    id              numeric(15,0) primary key,
    id_department   numeric(15,0) references cmn_department.department (id),
    s_code          varchar(254),
    s_caption       varchar(254),
    d_begin         date,
    d_end           date,
    s_description   varchar(4000)
);

------------------------------------------------------------------------------
-- The client's own schema
\ir client.sql

-- The checks that refuse deleting rows still in use cover this ERP table too.
create trigger gds_in_use before delete on cmn_gds_and_srv.gds_and_srv
    for each row execute function accounts_dep.refuse_delete_in_use();

------------------------------------------------------------------------------
-- The ERP's fixed rows the client relies on

insert into cmn_classifier.item (id, id_classifier, id_level, s_code, s_caption, b_excluded)
values (7777, 1, 1, '0', 'Хозяйственные работы и сдельное среднее', 1);

insert into cmn_gds_and_srv.gds_and_srv (id, s_caption, s_description, id_msm_bs, massa, id_class_item)
values (7777, 'Хоз. работы', '', 6, 0, 7777),
       (7778, 'Сдельное среднее', '', 6, 0, 7777),
       (7779, 'Бригада', '', 6, 0, 7777);

------------------------------------------------------------------------------
-- One timesheet row per key, none without its worker; closed months and the
-- history of changes.
begin;
\ir integrity.sql
\ir access.sql
\ir closing.sql
\ir release.sql
commit;
