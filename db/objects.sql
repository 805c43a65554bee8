-- This release's objects in a plant's database: what is missing is created,
-- what is there brought up to date, the timesheet repaired. Included by
-- upgrade.sql and guard.sql inside their transaction; safe to run again. The
-- ERP's schemas must be there already; they are only read.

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
\ir access.sql
\ir closing.sql

\ir release.sql

-- The release into ver, so that older clients stop. Never lowered, so a newer
-- client's stamp stays.
insert into accounts_dep.ver (d, t)
select d, t from accounts_dep.objects_release()
 where not exists (select 1 from accounts_dep.ver);
update accounts_dep.ver v
   set d = r.d, t = r.t
  from accounts_dep.objects_release() r
 where v.id = (select min(id) from accounts_dep.ver)
   and (coalesce(v.d, 0), coalesce(v.t, 0)) < (r.d, r.t);
