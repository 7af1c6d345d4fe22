-- The private bucket for attachment files. Objects live under
-- <user id>/<record id>/<file name>; a user reaches only the first folder
-- that is their own user id.

insert into storage.buckets (id, name, public, file_size_limit)
values ('pilvo-private', 'pilvo-private', false, 10485760)
on conflict (id) do update set public = false;

create policy "pilvo-private: owners read their files"
  on storage.objects for select to authenticated
  using (bucket_id = 'pilvo-private' and split_part(name, '/', 1) = (select auth.uid())::text);

create policy "pilvo-private: owners add files to their folder"
  on storage.objects for insert to authenticated
  with check (bucket_id = 'pilvo-private' and split_part(name, '/', 1) = (select auth.uid())::text);

-- An upload with x-upsert replaces an existing object: that is an update.
create policy "pilvo-private: owners replace their files"
  on storage.objects for update to authenticated
  using (bucket_id = 'pilvo-private' and split_part(name, '/', 1) = (select auth.uid())::text)
  with check (bucket_id = 'pilvo-private' and split_part(name, '/', 1) = (select auth.uid())::text);

create policy "pilvo-private: owners remove their files"
  on storage.objects for delete to authenticated
  using (bucket_id = 'pilvo-private' and split_part(name, '/', 1) = (select auth.uid())::text);
