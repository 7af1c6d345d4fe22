// Rule-based grammar that turns one Indonesian sentence into a draft.
//
// Everything works on wall-clock dates (see time-zone.js): `now` carries the
// chosen zone's time in its local fields, and every time field of a draft is
// the ISO text of such a date, converted to an instant by the draft flow.
// Every pattern here must stay linear: the command line holds up to 4000
// characters and is parsed on every submit.
import { CLOCK_PATTERN, MONTHS_ID, applyDaypart, parseAlarm, trimEdges } from './alarm-model.js';
import { formatIdr } from './formats.js';
import { textOf } from './plain-text.js';
import { REMIND_BEFORE_MS, SCHEDULE_KIND } from './schedule-item.js';
import { addDays, daysInMonth, monthEnd, monthKey, wallDate } from './summary.js';
import { wallNow } from './time-zone.js';

export { MONTHS_ID, formatIdr };

export const EXPENSE_WORDS = Object.freeze(['belanja', 'beli', 'bayar', 'keluar', 'pengeluaran', 'makan', 'minum', 'ongkir']);
export const INCOME_WORDS = Object.freeze(['gaji', 'pemasukan', 'pendapatan', 'terima', 'dapat bonus', 'dibayar']);
export const REMINDER_WORDS = Object.freeze(['ingatkan', 'jadwal', 'agenda', 'reminder', 'jangan lupa']);

const ISSUE_EMPTY = 'Perintah masih kosong.';
const ISSUE_NOTE = 'Pilvo belum menemukan tanggal atau nominal. Catatan umum belum disimpan pada versi ini.';
const ISSUE_NO_CLOCK = 'Jam tidak disebutkan; sementara diatur pukul 09.00.';
const MEETING_QUESTION = 'Meeting-nya tentang apa? Sebutkan topik, orang, atau timnya supaya jadwalnya jelas.';

const MONTH_WORDS = MONTHS_ID.join('|');
const CLOCK = new RegExp(CLOCK_PATTERN);
const CLOCK_ALL = new RegExp(CLOCK_PATTERN, 'g');
// Only a month name belongs to a date phrase: "tanggal 5 sebesar 1500 ribu"
// must keep its amount.
const DATE_PHRASE = new RegExp(String.raw`(?:\bsetiap\s+)?\btanggal\s+\d{1,2}(?!\d)(?:\s+(?:${MONTH_WORDS})\b)?(?:\s+\d{4}(?!\d))?`, 'g');
const EVENT_DATE = /\btanggal\s+(\d{1,2})(?!\d)(?:\s+([a-z]+))?(?:\s+(\d{4})(?!\d))?/;
const MONTHLY = /\bsetiap\s+tanggal\s+(\d{1,2})(?!\d)/;
const THOUSANDS_DOT = /\.(?=\d{3}(?:\D|$))/g;
// A number standing alone, an optional unit, then the end of the word. Sentence
// punctuation and the price mark ",-" may close it: "25 ribu." is 25000.
const AMOUNT = /(?:^|\s)(\d+(?:[.,]\d+)?)\s*(ribu|rb|juta|jt)?(?:,-)?[.,!?]*(?=\s|$)/;
const UNIT_MULTIPLIER = { ribu: 1000n, rb: 1000n, juta: 1000000n, jt: 1000000n };
const MAX_AMOUNT = BigInt(Number.MAX_SAFE_INTEGER);

const TITLE_REMOVALS = [
  /\b(?:saya|aku)\s+(?:akan|mau|ingin)\b/g,
  /\b(?:besok|lusa|hari ini)\b/g,
  /\bsetiap\s+tanggal\s+\d{1,2}\b/g,
  /\b(?:ingatkan saya|ingatkan|jadwalkan|jadwal|reminder|jangan lupa)\b/g,
  new RegExp(String.raw`${CLOCK_PATTERN}\b`, 'g'),
];
const FINANCE_REMOVALS = [
  /\b(?:hari ini|kemarin)\b/g,
  /\brp\s*\d[\d.]*(?:[.,]\d+)?\b(?:,-)?/g,
  /\b\d+(?:[.,]\d+)?\s*(?:ribu|rb|juta|jt)?\b(?:,-)?/g,
];
const GOAL_START = /^(?:target\b|rencana bulan)/;
const GOAL_MONEY = /menabung|tabungan|rupiah|\brp\b|ribu|juta/;
const GOAL_UNIT = /(?<!\d)\d+(?:[.,]\d+)?\s*(kali|buku|jam|km|tugas|hari)\b/;
const GOAL_AMOUNTS = /(?:rp\s*)?(?<!\d)\d[\d.,]*\s*(?:ribu|rb|juta|jt|kali|buku|jam|km|tugas|hari|rupiah)?\b/g;
const MEETING_TITLE = /^(?:meeting|rapat)(?:\s+(?:pagi|siang|sore|malam))?$/i;
const SENTENCE_MARKS = ' ,.!?;:';

