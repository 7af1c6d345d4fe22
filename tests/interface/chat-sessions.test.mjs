import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { chatSessionsKey, readConversations, storeConversation } from '../../interface/chat-sessions.js';
import { readVoiceSettings, storeVoiceMode, storeVoiceEngine, storeVoiceChoice } from '../../interface/voice-settings.js';

function memoryStorage(initial = {}, { failWrites = false } = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => (data.has(key) ? data.get(key) : null),
    setItem: (key, value) => {
      if (failWrites) throw new Error('QuotaExceededError');
      data.set(key, String(value));
    },
    removeItem: (key) => data.delete(key),
  };
}

const say = (role, text) => ({ role, text });

describe('stored conversations', () => {
  test('are kept per owner, signed-out ones under "local"', () => {
    assert.equal(chatSessionsKey(null), 'pilvo-chat-sessions:local');
    assert.equal(chatSessionsKey('user-7'), 'pilvo-chat-sessions:user-7');
    const storage = memoryStorage();
    storeConversation(null, { id: 'a', messages: [say('user', 'halo')] }, storage);
    storeConversation('user-7', { id: 'b', messages: [say('user', 'jadwal?')] }, storage);
    assert.deepEqual(readConversations(null, storage).map((row) => row.id), ['a']);
    assert.deepEqual(readConversations('user-7', storage).map((row) => row.id), ['b']);
  });

  test('title is the first user message cut to 72 characters, else the first message', () => {
    const storage = memoryStorage();
    const long = `${'ä'.repeat(70)}🙂🙂🙂`;
    storeConversation(null, { id: 'a', messages: [say('assistant', 'Pengingat Pilvo.'), say('user', long)] }, storage);
    storeConversation(null, { id: 'b', messages: [say('assistant', 'Alarm sudah dihentikan.')] }, storage);
    const [b, a] = readConversations(null, storage);
    assert.equal(a.title, `${'ä'.repeat(70)}🙂🙂`);
    assert.equal(b.title, 'Alarm sudah dihentikan.');
  });

  test('keep the last 24 messages and leave out empty ones', () => {
    const storage = memoryStorage();
    const messages = Array.from({ length: 30 }, (_, index) => say(index % 2 ? 'assistant' : 'user', `pesan ${index}`));
    messages.splice(10, 0, say('assistant', ''));
    storeConversation(null, { id: 'a', messages }, storage);
    const [stored] = readConversations(null, storage);
    assert.equal(stored.messages.length, 24);
    assert.deepEqual(stored.messages[0], say('user', 'pesan 6'));
    assert.deepEqual(stored.messages.at(-1), say('assistant', 'pesan 29'));
  });

  test('newest first, one copy per conversation, at most 30', () => {
    const storage = memoryStorage();
    for (let index = 0; index < 32; index += 1) {
      storeConversation(null, { id: `c${index}`, messages: [say('user', `q${index}`)], updatedAt: `2026-12-15T00:00:${String(index).padStart(2, '0')}Z` }, storage);
    }
    storeConversation(null, { id: 'c5', messages: [say('user', 'q5'), say('assistant', 'a5')] }, storage);
    const rows = readConversations(null, storage);
    assert.equal(rows.length, 30);
    assert.equal(rows[0].id, 'c5');
    assert.equal(rows.filter((row) => row.id === 'c5').length, 1);
    assert.equal(rows[1].id, 'c31');
    assert.deepEqual(rows.filter((row) => ['c0', 'c1', 'c2'].includes(row.id)).map((row) => row.id), ['c2']);
  });

  test('an empty conversation is not stored', () => {
    const storage = memoryStorage();
    assert.equal(storeConversation(null, { id: 'a', messages: [] }, storage), false);
    assert.equal(storage.data.size, 0);
  });

  const garbage = [
    ['not JSON', '{oops'],
    ['not an array', '{"id":"a"}'],
    ['null', 'null'],
  ];
  for (const [name, value] of garbage) {
    test(`a stored value that is ${name} reads as empty and is replaced on save`, () => {
      const storage = memoryStorage({ 'pilvo-chat-sessions:local': value });
      assert.deepEqual(readConversations(null, storage), []);
      storeConversation(null, { id: 'a', messages: [say('user', 'halo')] }, storage);
      assert.deepEqual(readConversations(null, storage).map((row) => row.id), ['a']);
    });
  }

  test('rows without a messages array are dropped', () => {
    const storage = memoryStorage({ 'pilvo-chat-sessions:local': JSON.stringify([{ id: 'x' }, null, 5, { id: 'y', messages: [] }]) });
    assert.deepEqual(readConversations(null, storage).map((row) => row.id), ['y']);
  });

  test('storage failures are ignored', () => {
    const storage = memoryStorage({}, { failWrites: true });
    assert.equal(storeConversation(null, { id: 'a', messages: [say('user', 'halo')] }, storage), false);
    const broken = { getItem() { throw new Error('SecurityError'); } };
    assert.deepEqual(readConversations(null, broken), []);
  });
});

