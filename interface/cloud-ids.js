// Server record ids. The server keys records by UUID; items made before ids
// were UUIDs keep their text id locally and travel under a UUID derived from it,
// so every device derives the same server id for the same local id.
import { isUuid, uuidText } from './uuid.js';

const DERIVED_PREFIX = 'pilvo:record:v1:';

// Derived ids never change, so one page computes each only once.
const derived = new Map();

// A name-based UUID (version 5 layout) from SHA-256 of the prefixed local id.
export async function derivedId(localId) {
  const text = String(localId);
  const known = derived.get(text);
  if (known) return known;
  const digest = await globalThis.crypto.subtle.digest('SHA-256', new TextEncoder().encode(DERIVED_PREFIX + text));
  const bytes = new Uint8Array(digest).slice(0, 16);
  bytes[6] = (bytes[6] & 0x0f) | 0x50;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const id = uuidText(bytes);
  derived.set(text, id);
  return id;
}

export async function serverId(localId) {
  return isUuid(localId) ? localId.toLowerCase() : derivedId(localId);
}

// The payload's own id when it differs from the row's: a record stored under the
// server id of that local id. Null when there is nothing to map.
function ownId(row) {
  const own = row?.payload?.id;
  return typeof own === 'string' && own !== row.id ? own : null;
}

// A pulled row under the id the local store knows: a legacy record's payload
// carries its own text id, whose derived id is the row's id.
export async function localRecord(row) {
  const own = ownId(row);
  if (own !== null && (await serverId(own)) === row.id) return { ...row, id: own };
  return row;
}

// localRecord over a whole pull: only rows that may need a derived id wait for one.
export function localRecords(rows) {
  return Promise.all(rows.map((row) => (ownId(row) === null ? row : localRecord(row))));
}
