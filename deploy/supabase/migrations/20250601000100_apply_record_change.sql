-- The one write path for records. Runs as its owner (the tables are not
-- writable by users), so every statement is scoped to auth.uid() explicitly;
-- the user id never comes from an argument.
--
-- Rules: an operation id is applied once (a repeat answers the stored row and
-- changes nothing); the expected revision must equal the stored one (0 when
-- there is no row), else the change is refused with code 40001 and
-- "revision_conflict"; each applied change advances the revision by one;
-- a deletion keeps the row as a tombstone (deleted_at set, payload kept).
--
-- The conflict is raised as SQLSTATE PGRST, which the REST layer answers as
-- HTTP 409 with the JSON error inside the message (code "40001"). Raising
-- SQLSTATE 40001 itself would make the REST layer treat it as a transient
-- serialization failure and retry the call.

create function public.apply_record_change(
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
begin
  if caller is null then
    raise exception 'not_authenticated: sign in to change records' using errcode = '42501';
  end if;
  if p_id is null or p_operation_id is null or p_kind is null or p_payload is null
     or p_expected_revision is null or p_expected_revision < 0 then
    raise exception 'invalid_record_change: p_id, p_operation_id, p_kind, p_payload and a p_expected_revision of 0 or more are required'
      using errcode = '22023';
  end if;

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

  if stored.id is null then
    insert into public.user_records (user_id, id, operation_id, kind, payload, revision, deleted_at)
    values (caller, p_id, p_operation_id, p_kind, p_payload, 1, p_deleted_at)
    returning * into stored;
  else
    update public.user_records
       set operation_id = p_operation_id,
           kind = p_kind,
           payload = p_payload,
           revision = stored_revision + 1,
           deleted_at = p_deleted_at,
           updated_at = now()
     where user_id = caller and id = p_id
    returning * into stored;
  end if;

  insert into public.record_operations (user_id, operation_id, record_id, revision)
  values (caller, p_operation_id, p_id, stored.revision);
  return stored;
end
$$;

revoke all on function public.apply_record_change(uuid, uuid, text, jsonb, bigint, timestamptz)
  from public, anon, authenticated;
grant execute on function public.apply_record_change(uuid, uuid, text, jsonb, bigint, timestamptz)
  to authenticated;