const EXPENSE_CATEGORIES = [
  [/supermarket|belanja|beli/, 'Belanja'],
  [/makan|minum|restoran|kopi/, 'Makanan & minuman'],
  [/bensin|ojek|grab|gojek|transport/, 'Transportasi'],
  [/listrik|air|internet|tagihan/, 'Tagihan'],
];

// After words are cut out, close the gaps and drop punctuation left dangling
// at either end ("beli kopi 25 ribu." leaves "beli kopi .").
function tidy(text) {
  return trimEdges(text.replace(/\s+/g, ' ').replace(/ (?=[,.!?;:])/g, ''), SENTENCE_MARKS);
}

function removeAll(text, patterns) {
  return patterns.reduce((result, pattern) => result.replace(pattern, ' '), text);
}

export function normalizeText(value) {
  // Collapsing first lets "nge  gym" over a line break still read as one word.
  return textOf(value).toLocaleLowerCase('id-ID').replace(/\s+/g, ' ').trim().replaceAll('nge gym', 'nge-gym');
}

// Exact decimal arithmetic: "1,0005 ribu" is 1000.5 and rounds half up to 1001,
// which floating point would get wrong.
function scaleAmount(number, unit) {
  const [whole, fraction = ''] = number.replace(',', '.').split('.');
  const scaled = BigInt(whole + fraction) * (UNIT_MULTIPLIER[unit] || 1n);
  const divisor = 10n ** BigInt(fraction.length);
  let amount = scaled / divisor;
  if ((scaled % divisor) * 2n >= divisor) amount += 1n;
  return amount > 0n && amount <= MAX_AMOUNT ? Number(amount) : null;
}

export function parseAmount(text) {
  let rest = normalizeText(text);
  // Clock times and dates are numbers too, but never money.
  rest = rest.replace(CLOCK_ALL, ' ').replace(DATE_PHRASE, ' ');
  rest = rest.replace(/\brp\s*/g, '').replace(THOUSANDS_DOT, '');
  const match = AMOUNT.exec(rest);
  return match ? scaleAmount(match[1], match[2]) : null;
}

export function parseClock(text) {
  const match = CLOCK.exec(normalizeText(text));
  if (!match) return null;
  const hour = Number(match[1]);
  const minute = match[2] === undefined ? 0 : Number(match[2]);
  if (hour > 23 || minute > 59) return null;
  const placed = applyDaypart(hour, match[3]);
  return { hour: placed.hour, minute, dayOffset: placed.dayOffset };
}

// The event's day and time before a "jam 12 malam" moves it past midnight;
// monthly schedules need the day as said to find their occurrence.
function eventStart(text, now, clock) {
  let date = new Date(now.getTime());
  if (text.includes('besok')) date = addDays(date, 1);
  else if (text.includes('lusa')) date = addDays(date, 2);
  const explicit = text.includes('setiap tanggal') ? null : EVENT_DATE.exec(text);
  if (explicit) {
    const day = Number(explicit[1]);
    // A word after the day that is not a month ("tanggal 20 jam 9") means the
    // current month, as if no word followed.
    const named = explicit[2] ? MONTHS_ID.indexOf(explicit[2]) : -1;
    const month = named >= 0 ? named : date.getMonth();
    const year = explicit[3] ? Number(explicit[3]) : date.getFullYear();
    // Setting all three at once lets day 31 roll over into the next month.
    if (day >= 1 && day <= 31) date.setFullYear(year, month, day);
  }
  date.setHours(clock ? clock.hour : 9, clock ? clock.minute : 0, 0, 0);
  return date;
}

export function parseEventDate(text, now = wallNow()) {
  const normalized = normalizeText(text);
  const clock = parseClock(normalized);
  const start = eventStart(normalized, wallDate(now), clock);
  return clock?.dayOffset ? addDays(start, clock.dayOffset) : start;
}

export function setMonthlyOccurrence(target, day, after) {
  const base = new Date(target.getTime());
  const limit = after instanceof Date ? after.getTime() : Number(after);
  const place = (year, monthIndex) => {
    const date = new Date(base.getTime());
    date.setFullYear(year, monthIndex, Math.min(day, daysInMonth(year, monthIndex)));
    return date;
  };
  const current = place(base.getFullYear(), base.getMonth());
  if (current.getTime() > limit) return current;
  return place(base.getFullYear(), base.getMonth() + 1);
}

export function cleanReminderTitle(text) {
  const title = tidy(removeAll(normalizeText(text), TITLE_REMOVALS));
  return title.startsWith('untuk ') ? title.slice(6).trim() : title;
}

export function needsReminderClarification(title) {
  return MEETING_TITLE.test(textOf(title).trim());
}

