// Alarm rules that need no page: the alarm sentence grammar, the next daily
// occurrence, the lease test and the state an alarm is stored in after it rang.
import { addDays, dateKey, localDate, pad, shiftDayKey, wallDate } from './summary.js';
import { instantOf, instantOfWallTime, wallNow } from './time-zone.js';

// An alarm found due later than this is recorded as missed instead of ringing.
export const ALARM_GRACE_MS = 5 * 60_000;
// How long one window holds a ringing alarm; renewed when less than half is left.
export const ALARM_LEASE_MS = 15_000;
export const ALARM_SNOOZE_MS = 5 * 60_000;

export const MONTHS_ID = Object.freeze([
  'januari', 'februari', 'maret', 'april', 'mei', 'juni',
  'juli', 'agustus', 'september', 'oktober', 'november', 'desember',
]);

// "jam"/"pukul", hour, optional minutes, optional daypart. The leading \b keeps
// "pinjam 50" from reading as a clock, and (?!\d) keeps "jam 123" from being 12.
export const CLOCK_PATTERN = String.raw`\b(?:jam|pukul)\s*(\d{1,2})(?:[.:](\d{2}))?(?!\d)(?:\s*(pagi|siang|sore|malam))?`;

const CLOCK = new RegExp(CLOCK_PATTERN);
const ALARM_CLOCK = /\balarm\s+(\d{1,2})[.:](\d{2})(?!\d)(?:\s*(pagi|siang|sore|malam))?/;
// Compound durations ("1 jam 30 menit lagi") are summed; the parts are fixed
// in number so the pattern stays linear.
const DURATION = /\b(\d+(?:[.,]\d+)?)\s*(detik|menit|jam)(?:\s+(?:dan\s+)?(\d+(?:[.,]\d+)?)\s*(menit|detik))?(?:\s+(?:dan\s+)?(\d+(?:[.,]\d+)?)\s*(detik))?\s+(?:lagi|dari\s+sekarang)\b/;
const EXPLICIT_DATE = /\btanggal\s+(\d{1,2})(?!\d)(?:\s+([a-z]+))?(?:\s+(\d{4})(?!\d))?/;
const ISO_DATE = /\b(\d{4})-(\d{2})-(\d{2})\b/;
const CORRECTION = /(?:^|[\s,])(maaf|ralat|maksudnya)[\s,]+(?:(?:jam|pukul)\s*)?(\d{1,2})(?:[.:](\d{2}))?(?!\d)(?:\s*(pagi|siang|sore|malam))?\s*[.!?]?$/;
const ALARM_WORD = /\b(?:alarm|bangunkan)\b/;

const MONTH_WORDS = MONTHS_ID.join('|');
const TITLE_REMOVALS = [
  /\b(?:setiap hari|tiap hari|hari ini|besok|lusa)\b/g,
  new RegExp(String.raw`\btanggal\s+\d{1,2}(?!\d)(?:\s+(?:${MONTH_WORDS})\b)?(?:\s+\d{4}(?!\d))?`, 'g'),
  /\b(?:tanggal\s+)?\d{4}-\d{2}-\d{2}\b/g,
  /\b(?:tolong|buatkan|buat|pasang|setel|atur|alarm|bangunkan|ingatkan|saya|untuk|pada|juga|eh|maaf)\b/g,
];

const UNIT_MS = { detik: 1_000, menit: 60_000, jam: 3_600_000 };
const MAX_DURATION_MS = 7 * 24 * 3_600_000;
const TITLE_LIMIT = 120;

const ISSUE_DURATION = 'Pilih durasi lebih dari nol sampai tujuh hari.';
const ISSUE_CLOCK = 'Jam alarm belum valid. Contoh: alarm besok jam 7 pagi.';
const ISSUE_DATE = 'Tanggal atau waktu alarm belum valid.';
const ISSUE_PAST = 'Waktu alarm sudah lewat. Pilih waktu setelah sekarang.';
const ISSUE_NO_TIME = 'Sebutkan waktu alarm. Contoh: alarm 5 menit lagi atau alarm besok jam 7 pagi.';

// How Indonesian speakers place an hour said with a daypart. Returns the
// 24-hour hour and whether it falls after the midnight that ends the day:
// "jam 12 malam" is midnight at the end of the day, and "jam 1 malam" is the
// small hours of that same night, never 13:00. "jam 11 siang" is late
// morning, not 23:00; "jam 12 pagi" stays 00:00 of the day itself.
export function applyDaypart(hour, daypart) {
  if (daypart === 'pagi') return { hour: hour === 12 ? 0 : hour, dayOffset: 0 };
  if (daypart === 'siang') return { hour: hour < 7 ? hour + 12 : hour, dayOffset: 0 };
  if (daypart === 'sore') return { hour: hour < 12 ? hour + 12 : hour, dayOffset: 0 };
  if (daypart === 'malam') {
    if (hour === 12 || hour <= 4) return { hour: hour === 12 ? 0 : hour, dayOffset: 1 };
    return { hour: hour < 12 ? hour + 12 : hour, dayOffset: 0 };
  }
  return { hour, dayOffset: 0 };
}

