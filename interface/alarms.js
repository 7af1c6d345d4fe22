// The alarms tab and the ringing alarm: the one-second poll that claims a due alarm for
// this window (a lease in the item, taken and renewed inside one store transaction), the
// "Pilvo memanggil" dialog, the chime and the spoken call, snooze and stop.
import {
  ALARM_GRACE_MS, ALARM_LEASE_MS, canClaimAlarm, finishAlarm, nextAlarmDay,
} from './alarm-model.js';
import { createAlarmEditor } from './alarm-editor.js';
import { deleteItem, listItemsOfKind, mutateItem } from './db.js';
import { alarmWindow, deadlineMarkup } from './deadline.js';
import { NOTIFICATION_ICON, notificationsGranted } from './notifications.js';
import { formatTime, TIME_ZONE_EVENT } from './time-zone.js';
import { createDialog, emptyState, escapeHtml, hydrateIcons, iconAction, showDetails } from './ui.js';
import { randomUuid } from './uuid.js';

export const ALARM_POLL_MS = 1_000;
const CHIME_REPEAT_MS = 5_000;
const RENEW_BELOW_MS = ALARM_LEASE_MS / 2;

export const ALARM_TEXT = Object.freeze({
  heading: 'Alarm',
  lead: 'Pilvo memanggil saat waktunya tiba.',
  add: 'Tambah alarm',
  soundOff: 'Suara belum aktif',
  soundOn: 'Suara aktif',
  enableSound: 'Aktifkan suara alarm',
  testSound: 'Tes nada alarm',
  noWebAudio: 'Browser ini belum mendukung nada alarm. Gunakan browser utama perangkat.',
  soundHelp: 'Browser hanya mengizinkan bunyi setelah kamu menyentuh halaman. Ketuk tombol ini sekali setiap kali membuka Pilvo.',
  helpTitle: 'Cara kerja alarm',
  help: 'Alarm memerlukan Pilvo tetap terbuka. Perangkat tidur dapat menunda panggilan.',
  empty: 'Belum ada alarm.',
  pollFailed: 'Alarm belum dapat diperiksa. Pastikan penyimpanan browser tersedia.',
  kicker: 'Pilvo memanggil',
  daily: 'Setiap hari',
  once: 'Sekali',
  oneTime: 'Satu kali',
  callWindow: 'Panggilan',
  missedBefore: 'Panggilan sebelumnya terlewat.',
  chiming: 'Nada berulang sampai kamu menghentikan atau menunda alarm.',
  soundLocked: 'Browser belum mengizinkan bunyi. Ketuk Bunyikan lagi.',
  voiceFailedSound: 'Panggilan suara belum tersedia. Nada alarm tetap berbunyi.',
  voiceFailedSilent: 'Suara belum tersedia. Ketuk Bunyikan lagi untuk mengaktifkan nada.',
  call: (title) => `Pilvo memanggil. Sudah waktunya ${title}. Ayo, waktunya sekarang.`,
  playAgain: 'Bunyikan lagi',
  close: 'Hentikan alarm',
  snooze: 'Tunda 5 menit',
  dismiss: 'Hentikan',
  snoozed: 'Alarm ditunda 5 menit.',
  dismissed: 'Alarm dihentikan.',
  saveFailed: 'Bunyi dihentikan, tetapi perubahan belum tersimpan. Coba tekan tombol lagi.',
  switchLabel: (title) => `Alarm ${title}`,
  detailsLabel: (title) => `Rincian alarm ${title}`,
  switchFailed: 'Perubahan alarm belum tersimpan. Coba lagi.',
  edit: 'Ubah',
  remove: 'Hapus alarm',
  removed: 'Alarm dihapus.',
});

const BADGES = [
  [(alarm) => alarm.status === 'ringing', 'Memanggil', 'ringing'],
  [(alarm) => alarm.status === 'missed', 'Terlewat', 'missed'],
  [(alarm) => alarm.status === 'done', 'Selesai', 'done'],
  [(alarm) => alarm.enabled !== true, 'Nonaktif', 'off'],
  [(alarm) => alarm.snoozed === true, 'Ditunda', 'snoozed'],
  [() => true, 'Aktif', 'on'],
];

const DATE_LABEL = Object.freeze({ weekday: 'short', day: 'numeric', month: 'short' });
const isDaily = (alarm) => alarm?.recurrence?.type === 'daily';
const ringTime = (alarm) => Date.parse(alarm.ringAt);
const shownAlarms = (items) => items.filter((item) => item?.kind === 'alarm' && !Number.isNaN(ringTime(item)));