export function cleanFinanceDescription(text) {
  return tidy(removeAll(normalizeText(text), FINANCE_REMOVALS));
}

export function inferCategory(text, type) {
  const normalized = normalizeText(text);
  if (type === 'income') return normalized.includes('gaji') ? 'Gaji' : 'Pemasukan lain';
  const found = EXPENSE_CATEGORIES.find(([pattern]) => pattern.test(normalized));
  return found ? found[1] : 'Lainnya';
}

const includesAny = (text, words) => words.some((word) => text.includes(word));

function goalDraft(text, now, sourceText) {
  const start = new Date(now.getTime());
  start.setDate(1);
  if (text.includes('bulan depan')) start.setMonth(start.getMonth() + 1);
  const month = monthKey(start);
  const money = GOAL_MONEY.test(text);
  let category = 'Pribadi';
  if (money) category = 'Keuangan';
  else if (/olahraga|gym|lari/.test(text)) category = 'Kesehatan';
  else if (/baca|belajar/.test(text)) category = 'Belajar';
  let title = text.replace(/^(?:target|rencana)\s*/, '').replace(/bulan (?:ini|depan)/, ' ');
  title = tidy(title.replace(GOAL_AMOUNTS, ' '));
  return {
    type: 'goal',
    confidence: 0.85,
    sourceText,
    issues: [],
    title: title || 'Target bulanan',
    targetValue: parseAmount(text) ?? 1,
    currentValue: 0,
    unit: money ? 'rupiah' : GOAL_UNIT.exec(text)?.[1] ?? 'tugas',
    month,
    dueDate: monthEnd(month),
    category,
  };
}

function financeDraft(text, now, sourceText, amountIdr) {
  const type = includesAny(text, INCOME_WORDS) ? 'income' : 'expense';
  const occurredAt = text.includes('kemarin') ? addDays(now, -1) : new Date(now.getTime());
  return {
    type,
    confidence: 0.92,
    sourceText,
    issues: [],
    amountIdr,
    description: cleanFinanceDescription(text) || (type === 'income' ? 'Pemasukan' : 'Pengeluaran'),
    category: inferCategory(text, type),
    occurredAt: occurredAt.toISOString(),
    account: 'Tunai',
  };
}

function scheduleDraft(text, now, sourceText, clock) {
  let eventAt = eventStart(text, now, clock);
  const offset = clock?.dayOffset ?? 0;
  let recurrence = null;
  const monthly = MONTHLY.exec(text);
  if (monthly) {
    const day = Math.min(31, Math.max(1, Number(monthly[1])));
    // Past midnight ("jam 12 malam") the occurrence is due one day later, so
    // compare the day as said against a day earlier than now.
    eventAt = setMonthlyOccurrence(eventAt, day, addDays(now, -offset));
    eventAt = addDays(eventAt, offset);
    recurrence = { type: 'monthly', day: offset ? eventAt.getDate() : day };
  } else if (offset) {
    eventAt = addDays(eventAt, offset);
  }

  let title = cleanReminderTitle(text) || 'Pengingat';
  let clarification = '';
  if (needsReminderClarification(title)) {
    title = title.replace(/ (?:pagi|siang|sore|malam)$/, '');
    clarification = MEETING_QUESTION;
  }
  return {
    type: SCHEDULE_KIND,
    confidence: clock ? 0.94 : 0.72,
    sourceText,
    issues: clock ? [] : [ISSUE_NO_CLOCK],
    title,
    eventAt: eventAt.toISOString(),
    remindAt: new Date(eventAt.getTime() - REMIND_BEFORE_MS).toISOString(),
    recurrence,
    clarification,
  };
}

export function parseCommand(input, now = wallNow()) {
  const sourceText = textOf(input);
  const text = normalizeText(sourceText);
  if (!text) return { type: 'unknown', confidence: 0, sourceText, issues: [ISSUE_EMPTY] };
  const at = wallDate(now);

  const alarm = parseAlarm(text, at);
  if (alarm) return { ...alarm, sourceText };

  if (GOAL_START.test(text)) return goalDraft(text, at, sourceText);

  const amount = parseAmount(text);
  const clock = parseClock(text);
  const reminderWord = includesAny(text, REMINDER_WORDS);
  const explicitReminder = reminderWord && (clock !== null || /\b(?:besok|lusa|tanggal|setiap)\b/.test(text));
  if (!explicitReminder && amount !== null && (includesAny(text, INCOME_WORDS) || includesAny(text, EXPENSE_WORDS))) {
    return financeDraft(text, at, sourceText, amount);
  }

  if (reminderWord || clock !== null || text.includes('besok') || text.includes('lusa')) {
    return scheduleDraft(text, at, sourceText, clock);
  }

  return { type: 'note', confidence: 0.65, sourceText, issues: [ISSUE_NOTE], title: text };
}
