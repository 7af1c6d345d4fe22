-- Local stand-in for the pieces a hosted Supabase project already has, so the
-- migrations in ../migrations run unchanged on a plain PostgreSQL (tests and
-- `pilvo cloud-dev`). Never run this on a hosted project: there these objects
-- exist and belong to the platform.
--
-- Provided, with the same names and behaviour the migrations rely on:
--   roles anon, authenticated (no login; requests switch to them) and
--   service_role (bypasses row-level security);
--   the default privileges of schema public (every new table and function is
--   granted to all three roles, which is why the migrations revoke first);
--   auth.users, auth.uid() and auth.role() reading request.jwt.claims;
--   storage.buckets and storage.objects with row-level security on.
-- Also here, used only by `pilvo cloud-dev` in place of the hosted services:
--   auth.sessions, auth.refresh_tokens, auth.one_time_tokens, and the object
--   bytes in storage.objects.content.

do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
end
$$;

grant usage on schema public to anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on functions to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;

create schema auth;
grant usage on schema auth to anon, authenticated, service_role;

create table auth.users (
  id uuid primary key,
  email text unique,
  encrypted_password text,
  raw_user_meta_data jsonb not null default '{}',
  raw_app_meta_data jsonb not null default '{"provider": "email", "providers": ["email"]}',
  email_confirmed_at timestamptz,
  last_sign_in_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create function auth.uid() returns uuid
language sql stable
as $$
  select (nullif(current_setting('request.jwt.claims', true), '')::json ->> 'sub')::uuid
$$;

create function auth.role() returns text
language sql stable
as $$
  select nullif(current_setting('request.jwt.claims', true), '')::json ->> 'role'
$$;

-- One sign-in; its refresh tokens rotate within it. Times are Unix seconds
-- from cloud-dev's clock, so tests can move that clock.
create table auth.sessions (
  id uuid primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at bigint not null
);

-- Only hashes are kept. A rotated token is derived from its parent and a
-- stored nonce, so whoever shows the parent again shortly after a rotation
-- (another tab that refreshed at the same moment) can be given the same child
-- without the server ever keeping a usable token.
create table auth.refresh_tokens (
  token_hash text primary key,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  parent_hash text,
  nonce text not null,
  revoked boolean not null default false,
  issued_at bigint not null,
  revoked_at bigint
);
create index refresh_tokens_parent on auth.refresh_tokens (parent_hash);
create index refresh_tokens_session on auth.refresh_tokens (session_id);

create table auth.one_time_tokens (
  token_hash text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  purpose text not null check (purpose in ('confirmation', 'recovery')),
  created_at bigint not null
);

create schema storage;
grant usage on schema storage to anon, authenticated, service_role;

create table storage.buckets (
  id text primary key,
  name text not null unique,
  owner uuid,
  public boolean not null default false,
  file_size_limit bigint,
  allowed_mime_types text[],
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text references storage.buckets (id),
  name text not null,
  owner uuid,
  owner_id text,
  metadata jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_accessed_at timestamptz not null default now(),
  -- The hosted service keeps the bytes in object storage; the stand-in keeps
  -- them here so one transaction covers the row and its content.
  content bytea,
  unique (bucket_id, name)
);

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;
grant all on storage.objects to anon, authenticated, service_role;
grant all on storage.buckets to service_role;
