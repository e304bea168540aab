-- Row-level access, conflicts, foreign keys, refused rows, table names and server stamps of
-- the sync tables and procedures, exercised as two signed-in accounts. Runs in a transaction
-- that is rolled back, on a database with the migrations applied.
\set ON_ERROR_STOP 1
\set QUIET 1
\pset format unaligned
\pset tuples_only on
begin;
create extension if not exists pgtap;

insert into auth.users (id, email) values
  ('aaaaaaaa-0000-4000-8000-000000000001', 'owner@example.com'),
  ('bbbbbbbb-0000-4000-8000-000000000002', 'intruder@example.com');

-- Runs a query as a signed-in account and returns its single jsonb result.
create function pg_temp.as_user(p_user uuid, p_query text) returns jsonb
language plpgsql as $$
declare
  v_result jsonb;
begin
  perform set_config('request.jwt.claims',
                     jsonb_build_object('sub', p_user, 'role', 'authenticated')::text, true);
  set local role authenticated;
  execute p_query into v_result;
  reset role;
  perform set_config('request.jwt.claims', '', true);
  return v_result;
end
$$;

create function pg_temp.owner_call(p_query text) returns jsonb language sql as $$
  select pg_temp.as_user('aaaaaaaa-0000-4000-8000-000000000001', p_query) $$;
create function pg_temp.intruder_call(p_query text) returns jsonb language sql as $$
  select pg_temp.as_user('bbbbbbbb-0000-4000-8000-000000000002', p_query) $$;
-- The status of each row of an upsert result, in order.
create function pg_temp.statuses(p_result jsonb) returns text[] language sql as $$
  select array_agg(r ->> 'status' order by n) from jsonb_array_elements(p_result -> 'results') with ordinality as e(r, n) $$;

select plan(36);

-- A profile row is made with every account.
select is((select name from public.profiles where id = 'aaaaaaaa-0000-4000-8000-000000000001'), null,
          'a profile row exists for a new account');
select is((select count(*)::int from public.profiles), 2, 'one profile per account');

-- The owner pushes a project, a script and its children.
select is(pg_temp.statuses(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects',
    '[{"id":"project-1","name":"Pilot","is_private":true,"script_ids":["script-1"],"user_id":"u1","local_modified_at":1000}]')
$q$)), array['updated'], 'the owner inserts a project');

select is(pg_temp.statuses(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('scripts',
    '[{"id":"script-1","title":"Pilot","project_id":"project-1","content":"{}","local_modified_at":1000},
      {"id":"script-2","title":"Orphan","project_id":"project-404","local_modified_at":1000}]')
$q$)), array['updated', 'fk_error'], 'a script whose project is missing gets fk_error, the others go in');

select is(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('scripts',
    '[{"id":"script-2","title":"Orphan","project_id":"project-404","local_modified_at":1000}]') -> 'results' -> 0
$q$), '{"id":"script-2","error":"Foreign key constraint violation","status":"fk_error","retryable":true}'::jsonb,
  'fk_error carries its text and is retryable');

-- Every value form comes back exactly as it was sent.
create temp table full_script as select $j${"id":"script-full","title":"Ünïcode — “quoted”","content":"ᯡࠫ䅬Ԁ\u001f\"\\","cursor_position":"{\"anchorPath\":[0,1],\"anchorOffset\":3}","project_id":"project-1","scene_ids":["scene-a","scene-b"],"character_ids":[],"location_ids":["loc-1"],"prop_ids":["prop-1"],"is_compressed":true,"original_size":123456,"compressed_size":12.5,"deleted_at":9999999999999,"is_favorite":false,"local_modified_at":1734652800123}$j$::jsonb as row;
select is(pg_temp.statuses(pg_temp.owner_call(format($q$ select public.bulk_upsert_with_conflict_resolution('scripts', %L) $q$,
  (select jsonb_build_array(row)::text from full_script)))), array['updated'], 'a script with every column goes in');
select is((select r - 'server_updated_at' from jsonb_array_elements(pg_temp.owner_call($q$
  select public.get_changes_since('aaaaaaaa-0000-4000-8000-000000000001', '1970-01-01T00:00:00Z') -> 'scripts' $q$)) as r
  where r ->> 'id' = 'script-full'), (select row from full_script), 'and comes back unchanged');

