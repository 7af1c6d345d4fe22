// The cloud session: settings, the published connection state, the session
// kept in local storage, authenticated requests and the token refresh.
// Module state lives in `cloud` so the session and the synchroniser share it.
import { configureOwner } from './db.js';
import { readStoredJson, writeStoredJson } from './local-storage.js';
import { hostOffers } from './mobile-host.js';
import { userError } from './user-error.js';

export const SESSION_KEY = 'pilvo-cloud-session';
// Sign-ups and recoveries started on this device, so that the session their
// mail link brings back is recognised as expected.
export const STARTED_FLOW_KEY = 'pilvo-cloud-started-flow';
export const CLOUD_CONFIG_PATH = '/api/cloud-config';
const CLOUD_CONFIG_TIMEOUT_MS = 3000;
export const REQUEST_TIMEOUT_MS = 8000;
const REFRESH_MARGIN_S = 60;
export const FALLBACK_LIFETIME_S = 3600;
const STARTED_FLOW_LIFETIME_MS = 7 * 24 * 3600 * 1000;
const CLOUD_DOMAIN = '.supabase.co';
const PUBLISHABLE_KEY_PREFIX = 'sb_publishable_';

export const CLOUD_TEXT = Object.freeze({
  notConfigured: 'Sambungan akun belum dikonfigurasi.',
  signInFirst: 'Masuk ke akun Pilvo untuk melanjutkan.',
  signInForAi: 'Masuk ke akun Pilvo agar layanan AI dapat digunakan secara online.',
  wrongSession: 'Sesi akun tidak sesuai. Keluar lalu masuk kembali ke akun Pilvo yang benar.',
  sessionEnded: 'Sesi sudah berakhir. Silakan masuk kembali.',
  aiSessionEnded: 'Sesi berakhir. Masuk kembali untuk memakai suara dan percakapan.',
  unreachable: 'Layanan online belum dapat dihubungi.',
  notDeployed: 'Layanan AI Pilvo belum tersedia di server. Coba lagi setelah layanan diaktifkan.',
  recoveryExpired: 'Tautan pemulihan sudah kedaluwarsa. Minta tautan baru.',
  accountFirst: 'Masuk ke akun Pilvo terlebih dahulu.',
});

export const cloud = {
  config: null,
  session: null,
  redirectType: '',
  // A session from a mail link that waits for the user's yes (see takeRedirect).
  pendingRedirect: null,
  connectionState: 'local-only',
  connectionError: '',
  refreshTask: null,
  // Called when the session ends locally (stops polling).
  onSessionEnded: () => {},
};
const listeners = new Set();

// Dispatched on the window with every change of the connection state; detail
// { config, session, state, …extra } (extra: `error`, `changed`, `syncedAt`, `claimed`, `conflicts`).
export const CLOUD_EVENT = 'pilvo:cloud';

// Settings count only for a TLS origin of a hosted project with a
// publishable key; anything else (a typo, a secret key) leaves the cloud off.
export function readCloudConfig(value) {
  if (!value || typeof value !== 'object') return null;
  const { url, publishableKey } = value;
  if (typeof url !== 'string' || typeof publishableKey !== 'string') return null;
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const bare = parsed.pathname === '/' && !parsed.search && !parsed.hash && !parsed.username && !parsed.password;
  const hosted = parsed.hostname.endsWith(CLOUD_DOMAIN) && parsed.hostname.length > CLOUD_DOMAIN.length;
  if (parsed.protocol !== 'https:' || !bare || !hosted) return null;
  if (!publishableKey.startsWith(PUBLISHABLE_KEY_PREFIX) || !/^[A-Za-z0-9_]+$/.test(publishableKey.slice(PUBLISHABLE_KEY_PREFIX.length))
    || publishableKey.length === PUBLISHABLE_KEY_PREFIX.length) {
    return null;
  }
  return { url: parsed.origin, publishableKey };
}

// The desktop program answers the function paths itself, on its own origin,
// as `pilvo serve` does for a page it serves on this machine; the Android
// host talks to the cloud itself.
export function usesLocalApi() {
  if (globalThis.__PILVO_SHELL__) return true;
  const host = globalThis.location?.hostname;
  if (host !== '127.0.0.1' && host !== 'localhost') return false;
  return !hostOffers('voice');
}

