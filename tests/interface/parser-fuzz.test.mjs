// Random and hostile sentences: the parser must never throw, must always hand
// back a well-formed draft, and must not stall on long lines. The PRNG is
// seeded (PILVO_FUZZ_SEED overrides it) so any failure replays exactly.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  cleanFinanceDescription,
  cleanReminderTitle,
  inferCategory,
  needsReminderClarification,
  normalizeText,
  parseAmount,
  parseClock,
  parseCommand,
  parseEventDate,
} from '../../interface/parser.js';
import { parseAlarm } from '../../interface/alarm-model.js';
import { monthEnd } from '../../interface/summary.js';

const SEED = Number(process.env.PILVO_FUZZ_SEED ?? 0x5eed2026) >>> 0;
const NOW = new Date(2026, 11, 14, 17, 30);
const YESTERDAY = new Date(2026, 11, 13, 17, 30);
const MAX_LENGTH = 4000;

function mulberry32(seed) {
  let state = seed;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function generator(salt) {
  const random = mulberry32((SEED ^ salt) >>> 0);
  const int = (max) => Math.floor(random() * max);
  const pick = (list) => list[int(list.length)];
  return { random, int, pick };
}

const WORDS = [
  'alarm', 'bangunkan', 'jam', 'pukul', 'maaf', 'eh', 'ralat', 'maksudnya', 'besok', 'lusa', 'hari ini', 'kemarin',
  'setiap', 'setiap hari', 'tiap hari', 'setiap tanggal', 'tanggal', 'target', 'rencana', 'rencana bulan', 'bulan depan',
  'bulan ini', 'ingatkan', 'ingatkan saya', 'jadwal', 'agenda', 'reminder', 'jangan lupa', 'rp', 'Rp', 'ribu', 'rb',
  'juta', 'jt', 'detik', 'menit', 'lagi', 'dari sekarang', 'beli', 'bayar', 'makan', 'gaji', 'terima', 'dibayar',
  'pagi', 'siang', 'sore', 'malam', 'rapat', 'meeting', 'untuk', 'saya akan', 'aku mau', 'nge gym', 'buku', 'km',
  'kali', 'tugas', 'menabung', 'rupiah', 'januari', 'februari', 'mei', 'november', 'desember', 'kopi', 'listrik',
];
const SEPARATORS = [' ', ' ', ' ', '  ', '.', ',', '!', '?', ',-', '-', ':', '\n', '\t', '\u00a0', '', '. ', ', '];
const HOSTILE_UNITS = [
  '1', '9', '1.', '1,', '1.1', '1,1', '.000', '000', '1.000', ',-', 'maaf ', 'maaf', 'maaf maaf ', 'eh ', 'jam ', 'jam 1',
  'jam1.', 'pukul 1:', 'rp', 'rp1', 'rp.', 'rp 1.', '1 jam ', '1 jam 1 menit ', '1 menit lagi ', 'tanggal 1 ',
  'tanggal 12 mei ', 'setiap ', 'setiap tanggal 3 ', '1 ribu ', '1rb', ' ', ', ', '. ', '!', '?', 'a1', '1a', 'nge gym ',
  '2026-12-20 ', '2026-', 'alarm ', 'alarm 1.1', 'besok ', 'lusa ', 'target ', 'untuk ', 'saya akan ', '\n', '\u00a0',
  'é', '😀', '\u0301', 'İ', '\ud800', '(', '((', 'a', 'ab ', '1 1 ', '1. 1 ', '1,- ', 'juta.', 'ribu,',
];
const LEADS = ['', 'alarm ', 'bangunkan ', 'target ', 'rencana bulan ', 'ingatkan ', 'jadwal ', 'beli ', 'gaji ', 'besok '];
const TAILS = ['', 'x', '.', ' maaf 6', ' eh maaf jam 7 malam!', ' alarm', ' 25 ribu.', ' jam 7', ' lagi', ' 2026-12-31'];
const REALISTIC = [
  'beli kopi 25 ribu', 'makan siang 35rb kemarin', 'gaji 5 juta', 'terima transfer 1,5 juta', 'bayar listrik Rp250.000.',
  'ingatkan bayar listrik besok jam 7 malam 250 ribu', 'rapat besok jam 10', 'meeting pagi besok jam 9',
  'ingatkan saya besok minum obat', 'jadwal gym setiap tanggal 5 jam 7 pagi', 'jadwal bayar kos setiap tanggal 31 jam 8',
  'target baca 5 buku', 'target menabung 2 juta bulan depan', 'rencana bulan depan lari 50 km', 'jam 12 malam tidur',
  'alarm besok jam 5 eh maaf jam 6', 'bangunkan saya 1 jam 30 menit lagi', 'alarm setiap hari jam 6 pagi',
  'alarm tanggal 20 desember 2026 jam 7', 'halo', 'kopi 25 ribu',
];
const UNICODE_RANGES = [
  [0x20, 0x7e], [0x20, 0x7e], [0x30, 0x39], [0xa0, 0xff], [0x100, 0x17f], [0x300, 0x36f], [0x600, 0x6ff],
  [0x2000, 0x206f], [0x3000, 0x303f], [0x4e00, 0x4eff], [0xd800, 0xdfff], [0xfe00, 0xfeff], [0x1f300, 0x1f6ff],
];

function randomUnicode({ int, pick }, length) {
  let text = '';
  while (text.length < length) {
    const [low, high] = pick(UNICODE_RANGES);
    text += String.fromCodePoint(low + int(high - low + 1));
  }
  return text.slice(0, length);
}

function randomNumber({ int, pick }) {
  let text = String(int(10 ** (1 + int(6))));
  if (int(3) === 0) text += pick(['.', ',', ':']) + String(int(1000)).padStart(int(4), '0');
  if (int(8) === 0) text = '9'.repeat(1 + int(30));
  return text;
}

function tokenSoup(rng, count) {
  const parts = [];
  for (let index = 0; index < count; index += 1) {
    parts.push(rng.int(3) === 0 ? randomNumber(rng) : rng.pick(WORDS));
    parts.push(rng.pick(SEPARATORS));
  }
  return parts.join('').slice(0, MAX_LENGTH);
}

function hostile(rng) {
  const unit = rng.pick(HOSTILE_UNITS) + (rng.int(2) ? rng.pick(HOSTILE_UNITS) : '');
  const tail = rng.pick(TAILS);
  const length = rng.int(3) === 0 ? MAX_LENGTH : 1 + rng.int(MAX_LENGTH);
  const body = (rng.pick(LEADS) + unit.repeat(Math.ceil(length / unit.length))).slice(0, Math.max(0, length - tail.length));
  return body + tail;
}

function mutate(rng, text) {
  let result = text;
  for (let step = rng.int(6); step >= 0; step -= 1) {
    const at = rng.int(result.length + 1);
    const action = rng.int(4);
    if (action === 0) result = result.slice(0, at) + rng.pick(HOSTILE_UNITS) + result.slice(at);
    else if (action === 1) result = result.slice(0, at) + result.slice(at + 1 + rng.int(4));
    else if (action === 2) result = result.slice(0, at) + result.slice(at).toUpperCase();
    else result = result.slice(0, at) + rng.pick(SEPARATORS) + rng.pick(WORDS) + result.slice(at);
  }
  return result.slice(0, MAX_LENGTH);
}

const NO_CLOCK = 'Jam tidak disebutkan; sementara diatur pukul 09.00.';
const NOTE = 'Pilvo belum menemukan tanggal atau nominal. Catatan umum belum disimpan pada versi ini.';
const MEETING = 'Meeting-nya tentang apa? Sebutkan topik, orang, atau timnya supaya jadwalnya jelas.';
const EXPENSE_CATEGORIES = ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Lainnya'];
const INCOME_CATEGORIES = ['Gaji', 'Pemasukan lain'];

const isIso = (value) => typeof value === 'string' && !Number.isNaN(Date.parse(value)) && new Date(value).toISOString() === value;
const isTrimmedText = (value) => typeof value === 'string' && value.length > 0 && value === value.trim();

function assertDraft(draft, input) {
  assert.equal(typeof draft, 'object');
  assert.equal(draft.sourceText, typeof input === 'string' ? input : '');
  assert.ok(Array.isArray(draft.issues));
  for (const issue of draft.issues) assert.ok(isTrimmedText(issue));
  const text = normalizeText(input);

  switch (draft.type) {
    case 'unknown':
      assert.equal(text, '');
      assert.equal(draft.confidence, 0);
      assert.deepEqual(draft.issues, ['Perintah masih kosong.']);
      break;
    case 'alarm':
      assert.ok(typeof draft.title === 'string' && draft.title.length >= 1 && draft.title.length <= 120);
      assert.equal(draft.enabled, true);
      assert.equal(draft.status, 'scheduled');
      if (draft.issues.length) {
        assert.equal(draft.issues.length, 1);
        assert.equal(draft.ringAt, null);
        assert.equal(draft.recurrence, null);
        assert.equal(draft.confidence, 0.4);
      } else {
        assert.ok(isIso(draft.ringAt));
        assert.ok(Date.parse(draft.ringAt) > NOW.getTime(), 'an alarm rings after now');
        assert.equal(draft.confidence, 0.96);
        if (draft.recurrence !== null) {
          assert.equal(draft.recurrence.type, 'daily');
          assert.equal(draft.recurrence.hour, new Date(draft.ringAt).getHours());
          assert.equal(draft.recurrence.minute, new Date(draft.ringAt).getMinutes());
        }
      }
      break;
    case 'goal':
      assert.ok(/^(?:target\b|rencana bulan)/.test(text));
      assert.equal(draft.confidence, 0.85);
      assert.deepEqual(draft.issues, []);
      assert.ok(isTrimmedText(draft.title));
      assert.ok(Number.isSafeInteger(draft.targetValue) && draft.targetValue >= 1);
      assert.equal(draft.currentValue, 0);
      assert.ok(['rupiah', 'kali', 'buku', 'jam', 'km', 'tugas', 'hari'].includes(draft.unit));
      assert.ok(['2026-12', '2027-01'].includes(draft.month));
      assert.equal(draft.dueDate, monthEnd(draft.month));
      assert.ok(['Keuangan', 'Kesehatan', 'Belajar', 'Pribadi'].includes(draft.category));
      break;
    case 'income':
    case 'expense':
      assert.equal(draft.confidence, 0.92);
      assert.deepEqual(draft.issues, []);
      assert.ok(Number.isSafeInteger(draft.amountIdr) && draft.amountIdr > 0);
      assert.equal(draft.amountIdr, parseAmount(text));
      assert.ok(isTrimmedText(draft.description));
      assert.ok((draft.type === 'income' ? INCOME_CATEGORIES : EXPENSE_CATEGORIES).includes(draft.category));
      assert.ok([NOW.toISOString(), YESTERDAY.toISOString()].includes(draft.occurredAt));
      assert.equal(draft.account, 'Tunai');
      break;
    case 'reminder':
      assert.ok(isTrimmedText(draft.title));
      assert.ok(isIso(draft.eventAt));
      assert.equal(Date.parse(draft.eventAt) - Date.parse(draft.remindAt), 30 * 60_000);
      if (draft.recurrence !== null) {
        assert.equal(draft.recurrence.type, 'monthly');
        assert.ok(Number.isInteger(draft.recurrence.day) && draft.recurrence.day >= 1 && draft.recurrence.day <= 31);
        assert.ok(Date.parse(draft.eventAt) > NOW.getTime(), 'a monthly occurrence lies ahead');
      }
      assert.ok(['', MEETING].includes(draft.clarification));
      if (draft.confidence === 0.94) assert.deepEqual(draft.issues, []);
      else assert.deepEqual([draft.confidence, draft.issues], [0.72, [NO_CLOCK]]);
      break;
    case 'note':
      assert.equal(draft.confidence, 0.65);
      assert.equal(draft.title, text);
      assert.deepEqual(draft.issues, [NOTE]);
      break;
    default:
      assert.fail(`unexpected draft type ${draft.type}`);
  }
}

function assertHelpers(input) {
  const text = normalizeText(input);
  assert.equal(normalizeText(text), text, 'normalising twice changes nothing');
  const amount = parseAmount(text);
  assert.ok(amount === null || (Number.isSafeInteger(amount) && amount > 0));
  const clock = parseClock(text);
  if (clock) {
    assert.ok(clock.hour >= 0 && clock.hour <= 23 && clock.minute >= 0 && clock.minute <= 59);
    assert.ok(clock.dayOffset === 0 || clock.dayOffset === 1);
  }
  assert.ok(!Number.isNaN(parseEventDate(text, NOW).getTime()));
  assert.equal(typeof cleanReminderTitle(text), 'string');
  assert.equal(typeof cleanFinanceDescription(text), 'string');
  assert.equal(typeof inferCategory(text, 'expense'), 'string');
  assert.equal(typeof needsReminderClarification(text), 'boolean');
  const alarm = parseAlarm(text, NOW);
  assert.ok(alarm === null || alarm.type === 'alarm');
}

function run(name, salt, count, make) {
  test(`${name} (seed ${SEED})`, () => {
    const rng = generator(salt);
    for (let index = 0; index < count; index += 1) {
      const input = make(rng, index);
      try {
        const draft = parseCommand(input, NOW);
        assertDraft(draft, input);
        assertHelpers(input);
        if (index % 16 === 0) assert.deepEqual(parseCommand(input, new Date(NOW)), draft, 'deterministic');
      } catch (error) {
        error.message = `${name} #${index} (seed ${SEED}, length ${input.length}): ${JSON.stringify(input.slice(0, 160))}\n${error.message}`;
        throw error;
      }
    }
  });
}

describe('parser fuzzing', () => {
  run('random unicode', 1, 1500, (rng) => randomUnicode(rng, rng.int(4) === 0 ? rng.int(MAX_LENGTH) : rng.int(80)));
  run('grammar token soup', 2, 2500, (rng) => tokenSoup(rng, rng.int(5) === 0 ? 200 + rng.int(600) : 1 + rng.int(14)));
  run('hostile repetitions', 3, 1500, (rng) => hostile(rng));
  run('mutated sentences', 4, 2500, (rng) => mutate(rng, rng.pick(REALISTIC)));

  test('values that are not text give the empty draft', () => {
    for (const input of [null, undefined, 0, 1, NaN, true, {}, [], ['alarm jam 7'], () => 'alarm', Symbol('alarm'), 10n]) {
      assert.deepEqual(parseCommand(input, NOW), { type: 'unknown', confidence: 0, sourceText: '', issues: ['Perintah masih kosong.'] });
      assertHelpers(input);
    }
  });
});
