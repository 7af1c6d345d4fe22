// "Tambah alarm" and "Ubah alarm" in the shared form dialog: the name, the day and time on
// the chosen zone, once or every day. An edit is merged over the copy stored at the moment
// of saving, so a snooze or lease written meanwhile by another window is replaced whole.
import { createItem, mutateItem, saveItem } from './db.js';
import { DRAFT_TEXT } from './draft-flow.js';
import { localDate, wallParts } from './summary.js';
import { instantOfWallTime, wallNow } from './time-zone.js';
import { escapeHtml, inputField, selectField } from './ui.js';
import { userError } from './user-error.js';

export const ALARM_EDITOR_TEXT = Object.freeze({
  addTitle: 'Tambah alarm',
  editTitle: 'Ubah alarm',
  description: 'Nada dan panggilan suara saat waktunya tiba.',
  name: 'Nama alarm',
  namePlaceholder: 'Misalnya, mulai belajar',
  date: 'Tanggal',
  time: 'Waktu',
  repeat: 'Pengulangan',
  repeats: Object.freeze([['once', 'Sekali'], ['daily', 'Setiap hari']]),
  badDate: 'Pilih tanggal dan waktu yang valid.',
  notAhead: 'Isi nama dan pilih waktu alarm setelah sekarang.',
  gone: 'Alarm sudah dihapus atau akun berubah.',
});
const TEXT = ALARM_EDITOR_TEXT;
const TITLE_LIMIT = 120;
const NEW_ALARM_AHEAD_MS = 5 * 60_000;

// The instant of a date field and a time field on the chosen zone, built from the typed
// numbers so a device zone's own daylight-saving gap cannot move it; null when impossible.
function instantOfFields(date, time) {
  try {
    localDate(date, time);
  } catch {
    return null;
  }
  const [year, month, day] = date.split('-').map(Number);
  const [hour, minute] = time.split(':').map(Number);
  return instantOfWallTime({ year, monthIndex: month - 1, day, hour, minute });
}

// The alarm fields the form describes at `now` (epoch ms): a refusal with the sentence to
// show when the day or time cannot be read, the name is empty or the time is not ahead.
export function alarmFromForm({ title = '', date = '', time = '', repeat = 'once' }, now) {
  const ringAt = instantOfFields(String(date), String(time).slice(0, 5));
  if (!ringAt) throw userError(TEXT.badDate, { validation: true });
  const name = String(title).trim().slice(0, TITLE_LIMIT);
  if (!name || ringAt.getTime() <= now) throw userError(TEXT.notAhead, { validation: true });
  const wall = wallNow(ringAt);
  return {
    type: 'alarm',
    title: name,
    ringAt: ringAt.toISOString(),
    enabled: true,
    status: 'scheduled',
    snoozed: false,
    leaseOwner: null,
    leaseUntil: 0,
    recurrence: repeat === 'daily' ? { type: 'daily', hour: wall.getHours(), minute: wall.getMinutes() } : null,
    issues: [],
    sourceText: name,
  };
}

function formFields(alarm, now) {
  const { date, time } = alarm ? wallParts(alarm.ringAt) : wallParts(now + NEW_ALARM_AHEAD_MS);
  return inputField('title', TEXT.name, {
    attributes: `type="text" required maxlength="${TITLE_LIMIT}" placeholder="${escapeHtml(TEXT.namePlaceholder)}"`
      + ` value="${escapeHtml(alarm?.title ?? '')}"`,
    full: true,
  })
    + inputField('date', TEXT.date, { attributes: `type="date" required value="${escapeHtml(date)}"`, phoneFull: true })
    + inputField('time', TEXT.time, { attributes: `type="time" required data-time-control value="${escapeHtml(time)}"`, phoneFull: true })
    + selectField('repeat', TEXT.repeat, TEXT.repeats, { selected: alarm?.recurrence?.type === 'daily' ? 'daily' : 'once' });
}

// `openForm` is the shared form dialog, `prepare` unlocks the alarm sound inside the press.
// Returns `editAlarm(alarm)`: a new alarm without one.
export function createAlarmEditor({ openForm, refresh, notify, prepare, clock = () => Date.now() }) {
  async function save(editing, data) {
    // The submit press is the gesture that lets the chime play later.
    await prepare();
    const now = clock();
    const fields = alarmFromForm(Object.fromEntries(data), now);
    if (editing) {
      const saved = await mutateItem(editing.id, (stored) => ({
        ...stored,
        ...fields,
        updatedAt: new Date(now).toISOString(),
        version: (Number(stored.version) || 0) + 1,
      }));
      if (!saved) throw userError(TEXT.gone, { validation: true });
    } else {
      await saveItem(createItem(fields));
    }
    await refresh().catch(() => {});
    notify(DRAFT_TEXT.alarmToast);
  }

  return function editAlarm(alarm = null) {
    openForm({
      title: alarm ? TEXT.editTitle : TEXT.addTitle,
      description: TEXT.description,
      fields: formFields(alarm, clock()),
      submit: (data) => save(alarm, data),
    });
  };
}
