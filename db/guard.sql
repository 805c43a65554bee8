-- Makes what the database guards safe from the stations' own account: run
-- once by the plant's database administrator, as the database's superuser,
-- and again instead of upgrade.sql with every later release:
--   sudo -u postgres psql -d kedr_erp -f /usr/share/smena/db/guard.sql
-- Every station (and the ERP) connects as sys, whose password is in the
-- program. Afterwards sys can still do what the windows do, but
--   * the closed months, the history of changes, the access codes, the
--     copies of closed months' reference rows and the functions and triggers
--     that keep them belong to smena_guard, a role that cannot log in;
--     sys reads the closed months and the history and reaches the rest only
--     through functions that check on the server what the windows check
--     (closing, reopening and setting a code need an administrator's
--     session; the hashes of the codes cannot be read);
--   * the tables sys owns and the guard protects (production records,
--     household lines, the hours timesheet, brigade rows) cannot be altered,
--     dropped, given triggers or rules, or inherited from by anyone but a
--     superuser: a trigger on the server's DDL refuses it.
-- One transaction: brings the database to this release first (as upgrade.sql
-- does), then hands the guard's objects to smena_guard.

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

do $$
begin
    if not exists (select 1 from pg_roles where rolname = current_user and rolsuper) then
        raise exception 'Сценарий guard.sql выполняет суперпользователь базы данных, например: sudo -u postgres psql -d kedr_erp -f /usr/share/smena/db/guard.sql. Ничего не изменено.';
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
    guard_tables text[] := array['closed_month', 'change_log', 'access_code', 'close_state', 'sign_in_rule',
                                 'signed_in', 'closed_product', 'closed_group', 'closed_oper', 'closed_kind',
                                 'closed_erp_person', 'closed_worker', 'wrong_codes', 'next_answer_ms',
                                 'izdel_at', 'item_at', 'oper_at', 'vid_oper_at', 'erp_person_at', 'person_at',
                                 'v_nom_s'];
    guarded_tables text[] := array['smena', 'fatigue', 'h_tabel', 'person_temp'];
    guard_functions text[] := array['refuse_closed_month', 'month_close_lock_key', 'guard_closed_month', 'log_change',
                                    'change_value', 'change_text', 'keep_history', 'refuse_truncate',
                                    'closed_months_changed', 'snapshot_month', 'snapshot_closed_month', 'open_ranges',
                                    'role_spoken', 'this_backend_start', 'session_role_key', 'session_station',
                                    'sign_in_wait_ms', 'roles_opened_by', 'role_for_code', 'sign_in', 'resume_session',
                                    'require_administrator', 'roles_with_own_code', 'set_access_code',
                                    'log_access_code', 'check_month', 'close_month', 'reopen_month',
                                    'log_closed_month', 'guard_installed', 'objects_release'];
    o record;
begin
    alter schema accounts_dep owner to smena_guard;
    grant usage, create on schema accounts_dep to sys;

    for o in select c.oid::regclass as name, c.relkind from pg_class c join pg_namespace n on n.oid = c.relnamespace
              where n.nspname = 'accounts_dep' and c.relname = any (guard_tables) loop
        if o.relkind = 'v' then
            execute format('alter view %s owner to smena_guard', o.name);
        elsif o.relkind = 'S' then
            execute format('alter sequence %s owner to smena_guard', o.name);
        else
            execute format('alter table %s owner to smena_guard', o.name);
        end if;
    end loop;
    -- The guard's functions, and every function a trigger of a guarded table runs.
    for o in select p.oid::regprocedure as name from pg_proc p join pg_namespace n on n.oid = p.pronamespace
              where n.nspname = 'accounts_dep' and p.proname = any (guard_functions)
             union
             select t.tgfoid::regprocedure from pg_trigger t
              where not t.tgisinternal
                and t.tgrelid in (select c.oid from pg_class c join pg_namespace n on n.oid = c.relnamespace
                                   where n.nspname = 'accounts_dep' and c.relname = any (guarded_tables || guard_tables)) loop
        execute format('alter function %s owner to smena_guard', o.name);
    end loop;

    -- What the guard's functions and views read.
    -- Which session is which (pg_stat_activity shows another role's only so).
    grant pg_read_all_stats to smena_guard;
    grant usage on schema cmn_contractor, cmn_classifier, cmn_gds_and_srv, public to smena_guard;
    grant select on all tables in schema accounts_dep, cmn_contractor, cmn_classifier, cmn_gds_and_srv to smena_guard;
    -- What sys reads of the guard's: the closed months, their copies, the
    -- history and the views the reports join; nothing of codes or sessions.
    for o in select c.oid::regclass as name from pg_class c join pg_namespace n on n.oid = c.relnamespace
              where n.nspname = 'accounts_dep' and c.relname = any (guard_tables) loop
        execute format('revoke all on %s from public, sys', o.name);
    end loop;
    grant select on accounts_dep.closed_month, accounts_dep.change_log, accounts_dep.closed_product,
                    accounts_dep.closed_group, accounts_dep.closed_oper, accounts_dep.closed_kind,
                    accounts_dep.closed_erp_person, accounts_dep.closed_worker, accounts_dep.izdel_at,
                    accounts_dep.item_at, accounts_dep.oper_at, accounts_dep.vid_oper_at,
                    accounts_dep.erp_person_at, accounts_dep.person_at, accounts_dep.v_nom_s to sys;
    grant select on accounts_dep.guarded_object to sys;

    truncate accounts_dep.guarded_object;
    insert into accounts_dep.guarded_object
    select distinct g.classid, g.objid, i.type, i.identity
      from (select 'pg_class'::regclass as classid, c.oid as objid
              from pg_class c join pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'accounts_dep'
               and (c.relname = any (guarded_tables || guard_tables)
                    or c.relowner = 'smena_guard'::regrole
                    or c.oid in (select x.indexrelid from pg_index x join pg_class t on t.oid = x.indrelid
                                  where t.relnamespace = n.oid and t.relname = any (guarded_tables || guard_tables)))
            union all
            select 'pg_trigger'::regclass, t.oid from pg_trigger t
             where not t.tgisinternal
               and t.tgrelid in (select c.oid from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace
                                   and c.relname = any (guarded_tables || guard_tables))
            union all
            select 'pg_constraint'::regclass, k.oid from pg_constraint k
             where k.conrelid in (select c.oid from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace
                                    and c.relname = any (guarded_tables || guard_tables))
            union all
            select 'pg_rewrite'::regclass, r.oid from pg_rewrite r
             where r.ev_class in (select c.oid from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace
                                    and c.relname = any (guarded_tables))
            union all
            select 'pg_proc'::regclass, p.oid from pg_proc p where p.proowner = 'smena_guard'::regrole
            union all
            select 'pg_namespace'::regclass, 'accounts_dep'::regnamespace::oid
            union all
            select 'pg_extension'::regclass, e.oid from pg_extension e where e.extname = 'pgcrypto'
            union all
            select 'pg_class'::regclass, 'accounts_dep.guarded_object'::regclass::oid) g,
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

drop event trigger if exists smena_guard_ddl;
create event trigger smena_guard_ddl on ddl_command_end execute function accounts_dep.refuse_guard_change();
drop event trigger if exists smena_guard_drop;
create event trigger smena_guard_drop on sql_drop execute function accounts_dep.refuse_guard_change();

commit;
