-- Makes what the database keeps safe from the workstations: run once by the
-- plant's database administrator, as the database's superuser, and again
-- instead of upgrade.sql with every later release:
--   su postgres -c 'psql -d kedr_erp -f guard.sql'
-- Afterwards
--   * every object of Smena's in accounts_dep (tables, views, functions,
--     sequences, the save keys) belongs to smena_guard, a role that cannot log
--     in; nobody but a superuser can change, replace or grant on them;
--   * workstations connect with accounts of their own (db/station.sql adds
--     one), members of smena_station, which owns nothing, cannot create in
--     any schema and has only the rights the windows use (the README's table);
--     sys, the ERP's account, gets the same rights and no more in accounts_dep;
--   * the closed months, the history, the codes and the sign-in state are
--     written only by the guard's functions, which check on the server what
--     the windows check, read and write only the guard's own objects (the
--     ERP's tables only as plain tables), and wait for no lock a workstation
--     can hold but a few seconds, then name who holds it;
--   * a trigger on the server's DDL refuses, for everyone but a superuser,
--     any change of Smena's objects or of the guarded tables.
-- One transaction: brings the database to this release first (as upgrade.sql
-- does), then hands everything to smena_guard and sets the rights.

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

do $$
begin
    if not exists (select 1 from pg_roles where rolname = current_user and rolsuper) then
        raise exception 'Сценарий guard.sql выполняет суперпользователь базы данных, например: su postgres -c ''psql -d kedr_erp -f guard.sql''. Ничего не изменено.';
    end if;
    if not exists (select 1 from pg_roles where rolname = 'sys') then
        raise exception 'На этом сервере нет учётной записи sys, с которой работают рабочие места. Ничего не изменено.';
    end if;
    if exists (select 1 from pg_roles where rolname = 'sys' and (rolsuper or rolbypassrls)) then
        raise exception 'Учётная запись sys — суперпользователь: от неё ничего нельзя защитить. Снимите эти права (alter role sys nosuperuser nobypassrls) и выполните сценарий снова. Ничего не изменено.';
    end if;
    if not exists (select 1 from pg_roles where rolname = 'smena_guard') then
        create role smena_guard nologin;
    end if;
    alter role smena_guard nologin nosuperuser nocreatedb nocreaterole inherit;
    if pg_has_role('sys', 'smena_guard', 'MEMBER') then
        revoke smena_guard from sys;
    end if;
    -- What every workstation's account is a member of: the windows' rights.
    if not exists (select 1 from pg_roles where rolname = 'smena_station') then
        create role smena_station nologin;
    end if;
    alter role smena_station nologin nosuperuser nocreatedb nocreaterole nobypassrls;
end $$;

-- The guard's objects go back to sys for the upgrade, which runs as sys (the
-- DDL trigger lets the superuser's session through).
reassign owned by smena_guard to sys;
set local role sys;
\ir objects.sql
reset role;

-- What the guard keeps, by name: its own objects, the guarded tables with
-- their triggers, indexes, constraints and rules, the schema, pgcrypto. The
-- DDL trigger refuses any change or drop of these but a superuser's.
create table if not exists accounts_dep.guarded_object (
    classid         oid not null,
    objid           oid not null,
    object_type     text not null,
    object_identity text not null,
    primary key (classid, objid)
);
alter table accounts_dep.guarded_object owner to current_user;

do $$
declare
    -- Tables a workstation writes, as the windows do.
    station_writes text[] := array['person', 'vid_oper', 'oper', 'norm', 'smena', 'person_temp', 'fatigue', 'h_tabel'];
    -- Tables and views a workstation only reads.
    station_reads text[] := array['izdel', 'v_nom_f', 'v_nom_s', 'izdel_at', 'item_at', 'oper_at', 'vid_oper_at',
                                  'erp_person_at', 'person_at', 'closed_month', 'change_log', 'closed_product',
                                  'closed_group', 'closed_oper', 'closed_kind', 'closed_erp_person', 'closed_worker',
                                  'guarded_object'];
    -- Functions a workstation calls (the views' too: they run as the reader).
    station_calls text[] := array['objects_release', 'guard_installed', 'sign_in_ask', 'sign_in_answer',
                                  'sign_in_wait_ms', 'resume_session', 'roles_with_own_code', 'set_access_code',
                                  'close_month', 'reopen_month', 'refuse_closed_month', 'change_text', 'change_value',
                                  'role_spoken', 'open_ranges', 'forget_old_save_keys', 'lock_holders'];
    o record;
begin
    -- Everything of Smena's in accounts_dep: sequences owned by a table go
    -- with it.
    alter schema accounts_dep owner to smena_guard;
    revoke all on schema accounts_dep from public, sys;
    for o in select c.oid::regclass as name, c.relkind from pg_class c
              where c.relnamespace = 'accounts_dep'::regnamespace and c.relkind in ('r', 'p', 'v', 'm', 'f', 'S')
                and c.relname <> 'guarded_object'
                and not exists (select 1 from pg_depend d where d.classid = 'pg_class'::regclass and d.objid = c.oid
                                   and d.refclassid = 'pg_class'::regclass and d.deptype in ('a', 'i'))
              order by c.oid loop
        execute format('alter %s %s owner to smena_guard',
                       case o.relkind when 'v' then 'view' when 'm' then 'materialized view' when 'S' then 'sequence'
                                      when 'f' then 'foreign table' else 'table' end, o.name);
    end loop;
    for o in select p.oid::regprocedure as name from pg_proc p
              where p.pronamespace = 'accounts_dep'::regnamespace and p.proname <> 'refuse_guard_change' loop
        execute format('alter routine %s owner to smena_guard', o.name);
    end loop;
    for o in select t.oid::regtype as name from pg_type t
              where t.typnamespace = 'accounts_dep'::regnamespace and t.typtype in ('d', 'e') loop
        execute format('alter type %s owner to smena_guard', o.name);
    end loop;

    -- Nobody has a right the guard did not give here.
    revoke all on all tables in schema accounts_dep from public, sys, smena_station;
    revoke all on all sequences in schema accounts_dep from public, sys, smena_station;
    revoke all on all functions in schema accounts_dep from public, sys, smena_station;
    grant usage on schema accounts_dep to smena_station;
    for o in select c.oid::regclass as name from pg_class c
              where c.relnamespace = 'accounts_dep'::regnamespace and c.relname = any (station_writes) loop
        execute format('grant select, insert, update, delete on %s to smena_station', o.name);
    end loop;
    for o in select c.oid::regclass as name from pg_class c
              where c.relnamespace = 'accounts_dep'::regnamespace and c.relname = any (station_reads) loop
        execute format('grant select on %s to smena_station', o.name);
    end loop;
    -- The watchdog's row: read, and written when a newer program starts.
    grant select, insert, update on accounts_dep.ver to smena_station;
    -- Each account its own save keys (a row policy), never deleted but by
    -- the guard's function.
    grant select, insert on accounts_dep.save_key to smena_station;
    -- The keys of the tables a workstation adds rows to.
    for o in select c.oid::regclass as name from pg_class c
              where c.relnamespace = 'accounts_dep'::regnamespace and c.relkind = 'S'
                and c.relname in ('vid_oper_id_seq', 'oper_id_seq', 'norm_id_seq', 'smena_id_seq', 'person_temp_id_seq',
                                  'fatigue_id_seq', 'h_tabel_id_seq', 'ver_id_seq') loop
        execute format('grant usage on sequence %s to smena_station', o.name);
    end loop;
    for o in select p.oid::regprocedure as name from pg_proc p
              where p.pronamespace = 'accounts_dep'::regnamespace and p.proname = any (station_calls) loop
        execute format('grant execute on function %s to smena_station', o.name);
    end loop;

    -- The ERP's tables, as the windows read and write them; the guard reads
    -- them through its views and for a close's copy.
    grant usage on schema cmn_contractor, cmn_classifier, cmn_gds_and_srv, adm_role, hrms_staffpos, cmn_department, public
        to smena_station, smena_guard;
    grant select on all tables in schema cmn_contractor, cmn_classifier, cmn_gds_and_srv, adm_role, hrms_staffpos,
                                         cmn_department to smena_station, smena_guard;
    grant insert, update, delete on cmn_classifier.item, cmn_gds_and_srv.gds_and_srv to smena_station;
    grant insert, update on cmn_contractor.person to smena_station;
    grant usage on all sequences in schema cmn_contractor, cmn_classifier, cmn_gds_and_srv to smena_station;
    -- Which session is which (pg_stat_activity shows another role's only so).
    grant pg_read_all_stats to smena_guard;
    -- The ERP's account works as a workstation does.
    grant smena_station to sys;
    -- The database's public schema takes nothing from anyone but its owner.
    revoke create on schema public from public;
    execute format('revoke create on database %I from public', current_database());

    truncate accounts_dep.guarded_object;
    insert into accounts_dep.guarded_object
    select distinct g.classid, g.objid, i.type, i.identity
      from (select 'pg_class'::regclass as classid, c.oid as objid
              from pg_class c
             where c.relnamespace = 'accounts_dep'::regnamespace
            union all
            select 'pg_trigger'::regclass, t.oid from pg_trigger t
             where not t.tgisinternal
               and t.tgrelid in (select c.oid from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace)
            union all
            select 'pg_constraint'::regclass, k.oid from pg_constraint k
             where k.connamespace = 'accounts_dep'::regnamespace
            union all
            select 'pg_rewrite'::regclass, r.oid from pg_rewrite r
             where r.ev_class in (select c.oid from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace)
            union all
            select 'pg_policy'::regclass, p.oid from pg_policy p
             where p.polrelid in (select c.oid from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace)
            union all
            select 'pg_proc'::regclass, p.oid from pg_proc p where p.pronamespace = 'accounts_dep'::regnamespace
            union all
            select 'pg_namespace'::regclass, 'accounts_dep'::regnamespace::oid
            union all
            select 'pg_extension'::regclass, e.oid from pg_extension e where e.extname = 'pgcrypto') g,
           lateral pg_identify_object(g.classid, g.objid, 0) i;
end $$;

-- Refuses, for everyone but a superuser, any change of what the guard keeps:
-- a guarded table (one a guard trigger watches, whatever its name now) with
-- its triggers, rules, policies, indexes and constraints, or a table
-- inheriting from one; pgcrypto; and the drop of anything listed above.
create or replace function accounts_dep.refuse_guard_change() returns event_trigger
language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
    what text;
begin
    if exists (select 1 from pg_roles where rolname = session_user and rolsuper) then
        return;
    end if;
    if tg_event = 'sql_drop' then
        select string_agg(d.object_identity, ', ') into what
          from pg_event_trigger_dropped_objects() d
         where exists (select 1 from accounts_dep.guarded_object g
                        where (g.classid = d.classid and g.objid = d.objid)
                           or (g.object_type = d.object_type and g.object_identity = d.object_identity));
    else
        select string_agg(coalesce(c.object_identity, c.command_tag), ', ') into what
          from pg_event_trigger_ddl_commands() c
         where (c.object_type = 'extension' and c.object_identity = 'pgcrypto')
            or exists (select 1 from pg_trigger t join pg_proc p on p.oid = t.tgfoid
                        where p.proowner = 'smena_guard'::regrole
                          and t.tgrelid = case c.classid
                                  when 'pg_class'::regclass then
                                      coalesce((select x.indrelid from pg_index x where x.indexrelid = c.objid), c.objid)
                                  when 'pg_trigger'::regclass then (select t2.tgrelid from pg_trigger t2 where t2.oid = c.objid)
                                  when 'pg_rewrite'::regclass then (select r.ev_class from pg_rewrite r where r.oid = c.objid)
                                  when 'pg_policy'::regclass then (select p2.polrelid from pg_policy p2 where p2.oid = c.objid)
                                  when 'pg_constraint'::regclass then (select k.conrelid from pg_constraint k where k.oid = c.objid)
                              end);
        -- Anything in Smena's schema, and anything at all done with the
        -- guard's rights (a function of the guard's made to run foreign code).
        if what is null then
            select string_agg(coalesce(c.object_identity, c.command_tag), ', ') into what
              from pg_event_trigger_ddl_commands() c
             where c.schema_name = 'accounts_dep'
                or (c.object_type = 'schema' and c.object_identity = 'accounts_dep')
                or current_user = 'smena_guard';
        end if;
        if what is null
           and exists (select 1 from pg_inherits i join pg_trigger t on t.tgrelid = i.inhparent
                         join pg_proc p on p.oid = t.tgfoid
                        where p.proowner = 'smena_guard'::regrole) then
            what := 'наследование от охраняемой таблицы';
        end if;
    end if;
    if what is not null then
        raise exception 'Изменение отменено: % — часть защиты закрытых месяцев, истории изменений и кодов доступа. Менять это может только администратор базы данных, сценарием guard.sql от имени суперпользователя.', what
            using errcode = '42501';
    end if;
end
$$;
alter function accounts_dep.refuse_guard_change() owner to current_user;
revoke all on function accounts_dep.refuse_guard_change() from public;
-- It runs with the rights of whoever does the DDL, of any role: everyone may
-- look up what it keeps (and nothing else of the schema).
grant usage on schema accounts_dep to public;
grant select on accounts_dep.guarded_object to public;

drop event trigger if exists smena_guard_ddl;
create event trigger smena_guard_ddl on ddl_command_end execute function accounts_dep.refuse_guard_change();
drop event trigger if exists smena_guard_drop;
create event trigger smena_guard_drop on sql_drop execute function accounts_dep.refuse_guard_change();

commit;
