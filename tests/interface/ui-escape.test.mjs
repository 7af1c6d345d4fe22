import { test } from 'node:test';
import assert from 'node:assert/strict';

import { escapeHtml } from '../../interface/ui-escape.js';

test('escapeHtml turns markup characters into entities', () => {
  const cases = [
    ['<b>"Kopi" & \'teh\'</b>', '&lt;b&gt;&quot;Kopi&quot; &amp; &#39;teh&#39;&lt;/b&gt;'],
    ['&amp;', '&amp;amp;'],
    ['<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
    ['Rp 25.000 · kopi ☕', 'Rp 25.000 · kopi ☕'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [false, 'false'],
    [25000, '25000'],
  ];
  for (const [value, expected] of cases) assert.equal(escapeHtml(value), expected, JSON.stringify(value));
});
