-- The account PIN row (fixed id, kind app_pin) holds nothing but the PIN's
-- hash record, the one every device of the account checks the PIN against:
--   {"version": 2, "salt": <base64 of 16 bytes>, "hash": <base64 of 32 bytes>,
--    "iterations": 100000 to 1000000}
-- in standard base64 with padding and no stray bits, and no other field, so a
-- PIN itself can never be stored there and no device is handed a record it
-- cannot check. The row is never a tombstone: an account has a PIN once it
-- made one. Its writes go through public.apply_record_change like every
-- record, so a second device creating the first PIN against revision 0 is
-- refused with the revision conflict.
--
-- Not validated against rows written before this rule: they stay readable,
-- and their next change must follow it.

-- A check passes on null, so every test of a field that may be missing is
-- taken as false then.
alter table public.user_records
  add constraint user_records_pin_record check (
    kind <> 'app_pin'
    or coalesce(
      deleted_at is null
      and payload - array['version', 'salt', 'hash', 'iterations'] = '{}'::jsonb
      and payload -> 'version' = '2'::jsonb
      and jsonb_typeof(payload -> 'salt') = 'string'
      and payload ->> 'salt' ~ '^[A-Za-z0-9+/]{21}[AQgw]==$'
      and jsonb_typeof(payload -> 'hash') = 'string'
      and payload ->> 'hash' ~ '^[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=$'
      and jsonb_typeof(payload -> 'iterations') = 'number'
      and case
            when payload ->> 'iterations' ~ '^[0-9]{6,7}$'
              then (payload ->> 'iterations')::integer between 100000 and 1000000
            else false
          end,
      false)
  ) not valid;
