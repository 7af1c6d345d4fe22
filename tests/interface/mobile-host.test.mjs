import { test } from 'node:test';
import assert from 'node:assert/strict';

import { markReady, mobileHost, nativeShareFiles, READY_FLAGS, takePendingShare } from '../../interface/mobile-host.js';

const boom = () => { throw new Error('host bug'); };

test('a browser without the host: every member answers its neutral value', () => {
  const host = mobileHost({});
  assert.equal(host.display.companionAvailable(), false);
  assert.equal(host.display.floatingStatus(), null);
  assert.equal(host.display.floating(true), false, 'nobody took the call');
  assert.equal(host.display.pinSessionActive('user-1'), false);
  assert.equal(host.display.fullscreen(true), undefined);
  assert.equal(host.voice.start('id-ID'), undefined);
  assert.equal(host.audio.abort(), undefined);
  assert.equal(host.speech.speak('Halo', 'u1'), undefined);
  assert.equal(host.has('display'), false);
  assert.equal(host.has('display', 'fullscreen'), false);
});

test('present members are called on their object with the caller’s arguments; answers are read safely', () => {
  const calls = [];
  const display = {
    active: 'yes',
    fullscreen(on) { calls.push(['fullscreen', on, this.active]); },
    companionAvailable: () => true,
    floatingStatus: () => '{"active":true}',
    pinSessionActive: () => 'true',
    floating: (on) => { calls.push(['floating', on]); },
  };
  const speech = { speak: (text, id) => calls.push(['speak', text, id]) };
  const host = mobileHost({ PilvoNativeDisplay: display, PilvoNativeSpeech: speech });
  host.display.fullscreen(true);
  host.speech.speak('Halo', 'u1');
  assert.equal(host.display.floating(false), true, 'the host took the call, whatever it answered');
  assert.deepEqual(calls, [['fullscreen', true, 'yes'], ['speak', 'Halo', 'u1'], ['floating', false]]);
  assert.equal(host.display.companionAvailable(), true);
  assert.equal(host.display.floatingStatus(), '{"active":true}');
  // Only a real boolean true counts.
  assert.equal(host.display.pinSessionActive('user-1'), false);
  assert.equal(host.has('display', 'fullscreen'), true);
  assert.equal(host.has('display', 'floatingDelay'), false);
  assert.equal(host.has('display', 'active'), false, 'not a bridge member');
  assert.equal(host.has('speech', 'speak'), true);
  assert.equal(host.has('voice'), false);
});

test('a member that throws, or an object that is not callable, never reaches the caller', () => {
  const cases = [
    ['throwing members', { PilvoNativeDisplay: { fullscreen: boom, companionAvailable: boom, floatingStatus: boom, floating: boom } }, true],
    ['members that are not functions', { PilvoNativeDisplay: { fullscreen: 1, companionAvailable: true, floatingStatus: 'x' } }, false],
    ['a bridge that is a text', { PilvoNativeDisplay: 'bridge' }, false],
    ['a getter that throws', Object.defineProperty({}, 'PilvoNativeDisplay', { get: boom }), false],
    ['a member getter that throws', { PilvoNativeDisplay: Object.defineProperty({}, 'fullscreen', { get: boom }) }, false],
  ];
  for (const [name, win, offered] of cases) {
    const host = mobileHost(win);
    assert.doesNotThrow(() => host.display.fullscreen(true), name);
    assert.equal(host.display.companionAvailable(), false, name);
    assert.equal(host.display.floatingStatus(), null, name);
    assert.equal(host.display.floating(true), false, name);
    assert.equal(host.has('display', 'fullscreen'), offered, name);
  }
});

test('a floating status the host leaves empty reads as an empty text, unlike a failed call', () => {
  for (const answer of [null, undefined, 42, '']) {
    assert.equal(mobileHost({ PilvoNativeDisplay: { floatingStatus: () => answer } }).display.floatingStatus(), '', String(answer));
  }
});

test('shared files: one or a list, only entries with base64 data, fields as texts', () => {
  const photo = { mime: 'image/jpeg', data: 'AAEC', name: 'struk.jpg' };
  assert.deepEqual(nativeShareFiles(photo), [photo]);
  assert.deepEqual(nativeShareFiles([photo, { data: 'QUJD' }, { mime: 'text/plain' }, null, 'AAEC', { data: 12 }]), [
    photo,
    { mime: '', data: 'QUJD', name: '' },
  ]);
  assert.deepEqual(nativeShareFiles(undefined), []);
});

test('files left before the page was ready are taken once', () => {
  const win = { __PILVO_NATIVE_SHARE: [{ mime: 'application/pdf', data: 'JVBE', name: 'tagihan.pdf' }] };
  assert.deepEqual(takePendingShare(win), [{ mime: 'application/pdf', data: 'JVBE', name: 'tagihan.pdf' }]);
  assert.deepEqual(takePendingShare(win), []);
  assert.deepEqual(takePendingShare({}), []);
  assert.deepEqual(takePendingShare(Object.defineProperty({}, '__PILVO_NATIVE_SHARE', { get: boom })), []);
});

test('readiness flags: only the known ones are set', () => {
  const win = {};
  markReady(READY_FLAGS.app, win);
  markReady(READY_FLAGS.speech, win);
  markReady('__PILVO_SOMETHING', win);
  assert.deepEqual(win, { __PILVO_APP_READY: true, __PILVO_SPEECH_READY: true });
});