export function alarmDescription(alarm) {
  return `${formatTime(alarm.ringAt, DATE_LABEL)} · ${isDaily(alarm) ? ALARM_TEXT.daily : ALARM_TEXT.once}`;
}

// --- sound -------------------------------------------------------------------------

// Three short sine tones, 880, 660 and 880 Hz, 0.3 s apart.
const TONES = [[0, 880], [0.3, 660], [0.6, 880]];

function createChime(win) {
  const AudioContextClass = win.AudioContext || win.webkitAudioContext;
  let context = null;
  const playing = new Set();
  const listeners = new Set();

  return {
    supported: Boolean(AudioContextClass),
    get running() {
      return context?.state === 'running';
    },
    onChange(listener) {
      listeners.add(listener);
    },
    // Creates and resumes the context; only a user gesture lets a page start sound.
    async unlock() {
      if (!AudioContextClass) return false;
      if (!context) {
        context = new AudioContextClass();
        context.addEventListener('statechange', () => listeners.forEach((listener) => listener()));
      }
      if (context.state === 'suspended') {
        try {
          await context.resume();
        } catch {
          // Still locked: the state says so.
        }
      }
      return context.state === 'running';
    },
    play() {
      if (context?.state !== 'running') return false;
      const start = context.currentTime;
      for (const [offset, frequency] of TONES) {
        const oscillator = context.createOscillator();
        const gain = context.createGain();
        const at = start + offset;
        oscillator.type = 'sine';
        oscillator.frequency.value = frequency;
        gain.gain.setValueAtTime(0, at);
        gain.gain.linearRampToValueAtTime(0.16, at + 0.02);
        gain.gain.exponentialRampToValueAtTime(0.001, at + 0.22);
        oscillator.connect(gain).connect(context.destination);
        oscillator.addEventListener('ended', () => playing.delete(oscillator));
        playing.add(oscillator);
        oscillator.start(at);
        oscillator.stop(at + 0.24);
      }
      return true;
    },
    silence() {
      for (const oscillator of playing) {
        try {
          oscillator.stop();
        } catch {
          // Already stopped.
        }
      }
      playing.clear();
    },
  };
}

// --- markup ------------------------------------------------------------------------

function panelMarkup() {
  return `<header class="panel-header">
      <div class="panel-heading"><h3 class="panel-title">${ALARM_TEXT.heading} <span id="alarmCount" class="count-badge">0</span></h3>
      <p class="panel-lead">${ALARM_TEXT.lead}</p></div>
      <button id="addAlarm" class="primary-button with-icon" type="button"><span data-icon="plus"></span>${ALARM_TEXT.add}</button>
    </header>
    <div class="alarm-ready" data-sound="off">
      <div><strong id="alarmReadyStatus" aria-live="polite">${ALARM_TEXT.soundOff}</strong>
      <small id="alarmSoundHelp">${ALARM_TEXT.soundHelp}</small></div>
      <button id="enableAlarmSound" class="chip-button" type="button" aria-describedby="alarmSoundHelp">${ALARM_TEXT.enableSound}</button>
    </div>
    <details class="alarm-help"><summary>${ALARM_TEXT.helpTitle}</summary><p>${ALARM_TEXT.help}</p></details>
    <div id="alarmList" class="alarm-list"></div>`;
}

function dialogMarkup() {
  return `<div class="alarm-call">
      <header class="dialog-header">
        <div class="dialog-heading">
          <p class="alarm-kicker">${ALARM_TEXT.kicker}</p>
          <h2 id="alarmDialogTitle" class="dialog-title"></h2>
          <p id="alarmDialogDescription" class="dialog-description"></p>
        </div>
        ${iconAction('x', ALARM_TEXT.close, 'id="closeAlarm"')}
      </header>
      <div class="dialog-body alarm-call-body">
        <p id="alarmCallTime" class="alarm-call-time"></p>
        <p id="alarmCallStatus" class="alarm-call-status" aria-live="polite"></p>
        <button id="playAlarm" class="chip-button" type="button">${ALARM_TEXT.playAgain}</button>
        <p id="alarmActionError" class="form-error" role="alert" hidden></p>
      </div>
      <footer class="dialog-footer">
        <button id="snoozeAlarm" class="ghost-button" type="button">${ALARM_TEXT.snooze}</button>
        <button id="dismissAlarm" class="primary-button" type="button">${ALARM_TEXT.dismiss}</button>
      </footer>
    </div>`;
}

