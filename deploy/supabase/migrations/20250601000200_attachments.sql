-- One row per uploaded file: which record it belongs to and where the bytes
-- are in the private bucket. Written by the client with an upsert on
-- (user_id, id); user_id comes from the token through its default.

create table public.attachments (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id uuid not null,
  record_id uuid not null,
  storage_path text not null,
  file_name text not null,
  mime_type text,
  size_bytes bigint,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (user_id, id),
  -- Only for a record of the same user.
  foreign key (user_id, record_id) references public.user_records (user_id, id) on delete cascade,
  constraint attachments_size_known check (size_bytes is null or size_bytes >= 0),
  constraint attachments_path_length check (length(storage_path) between 1 and 1024),
  constraint attachments_name_length check (length(file_name) between 1 and 255)
);

alter table public.attachments enable row level security;

revoke all on table public.attachments from anon, authenticated;
grant select, insert, update, delete on table public.attachments to authenticated;

create policy "attachments: owners read their rows"
  on public.attachments for select to authenticated
  using ((select auth.uid()) = user_id);

-- The file must sit in the user's own folder, under the record it belongs to.
create policy "attachments: owners add rows for their files"
  on public.attachments for insert to authenticated
  with check (
    (select auth.uid()) = user_id
    and split_part(storage_path, '/', 1) = (select auth.uid())::text
    and split_part(storage_path, '/', 2) = record_id::text
  );

create policy "attachments: owners change their rows"
  on public.attachments for update to authenticated
  using ((select auth.uid()) = user_id)
  with check (
    (select auth.uid()) = user_id
    and split_part(storage_path, '/', 1) = (select auth.uid())::text
    and split_part(storage_path, '/', 2) = record_id::text
  );

create policy "attachments: owners remove their rows"
  on public.attachments for delete to authenticated
  using ((select auth.uid()) = user_id);
