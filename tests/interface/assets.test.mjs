// Every document a page, style sheet or module names by path is one the server
// holds: a file under interface/ (the document table is every file there) or a
// document the build adds (the --deploy entries of the pack step and the vendor
// libraries of cmake/vendor.cmake). An unknown
// path would not fail loudly: the server answers it with the page itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPOSITORY = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const INTERFACE = path.join(REPOSITORY, 'interface');

const EXTERNAL = /^(?:[a-z][a-z0-9+.-]*:|\/\/|#)/i;

// The request paths of the files under interface/, and those plus the build's own documents.
async function documentTable() {
  const entries = await readdir(INTERFACE, { recursive: true, withFileTypes: true });
  const files = entries.filter((entry) => entry.isFile())
    .map((entry) => `/${path.relative(INTERFACE, path.join(entry.parentPath ?? entry.path, entry.name)).split(path.sep).join('/')}`);
  const cmake = await readFile(path.join(REPOSITORY, 'CMakeLists.txt'), 'utf8');
  const deployed = [...cmake.matchAll(/--deploy\s+(\/[^=\s]+)=/g)].map((match) => match[1]);
  const vendorList = await readFile(path.join(REPOSITORY, 'cmake/vendor.cmake'), 'utf8');
  const vendor = [...vendorList.matchAll(/^\s+(\/vendor\/[^=\s]+)=/gm)].map((match) => match[1]);
  return { files, table: new Set([...files, ...deployed, ...vendor]) };
}

// The references of one document, each as written.
const REFERENCES = {
  '.html': (text) => [...text.matchAll(/\s(?:src|href)="([^"]*)"/g)].map((match) => match[1]),
  '.css': (text) => [...text.matchAll(/url\(\s*(['"]?)([^'")]+)\1\s*\)/g)].map((match) => match[2]),
  // Quoted paths with a file ending, such as '/assets/pilvo-icon.svg' or an `icon:` of a
  // notification. Module specifiers are left to the module loader: a module that arrives
  // later (the desktop companion's bridge) is imported only where it may be missing.
  '.js': (text) => [...text.matchAll(/(['"])((?:\/|\.\.?\/)[\w./-]*\.(?!m?js\1)\w+)\1/g)].map((match) => match[2]),
};

// The table path a reference names, relative ones read from the document's own folder;
// a folder stands for its index.html, as the server serves it.
function tablePath(reference, documentPath) {
  const resolved = new URL(reference, `http://pilvo.test${documentPath}`).pathname;
  return resolved.endsWith('/') ? `${resolved}index.html` : decodeURIComponent(resolved);
}

async function referencesByKind() {
  const { files, table } = await documentTable();
  const found = { '.html': [], '.css': [], '.js': [] };
  for (const documentPath of files) {
    const kind = path.extname(documentPath);
    if (!REFERENCES[kind]) continue;
    const text = await readFile(path.join(INTERFACE, documentPath), 'utf8');
    for (const reference of REFERENCES[kind](text)) {
      if (!reference || EXTERNAL.test(reference)) continue;
      found[kind].push({ document: documentPath, reference, held: table.has(tablePath(reference, documentPath)) });
    }
  }
  return found;
}

const found = await referencesByKind();

for (const [kind, name] of [['.html', 'pages'], ['.css', 'style sheets'], ['.js', 'modules']]) {
  test(`${name} name only documents the server holds`, () => {
    const missing = found[kind].filter((entry) => !entry.held).map(({ document, reference }) => `${document}: ${reference}`);
    assert.deepEqual(missing, []);
  });
}

test('the scan sees the references it is meant to check', () => {
  const seen = (kind, document, reference) => found[kind].some((entry) => entry.document === document && entry.reference === reference);
  assert.ok(seen('.html', '/index.html', '/app.js'));
  assert.ok(seen('.html', '/index.html', '/runtime-config.js'));
  assert.ok(seen('.html', '/index.html', '/assets/pilvo-icon.svg'));
  assert.ok(seen('.css', '/fonts.css', '/assets/fonts/poppins-latin-400-normal.woff2'));
  assert.ok(seen('.js', '/notifications.js', '/assets/pilvo-icon.svg'));
});
