// The gateway to the hosted cloud: settings, the account session, the
// connection state the interface shows, synchronisation of the account's items
// and the calls to the cloud function's paths. Other modules import only this
// one; the session and the synchroniser live in cloud-session and cloud-sync.
//
// Without settings (or without a session) everything works on local data.
import { configureOwner, onLocalChange } from './db.js';
import {
  CLOUD_CONFIG_PATH, CLOUD_EVENT, CLOUD_TEXT, cloud, boundedSignal, emit, endSessionLocally, forgetStartedFlow,
  loadConfig, onCloudChange, readCloudConfig, readRedirect, readSavedSession, redirectIsExpected,
  refreshSessionIfNeeded, rememberStartedFlow, request, requestJson, saveSession, usesLocalApi,
} from './cloud-session.js';
import {
  FILE_UPLOAD_EVENT, PIN_RECORD_ID, listConflicts, requestFullRead, resetSyncState, resolveConflict, scheduleSync, startLiveUpdates,
  stopLiveUpdates, syncNow, syncStatus,
} from './cloud-sync.js';
import { uploadRequest } from './document-upload.js';
import { userError } from './user-error.js';
import { randomUuid } from './uuid.js';

export { CLOUD_CONFIG_PATH, CLOUD_EVENT, CLOUD_TEXT, onCloudChange, readCloudConfig, usesLocalApi, syncNow, scheduleSync };
export { FILE_UPLOAD_EVENT, listConflicts, resolveConflict, refreshSessionIfNeeded };

const FUNCTION_TIMEOUT_MS = 15_000;
const DOCUMENT_TIMEOUT_MS = 30_000;

cloud.onSessionEnded = () => {
  stopLiveUpdates();
  resetSyncState();
};

export const cloudState = {
  get configured() {
    return cloud.config !== null;
  },
  get session() {
    return cloud.session;
  },
  get redirectType() {
    return cloud.redirectType;
  },
  get state() {
    return cloud.connectionState;
  },
  get error() {
    return cloud.connectionError;
  },
  // A session from a mail link that waits for the user's confirmation: { email, type }.
  get pendingRedirect() {
    const pending = cloud.pendingRedirect;
    return pending ? { email: pending.session.user?.email ?? '', type: pending.type } : null;
  },
  get conflicts() {
    return syncStatus.awaiting;
  },
};

function interfaceRoot(auth) {
  const origin = globalThis.location?.origin ?? '';
  return `${origin}/?auth=${encodeURIComponent(auth)}`;
}

// Makes `value` the session on this device. Anonymous items on the device are
// claimed only when the user knowingly signed in to this account.
async function adopt(value, { claim }) {
  stopLiveUpdates();
  resetSyncState();
  saveSession(value);
  return configureOwner(value.user.id, { claimLocal: claim });
}

async function fetchUser(accessToken) {
  const response = await fetch(`${cloud.config.url}/auth/v1/user`, {
    headers: { apikey: cloud.config.publishableKey, Authorization: `Bearer ${accessToken}` },
    signal: boundedSignal(null, 8000),
  });
  if (!response.ok) throw userError(CLOUD_TEXT.sessionEnded, { status: response.status });
  return response.json();
}

// A session in the address fragment (a confirmation or recovery mail link) is
// taken at once only when this device started that flow for that e-mail and no
// other account is signed in here; otherwise it waits for the user's yes.
async function takeRedirect(redirect, saved) {
  if (!redirect || !cloud.config) return saved;
  let user;
  try {
    user = await fetchUser(redirect.session.access_token);
  } catch {
    return saved;
  }
  const incoming = { ...redirect.session, user };
  if (!user?.id) return saved;
  if (redirectIsExpected(incoming, saved)) {
    forgetStartedFlow();
    cloud.redirectType = redirect.type;
    return incoming;
  }
  cloud.pendingRedirect = { session: incoming, type: redirect.type };
  return saved;
}

export async function initializeCloud() {
  cloud.config = await loadConfig();
  const redirect = readRedirect();
  const saved = readSavedSession();
  const chosen = await takeRedirect(redirect, saved);
  const fromRedirect = chosen && chosen !== saved;
  if (chosen) {
    cloud.session = chosen;
    if (fromRedirect) saveSession(chosen);
    // A saved session was already this device's account: nothing anonymous is claimed for it.
    await configureOwner(chosen.user.id, { claimLocal: fromRedirect });
  } else {
    cloud.session = null;
    await configureOwner(null, { claimLocal: false });
  }
  onLocalChange(() => {
    if (cloud.session) scheduleSync();
  });
  const resume = () => {
    if (!cloud.session) return;
    // Whatever happened while the page was away, the safety pass reads it.
    requestFullRead();
    scheduleSync();
    startLiveUpdates();
  };
  globalThis.addEventListener?.('online', resume);
  globalThis.document?.addEventListener('visibilitychange', () => {
    if (globalThis.document.visibilityState === 'visible') resume();
  });
  globalThis.addEventListener?.('focus', () => {
    if (cloud.session) scheduleSync();
  });
  emit(cloud.session ? 'syncing' : cloud.config ? 'signed-out' : 'local-only');
  return cloudState;
}

// The user said yes to the account of a mail link that this device did not expect.
export async function acceptRedirectSession() {
  const pending = cloud.pendingRedirect;
  if (!pending) return false;
  cloud.pendingRedirect = null;
  forgetStartedFlow();
  cloud.redirectType = pending.type;
  const claimed = await adopt(pending.session, { claim: true });
  emit('syncing', { claimed });
  await syncNow();
  startLiveUpdates({ delay: 4000 });
  return true;
}