describe('voice settings', () => {
  const cases = [
    ['nothing stored', {}, { mode: 'all', engine: 'auto', choice: 'indonesia-warm' }, {}],
    ['the older switch off', { 'pilvo-auto-voice': 'false' }, { mode: 'silent', engine: 'auto', choice: 'indonesia-warm' }, { 'pilvo-auto-voice': 'false' }],
    ['the older switch on', { 'pilvo-auto-voice': 'true' }, { mode: 'all', engine: 'auto', choice: 'indonesia-warm' }, { 'pilvo-auto-voice': 'true' }],
    ['a stored mode wins over the older switch', { 'pilvo-voice-mode': 'silent', 'pilvo-auto-voice': 'true' }, { mode: 'silent', engine: 'auto', choice: 'indonesia-warm' }, { 'pilvo-voice-mode': 'silent', 'pilvo-auto-voice': 'true' }],
    ['an unknown mode', { 'pilvo-voice-mode': 'loud' }, { mode: 'all', engine: 'auto', choice: 'indonesia-warm' }, { 'pilvo-voice-mode': 'all' }],
    ['the retired fast engine', { 'pilvo-voice-engine': 'fast' }, { mode: 'all', engine: 'auto', choice: 'indonesia-warm' }, { 'pilvo-voice-engine': 'auto' }],
    ['the device engine and bright voice', { 'pilvo-voice-engine': 'device', 'pilvo-voice-choice': 'indonesia-bright' }, { mode: 'all', engine: 'device', choice: 'indonesia-bright' }, { 'pilvo-voice-engine': 'device', 'pilvo-voice-choice': 'indonesia-bright' }],
    ['unknown engine and voice', { 'pilvo-voice-engine': 'robot', 'pilvo-voice-choice': 'deep' }, { mode: 'all', engine: 'auto', choice: 'indonesia-warm' }, { 'pilvo-voice-engine': 'robot', 'pilvo-voice-choice': 'deep' }],
  ];
  for (const [name, stored, shown, after] of cases) {
    test(name, () => {
      const storage = memoryStorage(stored);
      assert.deepEqual(readVoiceSettings(storage), shown);
      assert.deepEqual(Object.fromEntries(storage.data), after);
    });
  }

  test('choosing a mode stores it and removes the older key', () => {
    const storage = memoryStorage({ 'pilvo-auto-voice': 'false' });
    storeVoiceMode('silent', storage);
    assert.deepEqual(Object.fromEntries(storage.data), { 'pilvo-voice-mode': 'silent' });
    storeVoiceEngine('device', storage);
    storeVoiceChoice('indonesia-bright', storage);
    assert.deepEqual(readVoiceSettings(storage), { mode: 'silent', engine: 'device', choice: 'indonesia-bright' });
  });

  test('a storage that throws falls back to the defaults', () => {
    const broken = { getItem() { throw new Error('SecurityError'); }, setItem() { throw new Error('SecurityError'); }, removeItem() { throw new Error('SecurityError'); } };
    assert.deepEqual(readVoiceSettings(broken), { mode: 'all', engine: 'auto', choice: 'indonesia-warm' });
    assert.doesNotThrow(() => storeVoiceMode('silent', broken));
  });
});
