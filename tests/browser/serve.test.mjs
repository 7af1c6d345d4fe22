import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { startServer, launchBrowser, newPage, PILVO_BINARY } from '../helpers/browser.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('modules run under the policy while an undigested inline script and eval are blocked', async () => {
  const server = await startServer({ root: 'tests/fixtures/csp-page' });
  const { context, page } = await newPage(browser);
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.moduleDone === true);
    const state = await page.evaluate(() => ({
      inlineRan: window.inlineRan,
      injectedRan: window.injectedRan ?? false,
      evalRan: window.evalRan,
      moduleUrls: window.moduleUrls,
      violations: window.violations,
    }));
    assert.equal(state.inlineRan, true, 'the page\'s own inline script carries a digest');
    assert.equal(state.injectedRan, false);
    assert.equal(state.evalRan, false);
    assert.ok(state.violations.includes('script-src-elem') || state.violations.includes('script-src'), state.violations);
    for (const url of state.moduleUrls) assert.match(url, /\?v=0\.37\.34-[0-9a-f]{12}$/);
  } finally {
    await context.close();
    await server.stop();
  }
});

test('the packed page arrives Brotli-encoded with its policy, and unknown paths answer it', async () => {
  const server = await startServer();
  const { context, page } = await newPage(browser);
  try {
    const response = await page.goto(new URL('/jadwal/besok', server.url).href);
    const headers = await response.allHeaders();
    assert.equal(response.status(), 200);
    assert.equal(headers['content-encoding'], 'br');
    assert.match(headers['content-security-policy'], /^base-uri 'self'; connect-src 'self' /);
    assert.match(headers['content-security-policy'], /script-src 'self'( 'sha256-[^']+')* 'nonce-[^']+'/);
    assert.equal(await page.title(), 'Pilvo — Asisten harianmu');
    assert.deepEqual(await page.evaluate(() => window.PILVO_CLOUD), { url: '', publishableKey: '' });
    const release = await page.evaluate(async () => (await fetch('/release.json')).json());
    assert.equal(release.version, '0.37.34');
    assert.match(release.commit, /^[0-9a-f]{12}$/);
  } finally {
    await context.close();
    await server.stop();
  }
});

test('SIGTERM stops the server cleanly and a taken port is reported', async () => {
  const server = await startServer();
  const port = new URL(server.url).port;
  const second = spawn(PILVO_BINARY, ['serve', '--port', port], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  second.stderr.on('data', (chunk) => { stderr += chunk; });
  const [code] = await once(second, 'exit');
  assert.notEqual(code, 0);
  assert.match(stderr, new RegExp(`Tidak dapat memakai 127\\.0\\.0\\.1:${port}`));
  assert.equal(await server.stop(), 0);
});