export function dismissRedirectSession() {
  const had = cloud.pendingRedirect !== null;
  cloud.pendingRedirect = null;
  if (had) emit(cloud.connectionState, cloud.connectionError ? { error: cloud.connectionError } : {});
  return had;
}

export function startCloudUpdates() {
  if (cloud.session) startLiveUpdates();
}

// --- account ---------------------------------------------------------------------

function requireConfig() {
  if (!cloud.config) throw userError(CLOUD_TEXT.notConfigured);
}

export async function signUp(name, email, password) {
  requireConfig();
  rememberStartedFlow('signup', email);
  const answer = await requestJson(`/auth/v1/signup?redirect_to=${encodeURIComponent(interfaceRoot('confirmed'))}`, {
    method: 'POST', auth: false, body: { email, password, data: { display_name: name } },
  });
  if (answer?.access_token && answer?.user?.id) {
    forgetStartedFlow();
    const claimed = await adopt(answer, { claim: true });
    emit('syncing', { claimed });
    await syncNow();
  } else {
    emit('confirmation-sent');
  }
  return answer;
}

export async function signIn(email, password) {
  requireConfig();
  const answer = await requestJson('/auth/v1/token?grant_type=password', {
    method: 'POST', auth: false, body: { email, password },
  });
  if (!answer?.access_token || !answer?.user?.id) throw userError(CLOUD_TEXT.unreachable);
  const claimed = await adopt(answer, { claim: true });
  emit('syncing', { claimed });
  await syncNow();
  startLiveUpdates({ delay: 4000 });
  return answer;
}

export async function signOut() {
  if (cloud.config && cloud.session?.access_token) {
    try {
      await fetch(`${cloud.config.url}/auth/v1/logout?scope=local`, {
        method: 'POST',
        headers: { apikey: cloud.config.publishableKey, Authorization: `Bearer ${cloud.session.access_token}` },
        signal: boundedSignal(null, 8000),
      });
    } catch {
      // Signing out on this device never waits for the server.
    }
  }
  await endSessionLocally();
}

export async function requestPasswordReset(email) {
  requireConfig();
  rememberStartedFlow('recovery', email);
  await request(`/auth/v1/recover?redirect_to=${encodeURIComponent(interfaceRoot('recovery'))}`, {
    method: 'POST', auth: false, body: { email },
  });
  emit('recovery-sent');
}

export async function updatePassword(password) {
  if (!cloud.session) throw userError(CLOUD_TEXT.recoveryExpired);
  const user = await requestJson('/auth/v1/user', { method: 'PUT', body: { password } });
  saveSession({ ...cloud.session, user: user ?? cloud.session.user });
  cloud.redirectType = '';
  emit('password-updated');
  return user;
}

// --- account PIN record -------------------------------------------------------------

function requireUser() {
  if (!cloud.session?.user?.id) throw userError(CLOUD_TEXT.accountFirst);
}

export async function readAccountPin() {
  requireUser();
  const rows = await requestJson(`/rest/v1/user_records?id=eq.${PIN_RECORD_ID}&select=payload,revision&limit=1`);
  return Array.isArray(rows) && rows.length ? rows[0] : null;
}

export async function saveAccountPin(payload, revision = 0) {
  requireUser();
  const answer = await requestJson('/rest/v1/rpc/apply_record_change', {
    method: 'POST',
    body: {
      p_id: PIN_RECORD_ID, p_operation_id: randomUuid(), p_kind: 'app_pin',
      p_payload: payload, p_expected_revision: revision, p_deleted_at: null,
    },
  });
  const row = Array.isArray(answer) ? answer[0] : answer;
  return { payload: row?.payload, revision: Number(row?.revision) };
}

export async function verifyAccountPassword(password) {
  requireUser();
  await requestJson('/auth/v1/token?grant_type=password', {
    method: 'POST', auth: false, body: { email: cloud.session.user.email, password },
  });
  return true;
}

// --- function paths ---------------------------------------------------------------

// Calls one path of the cloud function and returns the raw response; the
// caller reads the body. Fails with an Indonesian message when the call
// cannot be made. An `uploadProgress` callback in the options is told the
// fraction of the body sent so far.
export async function cloudApi(path, options = {}) {
  const signal = boundedSignal(options.signal, path === 'document' ? DOCUMENT_TIMEOUT_MS : FUNCTION_TIMEOUT_MS);
  const send = (address, init) => (options.uploadProgress ? uploadRequest(address, init) : fetch(address, init));
  if (usesLocalApi()) return send(`/api/${path}`, { ...options, signal });

  if (cloud.session) {
    await Promise.race([
      refreshSessionIfNeeded().catch(() => false),
      new Promise((resolve) => signal.addEventListener('abort', resolve, { once: true })),
    ]);
  }
  if (!cloud.config || !cloud.session?.access_token) throw userError(CLOUD_TEXT.signInForAi);
  const call = () => send(`${cloud.config.url}/functions/v1/pilvo-api/${path}`, {
    ...options,
    headers: { ...options.headers, apikey: cloud.config.publishableKey, authorization: `Bearer ${cloud.session.access_token}` },
    signal,
  });
  let response = await call();
  if (response.status === 401 && cloud.session?.refresh_token) {
    await response.body?.cancel().catch(() => {});
    const refreshed = await refreshSessionIfNeeded({ force: true }).catch(() => false);
    if (!refreshed || !cloud.session?.access_token) throw userError(CLOUD_TEXT.aiSessionEnded, { status: 401 });
    response = await call();
  }
  if (response.status === 404) throw userError(CLOUD_TEXT.notDeployed, { status: 404 });
  return response;
}
