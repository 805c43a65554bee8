-- A plant's database as an older client left it, made from the demo: none of
-- the closed months, the history, the timesheet's keys and checks, or the
-- newer indexes, views and fixed rows; timesheet rows held twice with wrong
-- hours, and rows of workers that are gone; an older release in ver and no
-- record of the release's objects.

set client_min_messages = warning;

drop view accounts_dep.v_nom_s;
drop view accounts_dep.izdel_at, accounts_dep.item_at, accounts_dep.oper_at, accounts_dep.vid_oper_at,
          accounts_dep.erp_person_at, accounts_dep.person_at;
drop function accounts_dep.open_ranges();
drop table accounts_dep.closed_product, accounts_dep.closed_group, accounts_dep.closed_oper, accounts_dep.closed_kind,
           accounts_dep.closed_erp_person, accounts_dep.closed_worker, accounts_dep.close_state;
drop function accounts_dep.snapshot_closed_month() cascade;
drop function accounts_dep.snapshot_month(integer, integer);
drop function accounts_dep.closed_months_changed() cascade;
drop function accounts_dep.refuse_truncate() cascade;
drop table accounts_dep.change_log;
drop table accounts_dep.closed_month;
drop function accounts_dep.guard_closed_month() cascade;
drop function accounts_dep.log_change() cascade;
drop function accounts_dep.keep_history();
drop function accounts_dep.change_text(jsonb, jsonb);
drop function accounts_dep.change_value(text, jsonb);
drop function accounts_dep.refuse_closed_month(integer, integer);
drop function accounts_dep.require_plain_table(text), accounts_dep.lock_holders(), accounts_dep.refuse_held(text);
drop function accounts_dep.forget_old_save_keys();
drop function accounts_dep.objects_release();

drop index accounts_dep.h_tabel_shift_key;
drop index accounts_dep.h_tabel_fatigue_key;
drop index accounts_dep.smena_w_id_numeric_idx;
alter table accounts_dep.h_tabel drop constraint h_tabel_worker_fk;
alter table accounts_dep.h_tabel drop constraint h_tabel_kind_check;
drop view accounts_dep.v_nom_f;
drop trigger person_to_erp on accounts_dep.person;
drop function accounts_dep.person_to_erp();
delete from accounts_dep.norm where o_id = 7778;

-- Counted, then inserted without a lock: the same key twice, hours wrong.
insert into accounts_dep.h_tabel (w_id, month, year, smena, i_type, i_night, id_nom, d1, d2, d15)
select w_id, month, year, smena, i_type, i_night, id_nom, coalesce(d1, 0) + 8, d2, 11
  from accounts_dep.h_tabel
 where smena > 0
 order by w_id, year, month, smena
 limit 5;
insert into accounts_dep.h_tabel (w_id, month, year, smena, i_type, i_night, id_nom, d3)
select w_id, month, year, smena, i_type, i_night, id_nom, 7
  from accounts_dep.h_tabel
 where smena = 0
 order by w_id, year, month, i_type
 limit 3;
-- Workers deleted while their rows stayed.
insert into accounts_dep.h_tabel (w_id, month, year, smena, d1)
values (999001, 11, 2026, 1, 8), (999002, 12, 2026, 2, 4);
insert into accounts_dep.h_tabel (w_id, month, year, smena, i_type, d5)
values (999001, 12, 2026, 0, 7777, 3);

insert into accounts_dep.ver (d, t, delim) values (20200115, 0, ',');

drop table accounts_dep.access_code;
drop function accounts_dep.log_access_code();
drop function accounts_dep.code_matches(text, text), accounts_dep.code_hash(text);
drop extension pgcrypto;
drop table accounts_dep.signed_in, accounts_dep.sign_in_rule, accounts_dep.code_try, accounts_dep.sign_in_account,
           accounts_dep.station_account;
drop function accounts_dep.sign_in_ask(text, text), accounts_dep.sign_in_answer(uuid), accounts_dep.next_code_check(name, timestamptz),
              accounts_dep.resume_session(uuid), accounts_dep.session_role_key(),
              accounts_dep.session_station(), accounts_dep.this_backend_start(), accounts_dep.role_spoken(text),
              accounts_dep.sign_in_wait_ms(), accounts_dep.roles_opened_by(text), accounts_dep.require_administrator(text),
              accounts_dep.roles_with_own_code(), accounts_dep.set_access_code(text, text),
              accounts_dep.close_month(integer, integer), accounts_dep.reopen_month(integer, integer, text),
              accounts_dep.log_closed_month(), accounts_dep.check_month(integer, integer), accounts_dep.guard_installed();
