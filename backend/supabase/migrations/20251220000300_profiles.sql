-- One profile row per account, made when the account is made. The owner may read it and
-- change its name and picture; nobody else sees it.

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  name text,
  avatar_url text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  server_updated_at timestamptz not null default clock_timestamp()
);

alter table public.profiles enable row level security;
revoke all on public.profiles from public, anon;
grant select on public.profiles to authenticated;
grant update (name, avatar_url, updated_at) on public.profiles to authenticated;
grant all on public.profiles to service_role;

create policy profiles_select_own on public.profiles for select to authenticated
  using (id = (select auth.uid()));
create policy profiles_update_own on public.profiles for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));

create or replace function penlore.stamp_profile() returns trigger
language plpgsql set search_path = ''
as $$
begin
  new.server_updated_at := pg_catalog.clock_timestamp();
  return new;
end
$$;

create trigger stamp_server_updated_at before insert or update on public.profiles
  for each row execute function penlore.stamp_profile();

create or replace function penlore.create_profile_for_new_user() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  insert into public.profiles (id, name, avatar_url)
  values (new.id, new.raw_user_meta_data ->> 'name', new.raw_user_meta_data ->> 'avatar_url')
  on conflict (id) do nothing;
  return new;
end
$$;

revoke all on function penlore.create_profile_for_new_user() from public, anon, authenticated;

create trigger on_auth_user_created after insert on auth.users
  for each row execute function penlore.create_profile_for_new_user();

-- Accounts that existed before this migration get their row too.
insert into public.profiles (id, name, avatar_url)
select u.id, u.raw_user_meta_data ->> 'name', u.raw_user_meta_data ->> 'avatar_url'
from auth.users u
on conflict (id) do nothing;
