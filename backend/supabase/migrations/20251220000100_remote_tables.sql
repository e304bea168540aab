-- The synchronised tables: one per local collection, holding exactly the columns the desktop
-- client writes, plus two columns it never writes:
--   owner_id           the account that owns the row (taken from the session, never from input)
--   server_updated_at  when the server last wrote the row (kept by a trigger; drives pulls)
-- Rows are keyed by (owner_id, id), so two accounts can never collide on an id, and every
-- child references its parent within the same account.
--
-- Value forms: timestamps are integer milliseconds (bigint), numbers are numeric (exact,
-- whatever the client sends comes back unchanged), lists of ids are text[], content is text
-- exactly as stored locally (possibly LZ-String compressed).

create schema if not exists penlore;
comment on schema penlore is 'Internal helpers of the Penlore sync tables; not exposed over the API.';

create or replace function penlore.now_ms() returns bigint
language sql volatile set search_path = ''
as $$ select (extract(epoch from clock_timestamp()) * 1000)::bigint $$;

create table public.projects (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  name text not null,
  is_private boolean not null,
  script_ids text[],
  user_id text not null,
  deleted_at bigint,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id)
);

create table public.scripts (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  title text not null,
  content text,
  cursor_position text,
  project_id text not null,
  scene_ids text[],
  character_ids text[],
  location_ids text[],
  prop_ids text[],
  is_compressed boolean,
  original_size numeric,
  compressed_size numeric,
  deleted_at bigint,
  is_favorite boolean,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id),
  foreign key (owner_id, project_id) references public.projects (owner_id, id) on delete cascade
);

create table public.script_metadata (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  script_id text not null,
  title text not null,
  author text not null,
  written_by text not null,
  based_on text,
  contact_info text,
  draft_date text,
  copyright text,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id),
  foreign key (owner_id, script_id) references public.scripts (owner_id, id) on delete cascade
);

create table public.scenes (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  number numeric not null,
  title text not null,
  excerpt text,
  character_ids text[],
  color text,
  document_order integer not null,
  script_id text not null,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id),
  foreign key (owner_id, script_id) references public.scripts (owner_id, id) on delete cascade
);

create table public.outlines (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  level numeric not null,
  title text not null,
  document_order integer not null,
  color text,
  script_id text not null,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id),
  foreign key (owner_id, script_id) references public.scripts (owner_id, id) on delete cascade
);

create table public.characters (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  name text not null,
  description text,
  color text,
  script_id text not null,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id),
  foreign key (owner_id, script_id) references public.scripts (owner_id, id) on delete cascade
);

create table public.locations (like public.characters including defaults including constraints);
alter table public.locations
  add primary key (owner_id, id),
  add foreign key (owner_id) references auth.users (id) on delete cascade,
  add foreign key (owner_id, script_id) references public.scripts (owner_id, id) on delete cascade;

create table public.props (like public.characters including defaults including constraints);
alter table public.props
  add primary key (owner_id, id),
  add foreign key (owner_id) references auth.users (id) on delete cascade,
  add foreign key (owner_id, script_id) references public.scripts (owner_id, id) on delete cascade;

-- scene_id is not a foreign key: scenes are rebuilt from the text as it changes, and a comment
-- must survive its scene being renumbered away.
create table public.notes (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  script_id text not null,
  scene_id text,
  content text not null,
  color text not null,
  inline_mark_id text not null,
  created_by text not null,
  created_by_name text not null,
  created_by_avatar text,
  created_at bigint not null,
  updated_at bigint not null,
  is_resolved boolean,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id),
  foreign key (owner_id, script_id) references public.scripts (owner_id, id) on delete cascade
);

create table public.script_versions (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  script_id text not null,
  version_number integer not null,
  title text not null,
  content text not null,
  cursor_position text,
  created_at bigint not null,
  created_by text not null,
  is_auto_save boolean not null,
  is_compressed boolean,
  original_size numeric,
  compressed_size numeric,
  scene_count numeric,
  character_count numeric,
  word_count numeric,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id),
  foreign key (owner_id, script_id) references public.scripts (owner_id, id) on delete cascade
);

create table public.user_preferences (
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null check (char_length(id) between 1 and 100),
  user_id text not null,
  open_project_ids text[],
  open_script_ids text[],
  open_scene_ids text[],
  open_character_ids text[],
  open_location_ids text[],
  open_prop_ids text[],
  private_section_open boolean,
  public_section_open boolean,
  show_main_sidebar boolean,
  show_scene_sidebar boolean,
  main_sidebar_width numeric,
  scene_sidebar_width numeric,
  active_script_id text,
  focus_mode_enabled boolean,
  pagination_enabled boolean,
  commenting_mode_enabled boolean,
  show_scene_notes boolean,
  show_outlines_in_sidebar boolean,
  scroll_sync_enabled boolean,
  outline_visible boolean,
  editor_font_size numeric,
  lock_script_toolbar boolean,
  keyboard_shortcuts text,
  ui_order text,
  local_modified_at bigint not null default penlore.now_ms(),
  server_updated_at timestamptz not null default clock_timestamp(),
  primary key (owner_id, id)
);

-- The synchronised tables in push order (parents first). Everything that builds SQL from a
-- table name checks it against this list first.
create or replace function penlore.sync_tables() returns text[]
language sql immutable set search_path = ''
as $$
  select array['projects', 'scripts', 'script_metadata', 'scenes', 'outlines', 'characters',
               'locations', 'props', 'notes', 'script_versions', 'user_preferences']
$$;

-- The columns a client may write in a synchronised table (everything but owner_id and
-- server_updated_at). Raises for a name that is not in the list above.
create or replace function penlore.client_columns(p_table_name text) returns text[]
language plpgsql stable set search_path = ''
as $$
declare
  v_columns text[];
begin
  if p_table_name is null or not (p_table_name = any (penlore.sync_tables())) then
    raise exception 'Unknown table: %', coalesce(p_table_name, '(none)')
      using errcode = '22023', hint = 'Use one of the synchronised tables.';
  end if;
  select array_agg(a.attname::text order by a.attnum) into v_columns
  from pg_catalog.pg_attribute a
  where a.attrelid = pg_catalog.to_regclass('public.' || pg_catalog.quote_ident(p_table_name))
    and a.attnum > 0 and not a.attisdropped
    and a.attname not in ('owner_id', 'server_updated_at');
  return v_columns;
end
$$;

-- One lock per account: writers share it while they stamp server_updated_at, a pull takes it
-- alone before it reads the clock, so a pull never hands out a server time that a still
-- uncommitted row was stamped before.
create or replace function penlore.sync_lock_key(p_owner uuid) returns bigint
language sql immutable set search_path = ''
as $$ select pg_catalog.hashtextextended('penlore-sync:' || p_owner::text, 0) $$;

create or replace function penlore.stamp_sync_row() returns trigger
language plpgsql set search_path = ''
as $$
begin
  perform pg_catalog.pg_advisory_xact_lock_shared(penlore.sync_lock_key(new.owner_id));
  new.server_updated_at := pg_catalog.clock_timestamp();
  return new;
end
$$;

do $$
declare
  v_table text;
begin
  foreach v_table in array penlore.sync_tables() loop
    execute format('create trigger stamp_server_updated_at before insert or update on public.%I '
                   'for each row execute function penlore.stamp_sync_row()', v_table);
    execute format('create index %I on public.%I (owner_id, server_updated_at)',
                   v_table || '_owner_server_updated_at_idx', v_table);
  end loop;
end
$$;