function cardMarkup(alarm, now) {
  const [, badge, tone] = BADGES.find(([applies]) => applies(alarm));
  const title = escapeHtml(alarm.title || ALARM_TEXT.heading);
  const window = alarm.enabled === true ? alarmWindow(alarm) : null;
  return `<article class="alarm-card" data-alarm-id="${escapeHtml(alarm.id)}" data-enabled="${alarm.enabled === true}">
      <div class="alarm-card-main">
        <p class="alarm-time">${escapeHtml(formatTime(alarm.ringAt))}</p>
        <div class="alarm-card-text">
          <strong>${title}</strong>
          <small>${escapeHtml(alarmDescription(alarm))}</small>
        </div>
        <span class="alarm-badge" data-tone="${tone}">${badge}</span>
        <button class="switch-button" type="button" role="switch" data-alarm-switch aria-checked="${alarm.enabled === true}" aria-label="${escapeHtml(ALARM_TEXT.switchLabel(alarm.title || ''))}"></button>
        ${iconAction('eye', ALARM_TEXT.detailsLabel(alarm.title || ''), 'data-alarm-details')}
      </div>
      ${window ? deadlineMarkup(window, { title: ALARM_TEXT.callWindow, now }) : ''}
      ${alarm.enabled === true && alarm.lastOutcome === 'missed' ? `<p class="alarm-missed">${ALARM_TEXT.missedBefore}</p>` : ''}
    </article>`;
}

const signatureOf = (alarms) => JSON.stringify(alarms.map((alarm) => [
  alarm.id, alarm.title, alarm.ringAt, alarm.enabled, alarm.status, alarm.recurrence, alarm.snoozed, alarm.lastOutcome,
]));

// --- the module ----------------------------------------------------------------------

