// The alarm stop in the command pipeline: a stop word ends a ringing alarm and is
// answered; without a ringing alarm the same words go on to the other steps.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createCommandPipeline } from '../../interface/command-pipeline.js';

test('stop words end a ringing alarm; other words, or no ringing alarm, go on', async () => {
  globalThis.document = { documentElement: { hasAttribute: () => false } };
  try {
    // [text, alarm ringing, stops it]
    const cases = [
      ['hentikan', true, true],
      ['Matikan alarm', true, true],
      ['stop.', true, true],
      ['  stop alarm!  ', true, true],
      ['hentikan', false, false],
      ['stop musiknya', true, false],
      ['alarm stop', true, false],
    ];
    for (const [text, ringing, stops] of cases) {
      const heard = { replies: [], asked: [], dismissed: 0 };
      const assistant = {
        stop() {},
        reply: (reply, command) => heard.replies.push([reply, command]),
        ask: async (question) => heard.asked.push(question),
      };
      const drafts = { takeClarification: () => null, clear() {}, showDraft() {}, activeDraft: null };
      const alarmManager = { active: ringing, dismiss: async () => { heard.dismissed += 1; } };
      const processCommand = createCommandPipeline({
        assistant, drafts, alarmManager: () => alarmManager, attachments: { handleCommand: async () => false },
      });
      await processCommand(text);
      assert.equal(heard.dismissed, stops ? 1 : 0, text);
      if (stops) assert.deepEqual(heard.replies, [['Alarm sudah dihentikan.', text]], text);
      else assert.notDeepEqual(heard.replies.map(([reply]) => reply), ['Alarm sudah dihentikan.'], text);
    }
  } finally {
    delete globalThis.document;
  }
});