function endsWithWord(text, word) {
  if (!text.endsWith(word)) return false;
  const before = text.length - word.length - 1;
  return before < 0 || text[before] === ' ' || text[before] === ',';
}

// Plain loops instead of /^[…]+|[…]+$/, which goes quadratic on long runs.
export function trimEdges(text, characters) {
  let start = 0;
  let end = text.length;
  while (start < end && characters.includes(text[start])) start += 1;
  while (end > start && characters.includes(text[end - 1])) end -= 1;
  return text.slice(start, end);
}

// "alarm jam 5 eh maaf jam 6" becomes "alarm jam 6": the trailing correction
// replaces the first clock, or is added when the sentence had none.
function applyCorrection(text) {
  const match = CORRECTION.exec(text);
  if (!match) return text;
  const [, , hour, minutes, daypart] = match;
  const phrase = `jam ${hour}${minutes ? `.${minutes}` : ''}${daypart ? ` ${daypart}` : ''}`;
  // The correction may open with "eh" and repeat "maaf"; walk back over them
  // with plain string checks to stay linear.
  let before = trimEdges(text.slice(0, match.index), ' ,');
  while (endsWithWord(before, 'maaf')) before = trimEdges(before.slice(0, -4), ' ,');
  if (endsWithWord(before, 'eh')) before = trimEdges(before.slice(0, -2), ' ,');
  if (CLOCK.test(before)) return before.replace(CLOCK, phrase);
  // "alarm 5.30, maaf 6": the bare time after "alarm" is the clock to replace.
  if (ALARM_CLOCK.test(before)) return before.replace(ALARM_CLOCK, `alarm ${phrase}`);
  return before ? `${before} ${phrase}` : phrase;
}

function readNumber(text) {
  return Number(text.replace(',', '.'));
}

function durationMs(match) {
  let total = readNumber(match[1]) * UNIT_MS[match[2]];
  if (match[3]) total += readNumber(match[3]) * UNIT_MS[match[4]];
  if (match[5]) total += readNumber(match[5]) * UNIT_MS.detik;
  return Math.round(total);
}

function blank(text, match) {
  if (!match) return text;
  return text.slice(0, match.index) + ' '.repeat(match[0].length) + text.slice(match.index + match[0].length);
}

function alarmTitle(text) {
  let title = text;
  for (const pattern of TITLE_REMOVALS) title = title.replace(pattern, ' ');
  title = trimEdges(title.replace(/\s+/g, ' '), ' ,.!?;:');
  if (title.length > TITLE_LIMIT) {
    // Never leave half of a surrogate pair at the cut.
    const cut = /[\uD800-\uDBFF]/.test(title[TITLE_LIMIT - 1]) ? TITLE_LIMIT - 1 : TITLE_LIMIT;
    title = title.slice(0, cut).trimEnd();
  }
  return title || 'Alarm Pilvo';
}

// The wall-clock time a clock phrase names, or an issue.
function clockTime(text, clock, now) {
  const hour = Number(clock[1]);
  const minute = clock[2] === undefined ? 0 : Number(clock[2]);
  const daypart = clock[3];
  if (hour > 23 || minute > 59 || (hour > 12 && daypart)) return { issue: ISSUE_CLOCK };
  const placed = applyDaypart(hour, daypart);

  let day = now;
  const tomorrow = /\bbesok\b/.test(text);
  const afterTomorrow = /\blusa\b/.test(text);
  day = addDays(day, (tomorrow ? 1 : 0) + (afterTomorrow ? 2 : 0));
  let year = day.getFullYear();
  let month = day.getMonth() + 1;
  let dayOfMonth = day.getDate();

  const iso = ISO_DATE.exec(text);
  const explicit = iso ? null : EXPLICIT_DATE.exec(text);
  if (iso) {
    [year, month, dayOfMonth] = [Number(iso[1]), Number(iso[2]), Number(iso[3])];
  } else if (explicit) {
    const monthIndex = explicit[2] ? MONTHS_ID.indexOf(explicit[2]) : -1;
    dayOfMonth = Number(explicit[1]);
    month = (monthIndex >= 0 ? monthIndex : now.getMonth()) + 1;
    year = explicit[3] ? Number(explicit[3]) : now.getFullYear();
  }

  let ringAt;
  try {
    ringAt = localDate(`${pad(year, 4)}-${pad(month)}-${pad(dayOfMonth)}`, `${pad(placed.hour)}:${pad(minute)}`);
  } catch {
    return { issue: ISSUE_DATE };
  }
  ringAt = addDays(ringAt, placed.dayOffset);

  if (ringAt.getTime() <= now.getTime()) {
    if (iso || explicit || tomorrow || afterTomorrow || /\bhari ini\b/.test(text)) return { issue: ISSUE_PAST };
    ringAt = addDays(ringAt, 1);
  }
  return { ringAt };
}

