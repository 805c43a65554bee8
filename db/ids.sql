-- Key generation shared by the ERP's tables and the client's: ids 7777 to
-- 7779 stay free for the fixed rows.
create or replace function public.next_free_id(seq regclass) returns bigint
language plpgsql as $$
declare
    v bigint;
begin
    loop
        v := nextval(seq);
        exit when v not between 7777 and 7779;
    end loop;
    return v;
end $$;
