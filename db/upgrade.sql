-- Brings a plant's database to this release in one transaction: the client's
-- own objects in accounts_dep are created or brought up to date, the timesheet
-- is repaired, and the release is written into accounts_dep.ver so that older
-- clients stop. The ERP's schemas must be there already; they are only read.
-- Safe to run again. As the program's account:
--   psql -h SERVER -U sys -d kedr_erp -f /usr/share/smena/db/upgrade.sql

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

-- Nothing is created in a database that is not the ERP's.
do $$
declare
    missing text;
begin
    select string_agg(t, ', ' order by t) into missing
      from unnest(array['cmn_contractor.person', 'cmn_classifier.item', 'cmn_gds_and_srv.gds_and_srv',
                        'hrms_staffpos.staffpos', 'cmn_department.department', 'adm_role.roles']) t
     where to_regclass(t) is null;
    if missing is not null then
        raise exception 'В этой базе нет таблиц учётной системы: %. Укажите базу данных учётной системы (например, kedr_erp); ничего не изменено.', missing;
    end if;
end $$;

\ir client.sql
\ir integrity.sql
\ir closing.sql
\ir access.sql

-- The release, as the program stamps itself: the date as yyyymmdd and the
-- revision as seconds. Never lowered, so a newer client's stamp stays.
-- (The build checks that these agree with CMakeLists.txt.)
insert into accounts_dep.ver (d, t)
select 20261213, 1
 where not exists (select 1 from accounts_dep.ver);
update accounts_dep.ver
   set d = 20261213, t = 1
 where id = (select min(id) from accounts_dep.ver)
   and (coalesce(d, 0), coalesce(t, 0)) < (20261213, 1);

commit;
