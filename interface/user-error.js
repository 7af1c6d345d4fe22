// One way to make an error meant for the user, and the table of the codes
// callers branch on.
//
// `message` is an Indonesian sentence. A refusal the user can act on where
// they are (a form's validation, a clash, a schedule that is gone) carries the
// same sentence as `userMessage`; forms and dialogs show that one and fall back
// on their own general text for anything else (`messageForUser`). Details such
// as a cloud call's `status` and `problem`, or a clash's `conflictToken`, are
// set on the error as given; undefined ones are left off.

export const ERROR_CODES = Object.freeze({
  // Local store.
  storageUnavailable: 'storage_unavailable',
  storageFailed: 'storage_failed',
  ownerChanged: 'owner_changed',
  foreignItem: 'foreign_item',
  invalidAcknowledgement: 'invalid_acknowledgement',
  // Schedules.
  scheduleConflict: 'schedule_conflict',
  scheduleMissing: 'schedule_missing',
  scheduleShopping: 'schedule_shopping',
  invalidOccurrence: 'invalid_occurrence',
  // Synchronisation.
  missingRows: 'missing_rows',
  unconfirmed: 'unconfirmed',
  uploadFailed: 'upload_failed',
  syncConflict: 'sync_conflict',
  // Codes of the cloud back end: a stale expected revision, a procedure the project lacks.
  revisionConflict: '40001',
  missingProcedure: 'PGRST202',
});

export function userError(message, { code, validation = false, cause, ...details } = {}) {
  const error = cause === undefined ? new Error(message) : new Error(message, { cause });
  if (validation) error.userMessage = message;
  if (code !== undefined) error.code = code;
  for (const [name, value] of Object.entries(details)) {
    if (value !== undefined) error[name] = value;
  }
  return error;
}

// A refusal of what the user typed: the form keeps its input and shows `text`.
export const refusal = (text) => userError(text, { validation: true });

// The error for a failed answer of a cloud function path: the `message` of
// its JSON problem object, else `fallback`, with the answer's `status` and `problem`.
export async function answerError(response, fallback) {
  const problem = await response.json().catch(() => null);
  const message = typeof problem?.message === 'string' && problem.message ? problem.message : fallback;
  return userError(message, { status: response.status, problem });
}

// The text a form or dialog shows for `error`: its own sentence for the user, else `fallback`.
export function messageForUser(error, fallback) {
  return error?.userMessage || fallback;
}

// A request that never reached the server: each browser words it its own way
// ("Failed to fetch", "Load failed", "NetworkError when attempting…").
export function isNetworkFailure(error) {
  return /failed to fetch|load failed|networkerror/i.test(String(error?.message ?? error ?? ''));
}