export function parseAlarm(text, now = wallNow()) {
  const at = wallDate(now);
  let source = typeof text === 'string' ? text : '';
  source = source.toLocaleLowerCase('id-ID').replace(/\s+/g, ' ').trim();
  source = applyCorrection(source);
  if (!ALARM_WORD.test(source)) return null;

  const duration = DURATION.exec(source);
  const rest = blank(source, duration);
  const clock = CLOCK.exec(rest) || ALARM_CLOCK.exec(rest);
  const daily = source.includes('setiap hari') || source.includes('tiap hari');

  let ringAt = null;
  let issue = '';
  if (duration && !daily) {
    const ms = durationMs(duration);
    if (ms > 0 && ms <= MAX_DURATION_MS) ringAt = new Date(at.getTime() + ms);
    else issue = ISSUE_DURATION;
  } else if (clock) {
    ({ ringAt = null, issue = '' } = clockTime(source, clock, at));
  } else {
    issue = ISSUE_NO_TIME;
  }
  if (issue) ringAt = null;

  return {
    type: 'alarm',
    title: alarmTitle(blank(rest, clock)),
    ringAt: ringAt ? ringAt.toISOString() : null,
    enabled: true,
    status: 'scheduled',
    recurrence: daily && ringAt ? { type: 'daily', hour: ringAt.getHours(), minute: ringAt.getMinutes() } : null,
    sourceText: source,
    confidence: issue ? 0.4 : 0.96,
    issues: issue ? [issue] : [],
  };
}

const isDaily = (alarm) => alarm?.recurrence?.type === 'daily';

// The wall-clock hour and minute a daily alarm keeps: its rule, else the time of its
// current ringAt on the chosen zone.
function alarmClock(alarm) {
  const { hour, minute } = alarm?.recurrence ?? {};
  if (isDaily(alarm) && Number.isInteger(hour) && Number.isInteger(minute)) return { hour, minute };
  const wall = wallNow(new Date(instantOf(alarm?.ringAt)));
  return { hour: wall.getHours(), minute: wall.getMinutes() };
}

// The next occurrence of the alarm's time of day strictly after `after`, as an ISO
// instant; the day is stepped by date key so month and year ends need no care.
export function nextAlarmDay(alarm, after = new Date()) {
  const from = instantOf(after);
  const clock = alarmClock(alarm);
  const on = (key) => {
    const [year, month, day] = key.split('-').map(Number);
    return instantOfWallTime({ year, monthIndex: month - 1, day, ...clock });
  };
  const today = dateKey(wallNow(new Date(from)));
  let next = on(today);
  if (next.getTime() <= from) next = on(shiftDayKey(today, 1));
  return next.toISOString();
}

// Whether the window `owner` may ring (or go on ringing) the alarm at `now` (epoch ms).
export function canClaimAlarm(alarm, now, owner) {
  if (alarm?.kind !== 'alarm' || alarm.enabled !== true) return false;
  const ringAt = instantOf(alarm.ringAt);
  if (Number.isNaN(ringAt) || ringAt > now) return false;
  const leaseUntil = Number(alarm.leaseUntil) || 0;
  return !alarm.leaseOwner || leaseUntil <= now || alarm.leaseOwner === owner;
}

// The alarm as it is stored after `action` ('snooze', 'dismiss' or 'missed') at `now`.
export function finishAlarm(alarm, action, now = new Date()) {
  const at = instantOf(now);
  const base = {
    ...alarm,
    leaseOwner: null,
    leaseUntil: 0,
    updatedAt: new Date(at).toISOString(),
    version: (Number(alarm.version) || 0) + 1,
  };
  if (action === 'snooze') {
    return { ...base, ringAt: new Date(at + ALARM_SNOOZE_MS).toISOString(), status: 'scheduled', snoozed: true, enabled: true };
  }
  const handled = { ...base, snoozed: false, lastOutcome: action, lastHandledAt: base.updatedAt };
  if (isDaily(alarm)) return { ...handled, enabled: true, status: 'scheduled', ringAt: nextAlarmDay(alarm, new Date(at)) };
  return { ...handled, enabled: false, status: action === 'dismiss' ? 'done' : 'missed' };
}
