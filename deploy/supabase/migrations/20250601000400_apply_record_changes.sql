-- Many record changes in one call, for a device that comes online with a long
-- queue: one round trip per batch instead of one per record.
--
-- Each change goes through public.apply_record_change unchanged (same
-- once-per-operation, revision and tombstone rules), inside its own
-- subtransaction, so a refused change never undoes the others. The answer
-- holds one element per change, in the order given:
--   {"row": <the stored row>}  or  {"error": {"code": ..., "message": ...}}
-- A stale expected revision answers {"code": "40001", "message": "revision_conflict: …"}.
--
-- At most 64 changes per call: each change is one subtransaction, and a
-- transaction with more than 64 of them slows every other session's snapshot
-- checks while it runs.

create function public.apply_record_changes(p_changes jsonb)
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

revoke all on function public.apply_record_changes(jsonb) from public, anon, authenticated;
grant execute on function public.apply_record_changes(jsonb) to authenticated;
