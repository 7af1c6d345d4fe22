// Starts our `pilvo cloud-dev` (the local stand-in for the hosted cloud
// project) on a free port with a throw-away PostgreSQL, for node and browser
// tests. Browser tests route the page's requests for the hosted project's
// address to `origin`.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const REPOSITORY = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PILVO_BINARY = process.env.PILVO_BINARY || path.join(REPOSITORY, 'build', 'pilvo');

// `hooks` enables /__dev/ (faults, clock, mailbox). Passwords are hashed with
// few iterations so that tests sign in quickly.
export async function startCloudDev({ hooks = true, args = [], env = {} } = {}) {
  const cloudArgs = ['cloud-dev', '--port', '0', '--password-iterations', '1000', ...(hooks ? ['--test-hooks'] : []), ...args];
  const child = spawn(PILVO_BINARY, cloudArgs, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const started = await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const address = output.match(/berjalan di (http:\/\/[^\s/]+:\d+)\//);
      const key = output.match(/apikey\): (sb_publishable_\w+)/);
      if (address && key) resolve({ origin: address[1], publishableKey: key[1] });
    });
    child.once('exit', (code) => reject(new Error(`pilvo cloud-dev exited with ${code}: ${errors}`)));
    child.once('error', reject);
  });
  return {
    ...started,
    process: child,
    errors: () => errors,
    async stop() {
      if (child.exitCode !== null) return child.exitCode;
      child.kill('SIGTERM');
      const [code] = await once(child, 'exit');
      return code;
    },
  };
}

// A small client speaking the calls of the Pilvo cloud module.
export function cloudClient({ origin, publishableKey }) {
  async function call(method, target, { body, token, headers = {} } = {}) {
    const response = await fetch(origin + target, {
      method,
      headers: {
        apikey: publishableKey,
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...(body !== undefined && !(body instanceof Uint8Array) ? { 'content-type': 'application/json' } : {}),
        ...headers,
      },
      body: body === undefined ? undefined : body instanceof Uint8Array ? body : JSON.stringify(body),
    });
    const text = await response.text();
    let json = null;
    try { json = text ? JSON.parse(text) : null; } catch { json = null; }
    return { status: response.status, headers: response.headers, text, json };
  }
  return {
    call,
    signUp: (email, password, name = 'Ani') => call('POST', '/auth/v1/signup?redirect_to=' + encodeURIComponent('http://127.0.0.1:8787/?auth=confirmed'),
      { body: { email, password, data: { display_name: name } } }),
    signIn: (email, password) => call('POST', '/auth/v1/token?grant_type=password', { body: { email, password } }),
    refresh: (refreshToken) => call('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: refreshToken } }),
    apply: (token, change) => call('POST', '/rest/v1/rpc/apply_record_change', {
      token,
      body: {
        p_id: change.id,
        p_operation_id: change.operationId,
        p_kind: change.kind ?? 'todo',
        p_payload: change.payload ?? {},
        p_expected_revision: change.expectedRevision ?? 0,
        p_deleted_at: change.deletedAt ?? null,
      },
    }),
    readAll: (token) => call('GET',
      '/rest/v1/user_records?select=id,operation_id,kind,payload,revision,deleted_at,updated_at&kind=neq.app_pin&order=updated_at.asc',
      { token }),
    // Every row of the account, page by page in id order: one read answers at most 1 000.
    readEveryRow: async (token) => {
      const rows = [];
      for (;;) {
        const after = rows.length ? `&id=gt.${rows.at(-1).id}` : '';
        const page = await call('GET',
          `/rest/v1/user_records?select=id,operation_id,kind,payload,revision,deleted_at,updated_at&kind=neq.app_pin${after}&order=id.asc&limit=1000`,
          { token });
        if (page.status !== 200) throw new Error(`reading rows: ${page.status} ${page.text}`);
        rows.push(...page.json);
        if (page.json.length < 1000) return rows;
      }
    },
    readPin: (token) => call('GET', '/rest/v1/user_records?id=eq.00000000-0000-4000-8000-000000000001&select=payload,revision&limit=1', { token }),
    hook: (method, target, body) => call(method, '/__dev/' + target, { body }),
    // A file of the private bucket as its owner reads it back; `name` is the object's
    // plain path, encoded here segment by segment as a client sends it.
    readFile: async (token, name) => {
      const encoded = name.split('/').map(encodeURIComponent).join('/');
      const response = await fetch(`${origin}/storage/v1/object/authenticated/pilvo-private/${encoded}`,
        { headers: { apikey: publishableKey, Authorization: `Bearer ${token}` } });
      return { status: response.status, type: response.headers.get('content-type'), bytes: new Uint8Array(await response.arrayBuffer()) };
    },
    readAttachments: (token) => call('GET',
      '/rest/v1/attachments?select=id,record_id,storage_path,file_name,mime_type,size_bytes&order=file_name.asc', { token }),
  };
}