-- Rows refused as invalid.
select is(pg_temp.statuses(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('notes',
    '[{"id":"note-1","script_id":"script-1"},
      {"id":"note-2","script_id":"script-1","content":"c","color":"red","inline_mark_id":"m","created_by":"u",
       "created_by_name":"U","created_at":"yesterday","updated_at":1}]')
$q$)), array['permanent_error', 'permanent_error'],
  'a row missing required columns or with a wrong value type is a permanent error');
select is(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects',
    '[{"id":"project-9","name":"X","is_private":true,"user_id":"u","owner_id":"bbbbbbbb-0000-4000-8000-000000000002"}]')
$q$) -> 'results' -> 0 ->> 'error', 'Unknown column: owner_id', 'the owner column cannot be written');
select is(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects', '[{"name":"no id"}, 17]')
$q$) -> 'summary', '{"updated":0,"conflicts":0,"errors":2}'::jsonb, 'rows without an id are counted as errors');

select is(pg_temp.statuses(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects',
    '[{"id":"project-nul","name":"a\u0000b","is_private":true,"user_id":"u"},
      {"id":"project-ok","name":"Fine","is_private":true,"user_id":"u"}]')
$q$)), array['permanent_error', 'updated'], 'a row PostgreSQL cannot store is refused alone, not with its batch');

-- Conflicts: the server's copy wins only when it is newer.
select is(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects',
    '[{"id":"project-1","name":"Older","is_private":true,"user_id":"u1","local_modified_at":999}]') -> 'results' -> 0
$q$), '{"id":"project-1","status":"conflict","server_modified_at":1000}'::jsonb,
  'an older incoming row is a conflict carrying the server time');
select is((select name from public.projects where id = 'project-1'), 'Pilot', 'a conflict writes nothing');
select is(pg_temp.statuses(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects',
    '[{"id":"project-1","name":"Same time","is_private":true,"user_id":"u1","local_modified_at":1000},
      {"id":"project-1","name":"Newer","is_private":false,"user_id":"u1","local_modified_at":1500}]')
$q$)), array['updated', 'updated'], 'an equal or newer row is written');
select is((select name || '/' || is_private::text from public.projects where id = 'project-1'), 'Newer/false',
          'the newest row is stored');

-- Partial rows change only what they carry.
select is(pg_temp.statuses(pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects', '[{"id":"project-1","deleted_at":null,"name":"Renamed"}]')
$q$)), array['updated'], 'a partial row without a time is applied');
select is((select name || '/' || user_id || '/' || local_modified_at from public.projects where id = 'project-1'),
          'Renamed/u1/1500', 'columns the partial row does not carry keep their values');

-- server_updated_at advances with every write, and pulls follow it.
create temp table stamps as select server_updated_at as before from public.projects where id = 'project-1';
create temp table touched as select pg_temp.owner_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects', '[{"id":"project-1","name":"Touched"}]') $q$);
select ok((select server_updated_at from public.projects where id = 'project-1') > (select before from stamps),
          'server_updated_at advances on update');
