-- The release whose objects this database holds, read by every client right after it connects.
-- Loaded last by schema.sql and upgrade.sql, inside their transaction, so a
-- database answers it only once all of the release's objects are there. The
-- date as yyyymmdd and the revision as seconds, as the program stamps itself;
-- a client of a later release refuses the database until upgrade.sql has run.
-- (The build checks that this agrees with CMakeLists.txt.)

create or replace function accounts_dep.objects_release(out d integer, out t integer)
language sql stable as $$ select 20261213, 4 $$;
