// The gateway to the hosted cloud: its settings, the connection state the
// interface shows, and the calls to the cloud function's paths.
//
// Without settings (or without a session) everything works on local data.
// Sessions and synchronisation build on the same module state below.

export const CLOUD_CONFIG_PATH = '/api/cloud-config';
const CLOUD_CONFIG_TIMEOUT_MS = 3000;
const FUNCTION_TIMEOUT_MS = 15_000;
const DOCUMENT_TIMEOUT_MS = 30_000;
const CLOUD_DOMAIN = '.supabase.co';
const PUBLISHABLE_KEY_PREFIX = 'sb_publishable_';

export const CLOUD_TEXT = Object.freeze({
  signInForAi: 'Masuk ke akun Pilvo agar layanan AI dapat digunakan secara online.',
  notDeployed: 'Layanan AI Pilvo belum tersedia di server. Coba lagi setelah layanan diaktifkan.',
});

let config = null;
let session = null;
let redirectType = '';
let connectionState = 'local-only';
let connectionError = '';
const listeners = new Set();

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

// The desktop shell and the Android host talk to the cloud themselves; a
// page served by `pilvo serve` on this machine uses the server's own API.
export function usesLocalApi() {
  const host = globalThis.location?.hostname;
  if (host !== '127.0.0.1' && host !== 'localhost') return false;
  return !globalThis.__TAURI_INTERNALS__ && !globalThis.PilvoNativeVoice;
}

// A signal that fires on the caller's abort or after `ms`, whichever comes
// first. Built on setTimeout so that a controlled clock drives it too.
function boundedSignal(signal, ms) {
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

async function loadConfig() {
  const configured = readCloudConfig(globalThis.PILVO_CLOUD);
  if (configured) return configured;
  return usesLocalApi() ? loadLocalConfig() : null;
}

export const cloudState = {
  get configured() {
    return config !== null;
  },
  get session() {
    return session;
  },
  get redirectType() {
    return redirectType;
  },
  get state() {
    return connectionState;
  },
  get error() {
    return connectionError;
  },
};

export function onCloudChange(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function emit(state, extra = {}) {
  connectionState = state;
  connectionError = extra.error?.message ?? (extra.error ? String(extra.error) : '');
  const detail = { config, session, state, ...extra };
  globalThis.dispatchEvent?.(new CustomEvent('pilvo:cloud', { detail }));
  for (const listener of listeners) {
    try {
      listener(detail);
    } catch {
      // One failing listener must not keep the state from the others.
    }
  }
}

export async function initializeCloud() {
  config = await loadConfig();
  emit(session ? 'syncing' : config ? 'signed-out' : 'local-only');
  return cloudState;
}

// Calls one path of the cloud function and returns the raw response; the
// caller reads the body. Fails with an Indonesian message when the call
// cannot be made.
export async function cloudApi(path, options = {}) {
  const signal = boundedSignal(options.signal, path === 'document' ? DOCUMENT_TIMEOUT_MS : FUNCTION_TIMEOUT_MS);
  if (usesLocalApi()) return fetch(`/api/${path}`, { ...options, signal });

  const token = session?.access_token;
  if (!config || !token) throw new Error(CLOUD_TEXT.signInForAi);
  const response = await fetch(`${config.url}/functions/v1/pilvo-api/${path}`, {
    ...options,
    headers: { ...options.headers, apikey: config.publishableKey, authorization: `Bearer ${token}` },
    signal,
  });
  if (response.status === 404) {
    const error = new Error(CLOUD_TEXT.notDeployed);
    error.status = 404;
    throw error;
  }
  return response;
}
