-- The three procedures the desktop client calls. They run with the caller's rights (row-level
-- access applies), take the caller from the session and never from an argument, and build SQL
-- from a table name only after checking it against the fixed list (identifiers through %I).

create or replace function public.get_changes_since(p_user_id text, p_since_timestamp text)
returns jsonb
language plpgsql volatile security invoker set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_since timestamptz;
  v_now timestamptz;
  v_table text;
  v_rows jsonb;
  v_result jsonb := '{}'::jsonb;
begin
  if v_uid is null then
    raise exception 'Not authenticated' using errcode = '42501';
  end if;
  begin
    v_since := coalesce(nullif(btrim(p_since_timestamp), ''), '1970-01-01T00:00:00Z')::timestamptz;
  exception when others then
    raise exception 'Invalid timestamp: %', p_since_timestamp using errcode = '22007';
  end;

  -- Wait for this account's writers in flight, then read the clock: every row stamped before
  -- the returned time is committed and visible to the reads below.
  perform pg_catalog.pg_advisory_xact_lock(penlore.sync_lock_key(v_uid));
  v_now := pg_catalog.date_trunc('milliseconds', pg_catalog.clock_timestamp());

  foreach v_table in array penlore.sync_tables() loop
    if lower(btrim(p_user_id)) is distinct from v_uid::text then
      v_rows := '[]'::jsonb;
    else
      execute format(
        'select coalesce(jsonb_agg(to_jsonb(t) - ''owner_id'' order by t.server_updated_at, t.id), ''[]''::jsonb) '
        'from public.%I t where t.owner_id = $1 and t.server_updated_at > $2', v_table)
        into v_rows using v_uid, v_since;
    end if;
    v_result := v_result || jsonb_build_object(v_table, v_rows);
  end loop;

  return v_result || jsonb_build_object(
    'server_time', pg_catalog.to_char(v_now at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'));
end
$$;

-- p_data is json, not jsonb, so that one row PostgreSQL cannot store (a text holding \u0000)
-- is refused on its own instead of failing the whole batch on every retry.
create or replace function public.bulk_upsert_with_conflict_resolution(p_table_name text, p_data json)
returns jsonb
language plpgsql volatile security invoker set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_columns text[];
  v_raw json;
  v_row jsonb;
  v_message text;
  v_id text;
  v_unknown text;
  v_exists boolean;
  v_existing_modified bigint;
  v_incoming_modified bigint;
  v_assignments text;
  v_insert_columns text;
  v_insert_values text;
  v_results jsonb := '[]'::jsonb;
  v_updated integer := 0;
  v_conflicts integer := 0;
  v_errors integer := 0;
begin
  if v_uid is null then
    raise exception 'Not authenticated' using errcode = '42501';
  end if;
  v_columns := penlore.client_columns(p_table_name);
  if p_data is null or json_typeof(p_data) <> 'array' then
    raise exception 'p_data must be an array of rows' using errcode = '22023';
  end if;
  if json_array_length(p_data) > 1000 then
    raise exception 'Too many rows in one call (% > 1000)', json_array_length(p_data)
      using errcode = '54000';
  end if;

  for v_raw in select e.value from json_array_elements(p_data) as e loop
    begin
      v_row := v_raw::jsonb;
    exception when others then
      v_message := SQLERRM;
      begin
        v_id := v_raw ->> 'id';
      exception when others then
        v_id := null;
      end;
      v_results := v_results || jsonb_build_array(jsonb_build_object(
        'id', v_id, 'status', 'permanent_error', 'error', v_message, 'retryable', false));
      v_errors := v_errors + 1;
      continue;
    end;
    v_id := case when jsonb_typeof(v_row) = 'object' and jsonb_typeof(v_row -> 'id') = 'string'
                 then v_row ->> 'id' end;
    if v_id is null or v_id = '' then
      v_results := v_results || jsonb_build_array(jsonb_build_object(
        'id', case when jsonb_typeof(v_row) = 'object' then v_row -> 'id' end,
        'status', 'permanent_error', 'error', 'Row has no id', 'retryable', false));
      v_errors := v_errors + 1;
      continue;
    end if;

    select string_agg(k, ', ' order by k) into v_unknown
    from jsonb_object_keys(v_row) as k where not (k = any (v_columns));
    if v_unknown is not null then
      v_results := v_results || jsonb_build_array(jsonb_build_object(
        'id', v_id, 'status', 'permanent_error', 'error', 'Unknown column: ' || v_unknown,
        'retryable', false));
      v_errors := v_errors + 1;
      continue;
    end if;

    begin
      v_incoming_modified := (v_row ->> 'local_modified_at')::bigint;
      v_exists := false;
      execute format('select true, local_modified_at from public.%I '
                     'where owner_id = $1 and id = $2 for update', p_table_name)
        into v_exists, v_existing_modified using v_uid, v_id;
      v_exists := coalesce(v_exists, false);

      if v_exists and v_incoming_modified is not null and v_existing_modified > v_incoming_modified then
        v_results := v_results || jsonb_build_array(jsonb_build_object(
          'id', v_id, 'status', 'conflict', 'server_modified_at', v_existing_modified));
        v_conflicts := v_conflicts + 1;
        continue;
      end if;

      if v_exists then
        select string_agg(format('%I = r.%I', k, k), ', ') into v_assignments
        from jsonb_object_keys(v_row) as k where k <> 'id';
        if v_assignments is not null then
          execute format('update public.%I as t set %s from jsonb_populate_record(null::public.%I, $1) as r '
                         'where t.owner_id = $2 and t.id = $3', p_table_name, v_assignments, p_table_name)
            using v_row, v_uid, v_id;
        end if;
      else
        select string_agg(format('%I', k), ', '), string_agg(format('r.%I', k), ', ')
          into v_insert_columns, v_insert_values
        from jsonb_object_keys(v_row) as k;
        execute format('insert into public.%I (owner_id, %s) select $2, %s '
                       'from jsonb_populate_record(null::public.%I, $1) as r',
                       p_table_name, v_insert_columns, v_insert_values, p_table_name)
          using v_row, v_uid;
      end if;
      v_results := v_results || jsonb_build_array(jsonb_build_object('id', v_id, 'status', 'updated'));
      v_updated := v_updated + 1;
    exception
      when foreign_key_violation then
        v_results := v_results || jsonb_build_array(jsonb_build_object(
          'id', v_id, 'status', 'fk_error', 'error', 'Foreign key constraint violation',
          'retryable', true));
        v_errors := v_errors + 1;
      when unique_violation then
        -- Another writer inserted the same row in between; trying again will update it.
        v_results := v_results || jsonb_build_array(jsonb_build_object(
          'id', v_id, 'status', 'error', 'error', SQLERRM, 'retryable', true));
        v_errors := v_errors + 1;
      when integrity_constraint_violation or data_exception or datatype_mismatch
           or invalid_text_representation then
        v_results := v_results || jsonb_build_array(jsonb_build_object(
          'id', v_id, 'status', 'permanent_error', 'error', SQLERRM, 'retryable', false));
        v_errors := v_errors + 1;
      when insufficient_privilege then
        v_results := v_results || jsonb_build_array(jsonb_build_object(
          'id', v_id, 'status', 'error', 'error', SQLERRM, 'retryable', false));
        v_errors := v_errors + 1;
      when others then
        v_results := v_results || jsonb_build_array(jsonb_build_object(
          'id', v_id, 'status', 'error', 'error', SQLERRM, 'retryable', true));
        v_errors := v_errors + 1;
    end;
  end loop;

  return jsonb_build_object(
    'results', v_results,
    'summary', jsonb_build_object('updated', v_updated, 'conflicts', v_conflicts, 'errors', v_errors));
end
$$;

create or replace function public.bulk_delete(p_table_name text, p_ids jsonb)
returns jsonb
language plpgsql volatile security invoker set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_deleted integer;
begin
  if v_uid is null then
    raise exception 'Not authenticated' using errcode = '42501';
  end if;
  perform penlore.client_columns(p_table_name);
  if p_ids is null or jsonb_typeof(p_ids) <> 'array' then
    raise exception 'p_ids must be an array of ids' using errcode = '22023';
  end if;
  execute format('delete from public.%I as t where t.owner_id = $1 '
                 'and t.id in (select jsonb_array_elements_text($2))', p_table_name)
    using v_uid, p_ids;
  get diagnostics v_deleted = row_count;
  return jsonb_build_object('deleted', v_deleted, 'requested', jsonb_array_length(p_ids));
end
$$;

revoke all on function public.get_changes_since(text, text) from public, anon;
revoke all on function public.bulk_upsert_with_conflict_resolution(text, json) from public, anon;
revoke all on function public.bulk_delete(text, jsonb) from public, anon;
grant execute on function public.get_changes_since(text, text) to authenticated, service_role;
grant execute on function public.bulk_upsert_with_conflict_resolution(text, json) to authenticated, service_role;
grant execute on function public.bulk_delete(text, jsonb) to authenticated, service_role;
