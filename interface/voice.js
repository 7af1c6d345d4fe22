// Pilvo's spoken replies. A reply is split into parts; each part is asked of
// the cloud voice (`speech`) one part ahead of playback and played either as a
// PCM stream on the audio clock or as one audio file, while the character's
// mouth follows the level. Otherwise, or when the cloud voice fails, the
// device's own speech says it. Only the assistant creates and drives it.
import { cloudApi } from './cloud.js';
import { deviceVoiceKind, speakOnDevice, waitForIndonesianVoice } from './device-voice.js';
import { mobileHost } from './mobile-host.js';
import { createPcmPlayer, PLAYER_TEXT, voiceLevel } from './pcm-player.js';
import { PCM_TEXT } from './pcm-stream.js';
import { speechParts } from './speech-parts.js';
import { answerError, userError } from './user-error.js';
import { readVoiceSettings } from './voice-settings.js';

export { speechParts };

// A part asked ahead is read into memory while the one before plays; a legal
// stream (18 MB of samples as base64 lines) stays below this.
const MAX_HELD_BYTES = 26_000_000;
const DEVICE_LEVEL_PERIOD_MS = 1000 / 24;

export const VOICE_TEXT = Object.freeze({
  preparing: 'Menyiapkan suara Pilvo…',
  playing: 'Suara Pilvo · ',
  streamProvider: 'Indonesia',
  fileProvider: 'Pilvo',
  slow: 'Layanan suara lambat. Mencoba suara perangkat…',
  notAllowed: 'Pemutaran suara dibatasi perangkat. Mencoba suara Indonesia perangkat.',
  network: 'Koneksi suara terputus. Mencoba suara Indonesia perangkat.',
  failed: 'Suara belum tersedia.',
  emptyFile: 'Suara jawaban belum tersedia. Mencoba suara Indonesia perangkat.',
  mediaError: 'Audio belum bisa diputar. Periksa pengaturan suara.',
  noDeviceVoice: 'Suara perangkat tidak tersedia di browser ini.',
  noIndonesianVoice: 'Suara Bahasa Indonesia belum tersedia di perangkat. Tambahkan suara Bahasa Indonesia di pengaturan perangkat, lalu coba lagi.',
  devicePlaying: 'Suara perangkat · Bahasa Indonesia',
  deviceFailed: 'Suara perangkat belum dapat diputar. Periksa suara Bahasa Indonesia di perangkat.',
});

function failureText(error) {
  if (error?.name === 'TimeoutError') return VOICE_TEXT.slow;
  if (error?.name === 'NotAllowedError') return VOICE_TEXT.notAllowed;
  if (error instanceof TypeError) return VOICE_TEXT.network;
  return error?.message || VOICE_TEXT.failed;
}

// The body of a part asked ahead, read into memory as it arrives, so the
// answer is complete (and its request's time limit met) by the time it plays.
function heldEagerly(body) {
  let held = 0;
  return body.pipeThrough(new TransformStream({
    transform(chunk, controller) {
      held += chunk.byteLength;
      if (held > MAX_HELD_BYTES) throw userError(PCM_TEXT.invalid);
      controller.enqueue(chunk);
    },
  }, undefined, { highWaterMark: Infinity }));
}

