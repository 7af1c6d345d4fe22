// The Android host, seen from the page: the bridge objects it may inject, the
// events it dispatches into the window and the readiness flags it waits for.
// Every call goes through here: a missing object or member, or one that
// throws, answers a neutral value and never reaches the caller as an error.

// Events the host dispatches on the window.
// detail: { active: boolean, generation: number } — the popup view opened or closed
export const POPUP_EVENT = 'pilvo:popup';
// no detail — the popup view is closing
export const POPUP_CLOSE_EVENT = 'pilvo:popup-close';
// detail: { mime, data (base64), name } or a list of them — shared files or a chosen photo
export const NATIVE_SHARE_EVENT = 'pilvo:native-share';
// detail: { message } — a photo could not be imported
export const PHOTO_IMPORT_ERROR_EVENT = 'pilvo:photo-import-error';
// detail: { message } — the floating companion or the display settings failed
export const DISPLAY_ERROR_EVENT = 'pilvo:display-error';
// detail: { text } — progress of a download started through `download`
export const DOWNLOAD_EVENT = 'pilvo:download';
// no detail — the host's recogniser started
export const NATIVE_VOICE_START_EVENT = 'pilvo:native-voice-start';
// detail: { text, final } — a recognised phrase
export const NATIVE_VOICE_RESULT_EVENT = 'pilvo:native-voice-result';
// detail: { error } — "not-allowed" for a refused microphone, else "audio-capture"
export const NATIVE_VOICE_ERROR_EVENT = 'pilvo:native-voice-error';
// no detail — the host's recogniser ended
export const NATIVE_VOICE_END_EVENT = 'pilvo:native-voice-end';
// detail: { id } — the capture `id` started
export const AUDIO_START_EVENT = 'pilvo:audio-start';
// detail: { id, data } — one utterance, base64 of 16-bit mono PCM at 16000 Hz
export const AUDIO_SEGMENT_EVENT = 'pilvo:audio-segment';
// detail: { id, error, message } — the capture failed
export const AUDIO_ERROR_EVENT = 'pilvo:audio-error';
// detail: { id } — the capture ended
export const AUDIO_END_EVENT = 'pilvo:audio-end';
// detail: { id, state: "start" | "end" | "error" } — progress of `speak`
export const NATIVE_SPEECH_EVENT = 'pilvo:native-speech';

// Files shared before the page was ready wait in this global.
export const PENDING_SHARE_GLOBAL = '__PILVO_NATIVE_SHARE';

// Flags the host (and the desktop companion) read to know what is ready.
export const READY_FLAGS = Object.freeze({
  app: '__PILVO_APP_READY',
  speech: '__PILVO_SPEECH_READY',
  quick: '__PILVO_QUICK_READY',
  attachments: '__PILVO_ATTACHMENTS_READY',
});

export function markReady(flag, win = globalThis) {
  if (Object.values(READY_FLAGS).includes(flag) && win) win[flag] = true;
}

// How a member's answer is read, and what a silent or failing host answers instead.
const ANSWER = Object.freeze({
  none: { neutral: undefined, read: (value) => value },
  flag: { neutral: false, read: (value) => value === true },
  // The host's text, "" when it answered nothing; null only when the call failed.
  text: { neutral: null, read: (value) => (typeof value === 'string' ? value : '') },
  // true once the host took the call, false when it lacks the member or threw.
  taken: { neutral: false, read: () => true },
});

const HOST_OBJECTS = Object.freeze({
  display: {
    name: 'PilvoNativeDisplay',
    members: {
      companionAvailable: ANSWER.flag,
      floatingStatus: ANSWER.text,
      floating: ANSWER.taken,
      floatingOptions: ANSWER.none,
      floatingDelay: ANSWER.none,
      backgroundSettings: ANSWER.none,
      notificationSettings: ANSWER.none,
      chargingSettings: ANSWER.none,
      theme: ANSWER.none,
      setPopupTheme: ANSWER.none,
      closePopup: ANSWER.none,
      popupReady: ANSWER.none,
      popupHeight: ANSWER.none,
      openMain: ANSWER.none,
      choosePhoto: ANSWER.none,
      download: ANSWER.none,
      pinUnlocked: ANSWER.none,
      pinSessionActive: ANSWER.flag,
      pinSessionClear: ANSWER.none,
      fullscreen: ANSWER.none,
      standby: ANSWER.none,
    },
  },
  voice: { name: 'PilvoNativeVoice', members: { start: ANSWER.none, stop: ANSWER.none, abort: ANSWER.none } },
  audio: { name: 'PilvoNativeAudio', members: { start: ANSWER.none, stop: ANSWER.none, abort: ANSWER.none } },
  speech: { name: 'PilvoNativeSpeech', members: { speak: ANSWER.none, stop: ANSWER.none } },
});

function hostObject(win, name) {
  try {
    const object = win?.[name];
    return object && (typeof object === 'object' || typeof object === 'function') ? object : null;
  } catch {
    return null;
  }
}

function guardedMember(win, objectName, member, { neutral, read }) {
  return (...args) => {
    try {
      const object = hostObject(win, objectName);
      const fn = object?.[member];
      return typeof fn === 'function' ? read(fn.apply(object, args)) : neutral;
    } catch {
      // A host bug must not break the page; the caller decides what to tell the user.
      return neutral;
    }
  };
}

// Whether the host injected its bridge object `key` (display, voice, audio,
// speech) and, when `member` is given, offers that documented member.
export function hostOffers(key, member, win = globalThis) {
  const shape = HOST_OBJECTS[key];
  const object = shape ? hostObject(win, shape.name) : null;
  if (!object) return false;
  if (member === undefined) return true;
  try {
    return Object.hasOwn(shape.members, member) && typeof object[member] === 'function';
  } catch {
    return false;
  }
}

// The host's bridge objects with every documented member made safe to call:
// `host.display.fullscreen(true)`; `host.has('display', 'fullscreen')` tells
// whether the host offers a member at all (so a caller can fall back to the web).
export function mobileHost(win = globalThis) {
  const host = {};
  for (const [key, { name, members }] of Object.entries(HOST_OBJECTS)) {
    host[key] = Object.freeze(Object.fromEntries(Object.entries(members)
      .map(([member, answer]) => [member, guardedMember(win, name, member, answer)])));
  }
  host.has = (key, member) => hostOffers(key, member, win);
  return Object.freeze(host);
}

function shareFile(entry) {
  if (!entry || typeof entry !== 'object') return null;
  const { mime, data, name } = entry;
  if (typeof data !== 'string' || !data) return null;
  return {
    mime: typeof mime === 'string' ? mime : '',
    data,
    name: typeof name === 'string' ? name : '',
  };
}

// A share from the host (one file or a list) as a list of well-formed files;
// anything without base64 data is left out.
export function nativeShareFiles(detail) {
  const entries = Array.isArray(detail) ? detail : [detail];
  return entries.map(shareFile).filter(Boolean);
}

// Takes (once) the files the host left before the page was ready.
export function takePendingShare(win = globalThis) {
  let pending;
  try {
    pending = win?.[PENDING_SHARE_GLOBAL];
    if (pending === undefined || pending === null) return [];
    win[PENDING_SHARE_GLOBAL] = null;
  } catch {
    return [];
  }
  return nativeShareFiles(pending);
}
