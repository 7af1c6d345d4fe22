import { test } from 'node:test';
import assert from 'node:assert/strict';

import { conversationTitle } from '../../interface/chat-sessions.js';
import { firstCharacters } from '../../interface/plain-text.js';

test('a text is cut after whole characters: a character outside the basic plane is kept whole or left out', () => {
  const cases = [
    ['kopi', 10, 'kopi'],
    ['kopi', 2, 'ko'],
    ['🍚🍜 makan', 1, '🍚'],
    ['🍚🍜 makan', 2, '🍚🍜'],
    // Four code units, but three characters: the whole text fits.
    ['a🍚b', 3, 'a🍚b'],
    ['a🍚b', 2, 'a🍚'],
    ['', 3, ''],
  ];
  for (const [text, count, expected] of cases) {
    assert.equal(firstCharacters(text, count), expected, `${text} at ${count}`);
  }
  const title = conversationTitle([{ role: 'user', text: `${'a'.repeat(71)}🍚 dan seterusnya` }]);
  assert.equal(title, `${'a'.repeat(71)}🍚`);
});
