-- A change feed per user, so a device can read only what changed since its
-- last read instead of every row.
--
-- Each user has one counter row. Every applied change locks it, advances it
-- and stamps the new value on the changed row as change_seq, all in the
-- change's transaction. The lock is held until commit, so one user's changes
-- commit in counter order: a reader that saw change_seq N will never later
-- find a committed row stamped below N that it has not seen. A row edited
-- again moves up to the new value; a deletion (the tombstone) is stamped too.
--
-- Additive: the record functions keep their signatures and rules, and a
-- client that never asks for change_seq sees no difference.

create table public.record_change_counters (
  user_id uuid primary key references auth.users (id) on delete cascade,
  last_seq bigint not null default 0
);

alter table public.record_change_counters enable row level security;
revoke all on table public.record_change_counters from anon, authenticated;

alter table public.user_records add column change_seq bigint;

-- Rows written before the feed existed are numbered per user in the order
-- they were last changed, and each user's counter starts above them.
update public.user_records r
   set change_seq = numbered.seq
  from (select user_id, id, row_number() over (partition by user_id order by updated_at, id) as seq
          from public.user_records) numbered
 where r.user_id = numbered.user_id and r.id = numbered.id;

insert into public.record_change_counters (user_id, last_seq)
select user_id, max(change_seq) from public.user_records group by user_id;

alter table public.user_records alter column change_seq set not null;

create index user_records_by_change on public.user_records (user_id, change_seq);

-- Locks the caller's counter row (made on first use) until the transaction
-- ends. Taken before any record lock, so two calls of one user never wait on
-- each other in opposite orders.
create function public.lock_record_change_counter(p_user uuid)
returns void
language plpgsql
volatile
security definer
set search_path = ''
as $$
begin
  insert into public.record_change_counters (user_id) values (p_user) on conflict (user_id) do nothing;
  perform 1 from public.record_change_counters where user_id = p_user for update;
end
$$;

revoke all on function public.lock_record_change_counter(uuid) from public, anon, authenticated;

create or replace function public.apply_record_change(
  p_id uuid,
  p_operation_id uuid,
  p_kind text,
  p_payload jsonb,
  p_expected_revision bigint,
  p_deleted_at timestamptz default null
) returns public.user_records
language plpgsql
volatile
security definer
set search_path = ''
as $$
declare
  caller uuid := auth.uid();
  stored public.user_records;
  applied public.record_operations;
  stored_revision bigint;
  next_seq bigint;
begin
  if caller is null then
    raise exception 'not_authenticated: sign in to change records' using errcode = '42501';
  end if;
  if p_id is null or p_operation_id is null or p_kind is null or p_payload is null
     or p_expected_revision is null or p_expected_revision < 0 then
    raise exception 'invalid_record_change: p_id, p_operation_id, p_kind, p_payload and a p_expected_revision of 0 or more are required'
      using errcode = '22023';
  end if;

  perform public.lock_record_change_counter(caller);
  -- Changes to one record run one after another, so the revision test and
  -- the write are one step, and a repeat waiting here sees the first result.
  perform pg_advisory_xact_lock(hashtextextended('pilvo.user_records:' || caller::text || ':' || p_id::text, 0));

  select * into applied
    from public.record_operations
   where user_id = caller and operation_id = p_operation_id;
  if found then
    if applied.record_id <> p_id then
      raise exception 'operation_reused: operation % already changed another record', p_operation_id
        using errcode = '22023';
    end if;
    select * into stored from public.user_records where user_id = caller and id = p_id;
    return stored;
  end if;

  select * into stored from public.user_records where user_id = caller and id = p_id;
  stored_revision := coalesce(stored.revision, 0);
  if stored_revision <> p_expected_revision then
    raise sqlstate 'PGRST' using
      message = json_build_object(
        'code', '40001',
        'message', format('revision_conflict: expected revision %s, stored revision %s', p_expected_revision, stored_revision),
        'details', json_build_object('expected_revision', p_expected_revision, 'stored_revision', stored_revision)::text,
        'hint', 'Read the record again and rebase the change on the stored revision.')::text,
      detail = json_build_object('status', 409, 'headers', json_build_object())::text;
  end if;

  -- Only an applied change takes a number: a repeat or a refusal leaves the counter.
  update public.record_change_counters
     set last_seq = last_seq + 1
   where user_id = caller
  returning last_seq into next_seq;

  if stored.id is null then
    insert into public.user_records (user_id, id, operation_id, kind, payload, revision, deleted_at, change_seq)
    values (caller, p_id, p_operation_id, p_kind, p_payload, 1, p_deleted_at, next_seq)
    returning * into stored;
  else
    update public.user_records
       set operation_id = p_operation_id,
           kind = p_kind,
           payload = p_payload,
           revision = stored_revision + 1,
           deleted_at = p_deleted_at,
           updated_at = now(),
           change_seq = next_seq
     where user_id = caller and id = p_id
    returning * into stored;
  end if;

  insert into public.record_operations (user_id, operation_id, record_id, revision)
  values (caller, p_operation_id, p_id, stored.revision);
  return stored;
end
$$;

-- The batch call takes the counter before its first record, for the order
-- above; each change then numbers itself through apply_record_change.
create or replace function public.apply_record_changes(p_changes jsonb)
returns jsonb
language plpgsql
volatile
security definer
set search_path = ''
as $$
declare
  change record;
  results jsonb[];
  stored public.user_records;
  problem text;
  conflict jsonb;
begin
  if auth.uid() is null then
    raise exception 'not_authenticated: sign in to change records' using errcode = '42501';
  end if;
  if p_changes is null or jsonb_typeof(p_changes) <> 'array'
     or jsonb_array_length(p_changes) not between 1 and 64 then
    raise exception 'invalid_record_changes: p_changes must be a list of 1 to 64 changes' using errcode = '22023';
  end if;
  if exists (select 1 from jsonb_array_elements(p_changes) c where jsonb_typeof(c) <> 'object') then
    raise exception 'invalid_record_changes: every change must be an object' using errcode = '22023';
  end if;
  if (select count(distinct c ->> 'id') from jsonb_array_elements(p_changes) c) <> jsonb_array_length(p_changes) then
    raise exception 'invalid_record_changes: each record may appear once per call' using errcode = '22023';
  end if;

  perform public.lock_record_change_counter(auth.uid());
  results := array_fill(null::jsonb, array[jsonb_array_length(p_changes)]);
  -- Records in id order: two calls touching the same records lock them in one order.
  for change in
    select c.value, c.ordinality
      from jsonb_array_elements(p_changes) with ordinality c
     order by c.value ->> 'id'
  loop
    begin
      stored := public.apply_record_change(
        (change.value ->> 'id')::uuid,
        (change.value ->> 'operation_id')::uuid,
        change.value ->> 'kind',
        change.value -> 'payload',
        (change.value ->> 'expected_revision')::bigint,
        (change.value ->> 'deleted_at')::timestamptz);
      results[change.ordinality] := jsonb_build_object('row', to_jsonb(stored));
    exception
      when sqlstate 'PGRST' then
        -- The single call's conflict carries the REST error as JSON in its message.
        get stacked diagnostics problem = message_text;
        conflict := problem::jsonb;
        results[change.ordinality] := jsonb_build_object(
          'error', jsonb_build_object('code', conflict ->> 'code', 'message', conflict ->> 'message'));
      when others then
        results[change.ordinality] := jsonb_build_object(
          'error', jsonb_build_object('code', sqlstate, 'message', sqlerrm));
    end;
  end loop;
  return to_jsonb(results);
end
$$;
