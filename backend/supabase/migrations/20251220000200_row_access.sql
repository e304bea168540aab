-- Row-level access: a signed-in account reads and writes only the rows it owns. The anonymous
-- role gets nothing; the procedures run with the caller's rights, so these policies guard
-- every path into the tables.

grant usage on schema penlore to authenticated, service_role;
grant execute on all functions in schema penlore to authenticated, service_role;

do $$
declare
  v_table text;
begin
  foreach v_table in array penlore.sync_tables() loop
    execute format('alter table public.%I enable row level security', v_table);
    execute format('revoke all on public.%I from public, anon', v_table);
    execute format('grant select, insert, update, delete on public.%I to authenticated', v_table);
    execute format('grant all on public.%I to service_role', v_table);
    execute format('create policy %I on public.%I for select to authenticated '
                   'using (owner_id = (select auth.uid()))', v_table || '_select_own', v_table);
    execute format('create policy %I on public.%I for insert to authenticated '
                   'with check (owner_id = (select auth.uid()))', v_table || '_insert_own', v_table);
    execute format('create policy %I on public.%I for update to authenticated '
                   'using (owner_id = (select auth.uid())) '
                   'with check (owner_id = (select auth.uid()))', v_table || '_update_own', v_table);
    execute format('create policy %I on public.%I for delete to authenticated '
                   'using (owner_id = (select auth.uid()))', v_table || '_delete_own', v_table);
  end loop;
end
$$;