select is(jsonb_array_length(pg_temp.owner_call(format($q$
  select public.get_changes_since('aaaaaaaa-0000-4000-8000-000000000001', %L) -> 'projects' $q$,
  (select to_char(before at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"') from stamps)))), 1,
  'a pull since the earlier stamp returns the changed row');
select is(pg_temp.owner_call($q$
  select public.get_changes_since('aaaaaaaa-0000-4000-8000-000000000001', '2999-01-01T00:00:00Z') -> 'projects' $q$),
  '[]'::jsonb, 'a pull since a later time returns nothing');
select is((select array_agg(k order by k) from jsonb_object_keys(pg_temp.owner_call($q$
  select public.get_changes_since('aaaaaaaa-0000-4000-8000-000000000001', '1970-01-01T00:00:00Z') -> 'projects' -> 0 $q$)) as k),
  array['deleted_at', 'id', 'is_private', 'local_modified_at', 'name', 'script_ids', 'server_updated_at', 'user_id'],
  'pulled rows hold only the client columns and server_updated_at');

-- A second account sees and changes nothing of the first one's, through every path.
select is(pg_temp.intruder_call($q$
  select public.get_changes_since('aaaaaaaa-0000-4000-8000-000000000001', '1970-01-01T00:00:00Z') -> 'projects' $q$),
  '[]'::jsonb, 'asking for another account''s changes gives nothing');
select is(pg_temp.intruder_call($q$
  select public.get_changes_since('bbbbbbbb-0000-4000-8000-000000000002', '1970-01-01T00:00:00Z') -> 'scripts' $q$),
  '[]'::jsonb, 'the intruder''s own pull holds none of the owner''s rows');
select is(pg_temp.statuses(pg_temp.intruder_call($q$
  select public.bulk_upsert_with_conflict_resolution('scripts',
    '[{"id":"script-x","title":"X","project_id":"project-1","local_modified_at":1}]') $q$)),
  array['fk_error'], 'the intruder cannot attach a script to the owner''s project');
select is(pg_temp.statuses(pg_temp.intruder_call($q$
  select public.bulk_upsert_with_conflict_resolution('projects',
    '[{"id":"project-1","name":"Hijacked","is_private":true,"user_id":"x","local_modified_at":9999}]') $q$)),
  array['updated'], 'the intruder''s row with the same id goes into its own space');
select is((select name from public.projects where id = 'project-1' and owner_id = 'aaaaaaaa-0000-4000-8000-000000000001'),
          'Touched', 'the owner''s row is untouched by the intruder''s upsert');
select is(pg_temp.intruder_call($q$ select public.bulk_delete('scripts', '["script-1"]') $q$),
          '{"deleted":0,"requested":1}'::jsonb, 'the intruder deletes none of the owner''s rows');
select is(pg_temp.intruder_call($q$ select to_jsonb(count(*)) from public.scripts $q$), '0'::jsonb,
          'row-level access hides the owner''s rows from direct reads');
select throws_ok($q$ select pg_temp.intruder_call('insert into public.projects (owner_id, id, name, is_private, user_id)
  values (''aaaaaaaa-0000-4000-8000-000000000001'', ''project-planted'', ''P'', true, ''u'') returning null::jsonb') $q$,
  '42501', null, 'the intruder cannot plant a row in the owner''s space');
select is(pg_temp.intruder_call($q$
  with changed as (update public.projects set name = 'Hacked' where id = 'project-1' and owner_id = 'aaaaaaaa-0000-4000-8000-000000000001' returning 1)
  select to_jsonb(count(*)) from changed $q$), '0'::jsonb, 'a direct update of the owner''s rows changes nothing');
select is(pg_temp.intruder_call($q$
  with changed as (update public.profiles set name = 'Hacked' where id = 'aaaaaaaa-0000-4000-8000-000000000001' returning 1)
  select to_jsonb(count(*)) from changed $q$), '0'::jsonb, 'the intruder cannot change the owner''s profile');

-- Deleting a parent takes its children with it; ids must come as an array.
select is(pg_temp.owner_call($q$ select public.bulk_delete('projects', '["project-1"]') $q$),
          '{"deleted":1,"requested":1}'::jsonb, 'the owner deletes the project');
select is((select count(*)::int from public.scripts where owner_id = 'aaaaaaaa-0000-4000-8000-000000000001'), 0,
          'its scripts went with it');

-- Unknown table names are refused before any SQL is built from them.
select throws_ok($q$ select pg_temp.owner_call('select public.bulk_upsert_with_conflict_resolution(''pg_authid'', ''[]'')') $q$,
                 '22023', 'Unknown table: pg_authid', 'upsert refuses a table outside the list');
select throws_ok($q$ select pg_temp.owner_call('select public.bulk_delete(''projects; drop table public.scripts'', ''[]'')') $q$,
                 '22023', 'Unknown table: projects; drop table public.scripts', 'delete refuses a crafted table name');
select throws_ok($q$ select public.get_changes_since('aaaaaaaa-0000-4000-8000-000000000001', '1970-01-01') $q$,
                 '42501', 'Not authenticated', 'a call without a session is refused');

select * from finish();
rollback;