// Options: `openForm` (the shared form dialog), `refresh`, `notify` (a toast), `assistant`
// (prepare, announce, stop), `robot` (exit, state), `tabs` (the workspace registry).
// Returns the handle.
export function initializeAlarms({
  openForm, refresh, notify, assistant, robot, tabs, doc = document, win = window, clock = () => Date.now(),
}) {
  const owner = randomUuid();
  const panel = doc.getElementById('panel-alarms');
  panel.classList.add('alarms-panel');
  panel.innerHTML = panelMarkup();
  hydrateIcons(panel);
  const dialog = doc.createElement('dialog');
  dialog.id = 'alarmDialog';
  dialog.className = 'sheet-dialog alarm-dialog';
  dialog.setAttribute('aria-labelledby', 'alarmDialogTitle');
  dialog.setAttribute('aria-describedby', 'alarmDialogDescription');
  dialog.innerHTML = dialogMarkup();
  doc.body.append(dialog);
  const byId = (id) => doc.getElementById(id);
  const view = {
    count: byId('alarmCount'),
    ready: byId('alarmReadyStatus'),
    readyCard: panel.querySelector('.alarm-ready'),
    enable: byId('enableAlarmSound'),
    list: byId('alarmList'),
    title: byId('alarmDialogTitle'),
    description: byId('alarmDialogDescription'),
    time: byId('alarmCallTime'),
    status: byId('alarmCallStatus'),
    error: byId('alarmActionError'),
    buttons: ['playAlarm', 'closeAlarm', 'snoozeAlarm', 'dismissAlarm'].map(byId),
  };
  // The dialog closes only when the alarm is resolved: Escape dismisses it, as its buttons do.
  const control = createDialog(dialog, {
    canClose: () => false,
    closeInner: () => {
      dismiss();
      return true;
    },
  });

  const chime = createChime(win);
  let active = null;
  let polling = false;
  let saving = false;
  let toneTimer = 0;
  let pollTimer = 0;
  let signature = '';
  let pollFailed = false;
  // The alarms last drawn, for the list's buttons.
  let drawnAlarms = [];

  function showReadiness() {
    if (!chime.supported) {
      view.ready.textContent = ALARM_TEXT.noWebAudio;
      view.enable.hidden = true;
      return;
    }
    if (pollFailed) return;
    const running = chime.running;
    view.ready.textContent = running ? ALARM_TEXT.soundOn : ALARM_TEXT.soundOff;
    view.readyCard.dataset.sound = running ? 'on' : 'off';
    view.enable.textContent = running ? ALARM_TEXT.testSound : ALARM_TEXT.enableSound;
  }
  chime.onChange(showReadiness);

  async function prepare() {
    assistant.prepare();
    const running = await chime.unlock();
    showReadiness();
    return running;
  }

  function render(list) {
    const alarms = shownAlarms(Array.isArray(list) ? list : []);
    drawnAlarms = alarms;
    const next = signatureOf(alarms);
    if (next === signature) return;
    signature = next;
    view.count.textContent = String(alarms.filter((alarm) => alarm.enabled === true).length);
    alarms.sort((a, b) => (b.enabled === true) - (a.enabled === true) || ringTime(a) - ringTime(b));
    const now = clock();
    view.list.innerHTML = alarms.length
      ? alarms.map((alarm) => cardMarkup(alarm, now)).join('')
      : emptyState('alarm', ALARM_TEXT.empty, '');
  }

  // --- ringing ---

  function stopSound() {
    clearInterval(toneTimer);
    toneTimer = 0;
    chime.silence();
  }

  function setStatus(text) {
    view.status.textContent = text;
  }

  function call() {
    stopSound();
    const ringing = active;
    setStatus(chime.play() ? ALARM_TEXT.chiming : ALARM_TEXT.soundLocked);
    toneTimer = setInterval(() => {
      if (active === ringing && robot.state !== 'speaking') chime.play();
    }, CHIME_REPEAT_MS);
    assistant.announce(ALARM_TEXT.call(ringing.title || ALARM_TEXT.heading), (message, failed) => {
      if (active !== ringing) return;
      if (!failed) setStatus(message);
      else setStatus(chime.running ? ALARM_TEXT.voiceFailedSound : ALARM_TEXT.voiceFailedSilent);
    });
  }

  function showNotification(alarm) {
    if (!notificationsGranted()) return;
    try {
      const shown = new win.Notification(ALARM_TEXT.kicker, { body: alarm.title || '', tag: `pilvo-alarm-${alarm.id}`, icon: NOTIFICATION_ICON });
      shown.addEventListener('click', () => {
        win.focus();
        shown.close();
      });
    } catch {
      // Some browsers notify only through a service worker; the dialog still calls.
    }
  }

  async function present(alarm) {
    active = alarm;
    await robot.exit?.();
    if (active !== alarm) return;
    view.title.textContent = alarm.title || ALARM_TEXT.heading;
    view.description.textContent = alarmDescription(alarm);
    view.time.textContent = formatTime(alarm.ringAt);
    view.error.hidden = true;
    for (const button of view.buttons) button.disabled = false;
    control.open(byId('dismissAlarm'));
    call();
    showNotification(alarm);
  }

  function forget() {
    stopSound();
    active = null;
    control.close();
  }

  const holds = (stored) => stored?.leaseOwner === owner && stored.enabled === true && stored.status === 'ringing';

  async function keepRinging(alarms, now) {
    const stored = alarms.find((item) => item.id === active.id);
    if (!holds(stored)) {
      assistant.stop();
      forget();
      return;
    }
    if (stored.leaseUntil - now >= RENEW_BELOW_MS) return;
    await mutateItem(active.id, (current) => (holds(current) ? { ...current, leaseUntil: now + ALARM_LEASE_MS } : null));
  }

  async function claimDue(alarms, now) {
    const due = alarms.filter((item) => canClaimAlarm(item, now, owner)).sort((a, b) => ringTime(a) - ringTime(b));
    for (const alarm of due) {
      if (now - ringTime(alarm) > ALARM_GRACE_MS) {
        await mutateItem(alarm.id, (current) => (canClaimAlarm(current, now, owner) ? finishAlarm(current, 'missed', new Date(now)) : null));
        await refresh();
        continue;
      }
      const claimed = await mutateItem(alarm.id, (current) => (canClaimAlarm(current, now, owner)
        ? { ...current, status: 'ringing', leaseOwner: owner, leaseUntil: now + ALARM_LEASE_MS }
        : null));
      if (claimed) {
        await present(claimed);
        await refresh();
        return;
      }
    }
  }

  async function poll() {
    if (polling || saving) return;
    polling = true;
    try {
      // Only the alarms, through the kind index: an idle second costs what the alarms
      // hold. Another window's snooze, stop or new alarm is in the store, read here.
      const alarms = await listItemsOfKind('alarm');
      pollFailed = false;
      showReadiness();
      render(alarms);
      const now = clock();
      if (active) await keepRinging(alarms, now);
      else await claimDue(alarms, now);
    } catch {
      pollFailed = true;
      view.ready.textContent = ALARM_TEXT.pollFailed;
    } finally {
      polling = false;
    }
  }

  async function resolve(action) {
    if (!active || saving) return;
    const ringing = active;
    saving = true;
    stopSound();
    assistant.stop();
    for (const button of view.buttons) button.disabled = true;
    try {
      const now = clock();
      await mutateItem(ringing.id, (current) => (current?.leaseOwner === owner ? finishAlarm(current, action, new Date(now)) : null));
    } catch {
      view.error.textContent = ALARM_TEXT.saveFailed;
      view.error.hidden = false;
      for (const button of view.buttons) button.disabled = false;
      saving = false;
      return;
    }
    saving = false;
    forget();
    await refresh().catch(() => {});
    notify(action === 'snooze' ? ALARM_TEXT.snoozed : ALARM_TEXT.dismissed);
  }

  const dismiss = () => resolve('dismiss');

  // --- the list's controls ---

  async function toggle(id, button) {
    button.disabled = true;
    await prepare();
    const now = clock();
    try {
      await mutateItem(id, (current) => {
        const enabled = current.enabled !== true;
        const passed = Date.parse(current.ringAt) <= now;
        return {
          ...current,
          enabled,
          status: enabled ? 'scheduled' : 'off',
          ringAt: enabled && passed ? nextAlarmDay(current, new Date(now)) : current.ringAt,
          snoozed: false,
          leaseOwner: null,
          leaseUntil: 0,
          updatedAt: new Date(now).toISOString(),
          version: (Number(current.version) || 0) + 1,
        };
      });
      await refresh();
    } catch {
      notify(ALARM_TEXT.switchFailed);
    }
    const again = view.list.querySelector(`[data-alarm-id="${CSS.escape(id)}"] [data-alarm-switch]`);
    if (again) {
      again.disabled = false;
      again.focus();
    }
  }

  function details(alarm) {
    showDetails({
      title: alarm.title || ALARM_TEXT.heading,
      subtitle: `${formatTime(alarm.ringAt)} · ${formatTime(alarm.ringAt, DATE_LABEL)}`,
      content: `<p>${isDaily(alarm) ? ALARM_TEXT.daily : ALARM_TEXT.oneTime}</p>`,
      actions: [{
        label: ALARM_TEXT.edit,
        primary: true,
        run: () => editAlarm(alarm),
      }, {
        label: ALARM_TEXT.remove,
        run: async () => {
          await deleteItem(alarm.id);
          await refresh();
          notify(ALARM_TEXT.removed);
        },
      }],
    });
  }

  view.list.addEventListener('click', (event) => {
    const card = event.target.closest('[data-alarm-id]');
    if (!card) return;
    const alarm = drawnAlarms.find((item) => item.id === card.dataset.alarmId);
    if (!alarm) return;
    const toggleButton = event.target.closest('[data-alarm-switch]');
    if (toggleButton) toggle(alarm.id, toggleButton);
    else if (event.target.closest('[data-alarm-details]')) details(alarm);
  });

  const editAlarm = createAlarmEditor({ openForm, refresh, notify, prepare, clock });
  byId('addAlarm').addEventListener('click', () => editAlarm());
  view.enable.addEventListener('click', async () => {
    if (await prepare()) chime.play();
  });
  byId('playAlarm').addEventListener('click', async () => {
    await prepare();
    if (active) call();
  });
  byId('snoozeAlarm').addEventListener('click', () => resolve('snooze'));
  byId('dismissAlarm').addEventListener('click', dismiss);
  byId('closeAlarm').addEventListener('click', dismiss);

  // --- timers ---

  const stopPolling = () => {
    clearInterval(pollTimer);
    pollTimer = 0;
  };
  const startPolling = () => {
    if (pollTimer || doc.hidden) return;
    pollTimer = setInterval(poll, ALARM_POLL_MS);
    poll();
  };
  // A hidden page stops ringing: its lease runs out and another window may take the alarm.
  const hide = () => {
    stopPolling();
    if (active) {
      stopSound();
      assistant.stop();
    }
  };
  doc.addEventListener('visibilitychange', () => (doc.hidden ? hide() : startPolling()));
  win.addEventListener('pagehide', hide);
  win.addEventListener('pageshow', startPolling);
  win.addEventListener('focus', () => poll());
  doc.addEventListener(TIME_ZONE_EVENT, () => {
    signature = '';
    render(drawnAlarms);
  });

  tabs.register({
    name: 'alarms',
    kinds: ['alarm'],
    render,
  });
  showReadiness();
  startPolling();

  return {
    prepare,
    render,
    poll,
    dismiss,
    get active() {
      return active !== null;
    },
  };
}
