-- The records of every account: one row per record and user, the current
-- content with its revision. Rows are only ever written by
-- public.apply_record_change; users may read their own.

create table public.user_records (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id uuid not null,
  operation_id uuid not null,
  kind text not null,
  payload jsonb not null,
  revision bigint not null,
  deleted_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  -- Record ids are unique per user only: two accounts may hold the same id
  -- (every account's PIN row has the same fixed id).
  primary key (user_id, id),
  constraint user_records_kind_shape check (kind ~ '^[A-Za-z][A-Za-z0-9_]{0,63}$'),
  constraint user_records_payload_object check (jsonb_typeof(payload) = 'object'),
  constraint user_records_revision_positive check (revision >= 1),
  -- The account PIN lives at one fixed id with kind app_pin, and nowhere else,
  -- so the read of all records (kind=neq.app_pin) never hides a record.
  constraint user_records_pin_identity
    check ((id = '00000000-0000-4000-8000-000000000001'::uuid) = (kind = 'app_pin'))
);

create index user_records_by_update on public.user_records (user_id, updated_at);

-- Each applied operation id, so that a change whose answer was lost can be
-- sent again without being applied twice.
create table public.record_operations (
  user_id uuid not null,
  operation_id uuid not null,
  record_id uuid not null,
  revision bigint not null,
  applied_at timestamptz not null default now(),
  primary key (user_id, operation_id),
  foreign key (user_id, record_id) references public.user_records (user_id, id) on delete cascade
);

alter table public.user_records enable row level security;
alter table public.record_operations enable row level security;

-- The platform grants everything in schema public to anon and authenticated
-- by default; take that back and give only what the client needs.
revoke all on table public.user_records from anon, authenticated;
revoke all on table public.record_operations from anon, authenticated;
grant select on table public.user_records to authenticated;

create policy "user_records: owners read their rows"
  on public.user_records for select to authenticated
  using ((select auth.uid()) = user_id);
