import { test } from 'node:test';
import assert from 'node:assert/strict';

import { characterCatalog, characterNameplate, characterPreview, findCharacter, HUMAN_PICTURES } from '../../interface/characters.js';

test('the catalogue offers the three presets in order, each complete', () => {
  assert.deepEqual(characterCatalog.map(({ id, name, kind, shape, ear, index }) => [id, name, kind, shape, ear, index]), [
    ['pilvo', 'Pilvo', 'robot', 'square', 'antenna', 0],
    ['orb', 'Orb Pilvo', 'robot', 'circle', 'none', 1],
    ['human', 'Ari 3D', 'manusia', 'circle', 'none', 2],
  ]);
  for (const entry of characterCatalog) {
    assert.equal(entry.detail, 'badge');
    assert.equal(entry.palette.length, 3);
    assert.ok(entry.palette.every((colour) => /^#[0-9a-f]{6}$/.test(colour)), entry.id);
    assert.ok(Object.isFrozen(entry) && Object.isFrozen(entry.palette), entry.id);
  }
  assert.deepEqual(findCharacter('human').palette, ['#14b8a6', '#99f6e4', '#042f2e']);
});

test('ids that are not offered resolve to the robot', () => {
  for (const id of ['pilvo', 'karen', 'cat', 'PILVO', '', null, undefined, 'constructor', '__proto__']) {
    assert.equal(findCharacter(id).id, 'pilvo', String(id));
  }
  assert.equal(findCharacter('orb').id, 'orb');
});

test('the nameplate spells the first word: letters and digits, at most nine, spaced', () => {
  const cases = [
    ['Pilvo', 'P I L V O'],
    ['Orb Pilvo', 'O R B'],
    ['Ari 3D', 'A R I'],
    ['  r2-d2 robot', 'R 2 D 2'],
    ['Supercalifragilistic', 'S U P E R C A L I'],
    ['Ümit', 'Ü M I T'],
    ['<b>x</b>', 'B X B'],
    ['', ''],
    [null, ''],
  ];
  for (const [name, plate] of cases) assert.equal(characterNameplate(name), plate, String(name));
});

test('previews: the human picture, the fixed orb card, and screen cards in the preset colours', () => {
  assert.match(characterPreview('human'), new RegExp(`<img [^>]*src="${HUMAN_PICTURES.neutral}"`));
  const orb = characterPreview('orb');
  assert.match(orb, /viewBox="0 0 320 220"/);
  assert.match(orb, /#102447/);
  const robot = characterPreview('pilvo');
  assert.match(robot, /<rect width="320" height="220" rx="28" fill="#0f172a"\/>/);
  assert.equal((robot.match(/fill="#93c5fd"/g) ?? []).length, 2, 'two eyes in the accent colour');
  assert.match(robot, /stroke="#93c5fd"/);
  assert.equal(characterPreview('unknown'), robot);
});