// A signal that fires on the caller's abort or after `ms`, whichever comes
// first. Built on setTimeout so that a controlled clock drives it too.
export function boundedSignal(signal, ms) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException('Waktu permintaan habis.', 'TimeoutError')), ms);
  const forward = () => {
    clearTimeout(timer);
    controller.abort(signal.reason);
  };
  if (signal) {
    if (signal.aborted) forward();
    else signal.addEventListener('abort', forward, { once: true });
  }
  return controller.signal;
}

async function loadLocalConfig() {
  try {
    const response = await fetch(CLOUD_CONFIG_PATH, { cache: 'no-store', signal: boundedSignal(null, CLOUD_CONFIG_TIMEOUT_MS) });
    if (!response.ok) return null;
    return readCloudConfig(await response.json());
  } catch {
    return null;
  }
}

export async function loadConfig() {
  const configured = readCloudConfig(globalThis.PILVO_CLOUD);
  if (configured) return configured;
  return usesLocalApi() ? loadLocalConfig() : null;
}

export function onCloudChange(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function emit(state, extra = {}) {
  cloud.connectionState = state;
  cloud.connectionError = extra.error?.message ?? (extra.error ? String(extra.error) : '');
  const detail = { config: cloud.config, session: cloud.session, state, ...extra };
  globalThis.dispatchEvent?.(new CustomEvent(CLOUD_EVENT, { detail }));
  for (const listener of listeners) {
    try {
      listener(detail);
    } catch {
      // One failing listener must not keep the state from the others.
    }
  }
}

// --- stored values -----------------------------------------------------------

export function readSavedSession() {
  const saved = readStoredJson(SESSION_KEY);
  return saved?.access_token && saved?.user?.id ? saved : null;
}

export function saveSession(value) {
  cloud.session = value;
  // Unwritten, the session still holds for this page; the next start asks again.
  writeStoredJson(SESSION_KEY, value);
}

export function rememberStartedFlow(flow, email) {
  writeStoredJson(STARTED_FLOW_KEY, { flow, email: String(email).trim().toLowerCase(), at: Date.now() });
}

function startedFlow() {
  const flow = readStoredJson(STARTED_FLOW_KEY);
  if (!flow || typeof flow.email !== 'string' || !(Date.now() - Number(flow.at) < STARTED_FLOW_LIFETIME_MS)) return null;
  return flow;
}

export function forgetStartedFlow() {
  writeStoredJson(STARTED_FLOW_KEY, null);
}

// --- auth redirect -----------------------------------------------------------

// Reads a session from the address fragment of a mail link and removes the
// fragment from the address (path and query stay).
export function readRedirect(loc = globalThis.location, hist = globalThis.history) {
  const hash = loc?.hash ?? '';
  if (!hash.includes('access_token=')) return null;
  const params = new URLSearchParams(hash.slice(1));
  const accessToken = params.get('access_token');
  const refreshToken = params.get('refresh_token');
  if (!accessToken || !refreshToken) return null;
  try {
    hist?.replaceState(hist.state, '', `${loc.pathname}${loc.search}`);
  } catch {
    // The address keeps its fragment; the session is still read once.
  }
  const lifetime = Number(params.get('expires_in'));
  return {
    type: params.get('type') ?? '',
    session: {
      access_token: accessToken,
      refresh_token: refreshToken,
      expires_at: Math.floor(Date.now() / 1000) + (Number.isFinite(lifetime) && lifetime > 0 ? lifetime : FALLBACK_LIFETIME_S),
      token_type: params.get('token_type') || 'bearer',
    },
  };
}

// Whether a session from a mail link may be taken without asking: only when
// this device started that sign-up or recovery for the same e-mail, and no
// other account is signed in here.
export function redirectIsExpected(redirectSession, current) {
  const flow = startedFlow();
  const email = String(redirectSession?.user?.email ?? '').toLowerCase();
  if (!flow || !email || flow.email !== email) return false;
  return !current || current.user?.id === redirectSession.user?.id;
}

// --- requests ------------------------------------------------------------------

export function tokenSubject(token) {
  try {
    const part = String(token).split('.')[1];
    const base64 = part.replace(/-/g, '+').replace(/_/g, '/').padEnd(Math.ceil(part.length / 4) * 4, '=');
    const text = new TextDecoder().decode(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    return JSON.parse(text).sub ?? null;
  } catch {
    return null;
  }
}

async function readProblem(response) {
  try {
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

function problemMessage(problem, status) {
  const message = problem && typeof problem === 'object' ? problem.msg || problem.message || problem.error_description : '';
  if (message) return String(message);
  return status === 401 ? CLOUD_TEXT.sessionEnded : CLOUD_TEXT.unreachable;
}

async function send(path, { method = 'GET', body, auth = true, headers = {}, timeoutMs = REQUEST_TIMEOUT_MS } = {}) {
  const all = { apikey: cloud.config.publishableKey, ...headers };
  if (auth) all.Authorization = `Bearer ${cloud.session?.access_token}`;
  if (body !== undefined) all['content-type'] = 'application/json';
  return fetch(`${cloud.config.url}${path}`, {
    method,
    headers: all,
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: boundedSignal(null, timeoutMs),
  });
}

// Auth and REST calls: refreshes the token when needed, checks that the token
// belongs to the session's user, and retries once after a refresh on 401.
export async function request(path, options = {}) {
  if (!cloud.config) throw userError(CLOUD_TEXT.notConfigured);
  const auth = options.auth !== false;
  if (auth) {
    await refreshSessionIfNeeded();
    if (!cloud.session?.access_token) throw userError(CLOUD_TEXT.signInFirst);
    const subject = tokenSubject(cloud.session.access_token);
    const userId = cloud.session.user?.id;
    if (subject && userId && subject !== userId) throw userError(CLOUD_TEXT.wrongSession);
  }
  let response = await send(path, { ...options, auth });
  if (response.status === 401 && auth && cloud.session?.refresh_token) {
    if (await refreshSessionIfNeeded({ force: true })) response = await send(path, { ...options, auth });
  }
  if (response.ok) return response;
  const problem = await readProblem(response);
  throw userError(problemMessage(problem, response.status), { status: response.status, problem, code: problem?.code });
}

export async function requestJson(path, options) {
  const response = await request(path, options);
  const text = await response.text();
  return text ? JSON.parse(text) : null;
}

// Ends the session on this device only: the account's items stay stored but hidden.
export async function endSessionLocally() {
  cloud.onSessionEnded();
  saveSession(null);
  cloud.redirectType = '';
  await configureOwner(null, { claimLocal: false });
  emit('signed-out');
}

// One refresh at a time; an answer for a session replaced meanwhile is dropped.
export function refreshSessionIfNeeded({ force = false } = {}) {
  const current = cloud.session;
  if (!current?.refresh_token) return Promise.resolve(false);
  const expiresAt = Number(current.expires_at);
  if (!force && Number.isFinite(expiresAt) && expiresAt > 0 && expiresAt - Date.now() / 1000 > REFRESH_MARGIN_S) {
    return Promise.resolve(true);
  }
  if (cloud.refreshTask) return cloud.refreshTask;
  const task = (async () => {
    let response;
    try {
      response = await send('/auth/v1/token?grant_type=refresh_token', {
        method: 'POST', auth: false, body: { refresh_token: current.refresh_token },
      });
    } catch (error) {
      if (cloud.session !== current) return false;
      emit('sync-error', { error });
      throw error;
    }
    if (cloud.session !== current) return false;
    if (response.ok) {
      const fresh = await response.json();
      if (cloud.session !== current) return false;
      saveSession({ ...current, ...fresh, user: fresh.user ?? current.user });
      return true;
    }
    if ([400, 401, 403].includes(response.status)) {
      await endSessionLocally();
      return false;
    }
    const problem = await readProblem(response);
    const error = userError(problemMessage(problem, response.status), { status: response.status, problem });
    emit('sync-error', { error });
    throw error;
  })();
  cloud.refreshTask = task;
  const clear = () => {
    if (cloud.refreshTask === task) cloud.refreshTask = null;
  };
  task.then(clear, clear);
  return task;
}