export function createVoice({
  robot = null, onFeedback = () => {}, onBusy = () => {}, beforePlay = () => {}, win = window, host = mobileHost(win),
} = {}) {
  const media = new win.Audio();
  media.preload = 'auto';
  let context = null;
  let player = null;
  // Every stop advances the sequence; a step of an older reply then does nothing.
  let sequence = 0;
  let requests = null;
  let busy = false;
  let shouldFallback = false;
  // The part on show: its start, end and failure handlers.
  let part = null;
  let cancelDevice = null;
  let levelTimer = 0;
  let levelFrame = 0;
  let mediaUrl = '';

  const setState = (state) => robot?.setState?.(state);
  const setLevel = (level) => robot?.setLevel?.(level);

  function setBusy(next) {
    if (busy === next) return;
    busy = next;
    onBusy(busy);
  }

  function prepare() {
    try {
      if (!context && typeof win.AudioContext === 'function') context = new win.AudioContext();
      if (context?.state === 'suspended') context.resume().catch(() => {});
    } catch {
      context = null;
    }
    return context;
  }

  function pcmPlayer() {
    player ??= createPcmPlayer(context, {
      onStart: () => part?.start(),
      onLevel: setLevel,
      onEnd: () => part?.end(),
      onError: (error) => part?.fail(error),
      win,
    });
    return player;
  }

  function stopLevels() {
    win.clearInterval(levelTimer);
    win.cancelAnimationFrame?.(levelFrame);
    levelTimer = 0;
    levelFrame = 0;
  }

  function emptyMedia() {
    media.onplaying = null;
    media.onwaiting = null;
    media.onended = null;
    media.onerror = null;
    media.pause();
    if (mediaUrl) {
      media.removeAttribute('src');
      media.load();
      URL.revokeObjectURL(mediaUrl);
      mediaUrl = '';
    }
  }

  function endPlayback() {
    stopLevels();
    part = null;
    setLevel(0);
    setBusy(false);
    if (robot && ['speaking', 'preparing'].includes(robot.state)) setState('idle');
  }

  // Everything stops sounding; nothing of the current reply runs afterwards.
  function silence() {
    sequence += 1;
    player?.stop();
    cancelDevice?.();
    cancelDevice = null;
    host.speech.stop();
    try {
      win.speechSynthesis?.cancel();
    } catch {
      // No synthesis to silence.
    }
    requests?.abort();
    requests = null;
    emptyMedia();
  }

  function stop() {
    shouldFallback = false;
    silence();
    endPlayback();
  }

  function fail(error) {
    const text = failureText(error);
    silence();
    shouldFallback = true;
    onFeedback(text, true);
    endPlayback();
  }

  async function requestPart(text, voice, signal) {
    const response = await cloudApi('speech', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ text, voice, stream: context?.state === 'running' }),
      signal,
    });
    const provider = response.headers.get('x-pilvo-voice-provider') || '';
    if (!response.ok) throw await answerError(response, VOICE_TEXT.failed);
    const type = response.headers.get('content-type') || '';
    if (type.includes('application/x-ndjson') && response.body) return { stream: heldEagerly(response.body), provider };
    const blob = await response.blob();
    if (!blob.size) throw userError(VOICE_TEXT.emptyFile);
    return { blob, provider };
  }

  function playStream(stream, provider, handlers) {
    if (!context) throw userError(PLAYER_TEXT.inactive);
    part = {
      ...handlers,
      start() {
        setState('speaking');
        onFeedback(VOICE_TEXT.playing + (provider || VOICE_TEXT.streamProvider), false);
        handlers.start();
      },
    };
    pcmPlayer().play(stream);
  }

  function playFile(blob, provider, handlers, mine) {
    part = handlers;
    let samples = null;
    let rate = 0;
    if (context) {
      blob.arrayBuffer()
        .then((bytes) => context.decodeAudioData(bytes))
        .then((decoded) => {
          if (mine !== sequence) return;
          samples = decoded.getChannelData(0);
          rate = decoded.sampleRate;
        })
        .catch(() => {});
    }
    const follow = () => {
      if (mine !== sequence) return;
      const level = samples
        ? voiceLevel(samples, media.currentTime * rate)
        : 0.3 + 0.25 * Math.sin(win.performance.now() / 90);
      setLevel(level);
      levelFrame = win.requestAnimationFrame(follow);
    };
    mediaUrl = URL.createObjectURL(blob);
    media.src = mediaUrl;
    media.onplaying = () => {
      setState('speaking');
      onFeedback(VOICE_TEXT.playing + (provider || VOICE_TEXT.fileProvider), false);
      handlers.start();
      win.cancelAnimationFrame?.(levelFrame);
      levelFrame = win.requestAnimationFrame(follow);
    };
    media.onwaiting = () => setState('preparing');
    media.onended = () => {
      stopLevels();
      emptyMedia();
      handlers.end();
    };
    media.onerror = () => handlers.fail(userError(VOICE_TEXT.mediaError));
    media.play().catch((error) => {
      // A newer source replaced this one: not a failure of this part.
      if (mine === sequence && error?.name !== 'AbortError') handlers.fail(error);
    });
  }

  // Plays one answered part; settles when it has been heard to the end.
  function playPart(answer, mine, onFirstSound) {
    return new Promise((resolve, reject) => {
      const handlers = {
        start: onFirstSound,
        end: () => {
          if (mine === sequence) resolve();
        },
        fail: (error) => {
          if (mine === sequence) reject(error);
        },
      };
      try {
        if (answer.stream) playStream(answer.stream, answer.provider, handlers);
        else playFile(answer.blob, answer.provider, handlers, mine);
      } catch (error) {
        reject(error);
      }
    });
  }

  async function speakParts(parts, voice, mine, signal, settle) {
    const ask = (text) => {
      const answer = requestPart(text, voice, signal);
      answer.catch(() => {});
      return answer;
    };
    const heard = () => settle(true);
    try {
      let next = ask(parts[0]);
      for (let index = 0; index < parts.length; index += 1) {
        if (index > 0) setState('preparing');
        const answer = await next;
        if (mine !== sequence) return;
        next = index + 1 < parts.length ? ask(parts[index + 1]) : null;
        await playPart(answer, mine, heard);
        if (mine !== sequence) return;
      }
      requests = null;
      endPlayback();
    } catch (error) {
      // A stop already ended this reply.
      if (mine !== sequence) return;
      fail(error);
    } finally {
      settle(false);
    }
  }

  async function speakDevice(text) {
    stop();
    beforePlay();
    const kind = deviceVoiceKind(win, host);
    if (!kind) {
      onFeedback(VOICE_TEXT.noDeviceVoice, false);
      return false;
    }
    const mine = sequence;
    setBusy(true);
    setState('preparing');
    let chosen = null;
    if (kind === 'web') {
      const wait = waitForIndonesianVoice(win);
      cancelDevice = wait.cancel;
      chosen = await wait.voice;
      if (mine !== sequence) return false;
      cancelDevice = null;
      if (!chosen) {
        onFeedback(VOICE_TEXT.noIndonesianVoice, true);
        endPlayback();
        return false;
      }
    }
    return new Promise((resolve) => {
      const silenceDevice = speakOnDevice(String(text), {
        kind,
        voice: chosen,
        win,
        host,
        onStart() {
          if (mine !== sequence) return;
          setState('speaking');
          levelTimer = win.setInterval(() => setLevel(0.3 + 0.25 * Math.sin(win.performance.now() / 95)), DEVICE_LEVEL_PERIOD_MS);
          onFeedback(VOICE_TEXT.devicePlaying, false);
          resolve(true);
        },
        onEnd() {
          if (mine !== sequence) return;
          cancelDevice = null;
          endPlayback();
        },
        onError() {
          if (mine !== sequence) return;
          cancelDevice = null;
          // Told before playback ends, while a sample's status still goes to the settings.
          onFeedback(VOICE_TEXT.deviceFailed, true);
          endPlayback();
          resolve(false);
        },
      });
      // A stop before the voice started settles the call as not played.
      cancelDevice = () => {
        silenceDevice();
        resolve(false);
      };
    });
  }

  function speak(text) {
    if (readVoiceSettings().engine === 'device') return speakDevice(text);
    stop();
    const mine = sequence;
    const controller = new AbortController();
    requests = controller;
    beforePlay();
    prepare();
    setBusy(true);
    setState('preparing');
    onFeedback(VOICE_TEXT.preparing, false);
    const parts = speechParts(text);
    if (parts.length === 0) parts.push(String(text ?? ''));
    return new Promise((resolve) => {
      let settled = false;
      const settle = (value) => {
        if (settled) return;
        settled = true;
        resolve(value);
      };
      speakParts(parts, readVoiceSettings().choice, mine, controller.signal, settle);
    });
  }

  return {
    speak,
    speakDevice,
    stop,
    prepare,
    get busy() {
      return busy;
    },
    get shouldFallback() {
      return shouldFallback;
    },
  };
}
