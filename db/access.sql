-- The plant's own access codes: for each role a salted bcrypt hash (pgcrypto),
-- never the code. A role without a row signs in with the program's built-in
-- code. Every change is written into the history, without the hash. Runs
-- inside the transaction of schema.sql or upgrade.sql; safe to run again.

create extension if not exists pgcrypto;

create table if not exists accounts_dep.access_code (
    role        text primary key check (role in ('admin', 'office', 'foreman', 'warehouse')),
    code_hash   text not null check (code_hash like '$2a$%'),
    changed_at  timestamptz not null default now(),
    changed_by  text
);

create or replace function accounts_dep.log_access_code() returns trigger
language plpgsql as $$
declare
    r accounts_dep.access_code;
begin
    r := case when TG_OP = 'DELETE' then old else new end;
    insert into accounts_dep.change_log (table_name, action, new_values)
    values (TG_TABLE_NAME, left(TG_OP, 1), jsonb_build_object('role', r.role, 'changed_by', r.changed_by));
    return null;
end
$$;

drop trigger if exists access_code_history on accounts_dep.access_code;
create trigger access_code_history after insert or update or delete on accounts_dep.access_code
    for each row execute function accounts_dep.log_access_code();
