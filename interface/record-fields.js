// How a record's fields read to the user outside their own forms (the review
// of changes made on two devices): an Indonesian name for each field and a
// short readable text for its value. Plain text only; callers escape it.
import { DAY_MONTH_YEAR, formatIdr, monthLabel, number } from './formats.js';
import { localDate } from './summary.js';
import { formatTime } from './time-zone.js';

const LABELS = Object.freeze({
  // every item
  type: 'Jenis',
  createdAt: 'Dibuat',
  notified: 'Sudah diingatkan',
  // schedules
  title: 'Judul',
  subtitle: 'Sub kegiatan',
  details: 'Keterangan',
  documents: 'Dokumen atau tautan',
  eventAt: 'Waktu',
  remindAt: 'Waktu pengingat',
  durationMinutes: 'Durasi',
  recurrence: 'Pengulangan',
  clarification: 'Pertanyaan lanjutan',
  icon: 'Ikon',
  completedOccurrences: 'Jadwal yang selesai',
  notifiedOccurrences: 'Pengingat terkirim',
  shoppingHistoryId: 'Riwayat belanja',
  sourceText: 'Kalimat asli',
  confidence: 'Keyakinan',
  issues: 'Yang perlu diperiksa',
  // transactions
  amountIdr: 'Jumlah',
  description: 'Keterangan',
  category: 'Kategori',
  occurredAt: 'Tanggal',
  account: 'Rekening',
  accountId: 'Rekening',
  merchant: 'Toko',
  importSource: 'Sumber impor',
  receiptDate: 'Tanggal struk',
  receiptFingerprint: 'Sidik struk',
  receiptAutomatic: 'Dibaca dari struk',
  attachments: 'Lampiran',
  installmentId: 'Cicilan',
  shoppingPlanId: 'Rencana belanja',
  shoppingItemIds: 'Barang belanja',
  // goals
  targetValue: 'Target',
  currentValue: 'Capaian',
  unit: 'Satuan',
  month: 'Bulan',
  dueDate: 'Tenggat',
  period: 'Periode',
  steps: 'Langkah',
  // alarms
  ringAt: 'Waktu alarm',
  enabled: 'Aktif',
  status: 'Status',
  snoozed: 'Ditunda',
  leaseOwner: 'Perangkat yang membunyikan',
  leaseUntil: 'Dipegang sampai',
  lastOutcome: 'Hasil terakhir',
  lastHandledAt: 'Terakhir ditangani',
  // to-dos
  day: 'Tanggal',
  done: 'Selesai',
  completedAt: 'Waktu selesai',
  // cycle
  startDate: 'Mulai haid',
  cycleLength: 'Panjang siklus',
  periodLength: 'Lama haid',
  source: 'Sumber',
  // shopping
  quantity: 'Banyaknya',
  notes: 'Catatan',
  note: 'Catatan',
  estimatedPriceIdr: 'Perkiraan harga',
  actualPriceIdr: 'Harga sebenarnya',
  priceIdr: 'Harga',
  checked: 'Dicentang',
  expenseRecorded: 'Tercatat sebagai pengeluaran',
  seriesId: 'Rangkaian belanja',
  date: 'Tanggal',
  time: 'Jam',
  budget: 'Anggaran',
  repeatDay: 'Hari berulang',
  reminderId: 'Jadwal pengingat',
  receiptFingerprints: 'Struk tercatat',
  expenseId: 'Pengeluaran',
  plan: 'Rencana',
  items: 'Barang',
  nextPlanId: 'Rencana berikutnya',
  recovered: 'Dipulihkan',
  // attachments, accounts, installments, finance choices
  name: 'Nama',
  accountKind: 'Jenis rekening',
  number: 'Nomor rekening',
  openingBalanceIdr: 'Saldo awal',
  logoPreset: 'Logo',
  logoDataUrl: 'Logo',
  provider: 'Penyedia',
  totalIdr: 'Total cicilan',
  monthlyIdr: 'Cicilan per bulan',
  firstDueDate: 'Jatuh tempo pertama',
  paidIdr: 'Sudah dibayar',
  paymentsCount: 'Cicilan terbayar',
  choiceType: 'Jenis pilihan',
  transactionType: 'Jenis transaksi',
  baseName: 'Nama bawaan',
  aliases: 'Nama lain',
  hidden: 'Disembunyikan',
  names: 'Urutan',
});

// Where one name means something else for one kind of record.
const KIND_LABELS = Object.freeze({
  attachment: { name: 'Nama berkas' },
  account: { name: 'Nama rekening' },
  goal: { category: 'Bidang' },
  shoppingHistory: { amountIdr: 'Total belanja' },
});

const TEXT = {
  otherField: (field) => `Bagian lain (${field})`,
  empty: 'kosong',
  yes: 'Ya',
  no: 'Tidak',
  once: 'Sekali',
  daily: 'Setiap hari',
  monthly: (day) => (day ? `Setiap bulan, tanggal ${day}` : 'Setiap bulan'),
  minutes: (n) => `${n} menit`,
  more: (n) => `dan ${n} lainnya`,
  entries: (n) => `${n} isian`,
  image: 'gambar',
};

const INSTANT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})$/;
const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
const MONTH_KEY = /^\d{4}-\d{2}$/;
const MAX_TEXT = 80;
const MAX_LIST = 3;

const INSTANT_FORMAT = Object.freeze({ ...DAY_MONTH_YEAR, hour: '2-digit', minute: '2-digit' });
// Wall-clock dates carry the day as local fields, so they are formatted in the device's zone.
const DAY_FORMAT = new Intl.DateTimeFormat('id-ID', DAY_MONTH_YEAR);

export function fieldLabel(field, kind) {
  const key = String(field);
  const own = Object.hasOwn(KIND_LABELS, kind) && Object.hasOwn(KIND_LABELS[kind], key) ? KIND_LABELS[kind][key] : null;
  if (own) return own;
  return Object.hasOwn(LABELS, key) ? LABELS[key] : TEXT.otherField(key);
}

function shorten(text) {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > MAX_TEXT ? `${flat.slice(0, MAX_TEXT - 1).trimEnd()}…` : flat;
}

// A date key or month key that names a real day, formatted; null otherwise.
function calendarText(text) {
  try {
    if (DAY_KEY.test(text)) return DAY_FORMAT.format(localDate(text));
    if (MONTH_KEY.test(text)) return monthLabel(text) || null;
  } catch {
    // Not a real day (2026-02-30): shown as the text it is.
  }
  return null;
}

function textValue(text) {
  // A logo kept inline would fill the screen with base64.
  if (text.startsWith('data:image/')) return TEXT.image;
  if (INSTANT.test(text)) return formatTime(text, INSTANT_FORMAT) || shorten(text);
  return calendarText(text) ?? shorten(text);
}

function recurrenceValue(rule) {
  if (rule === null || rule === undefined || rule === false) return TEXT.once;
  if (rule?.type === 'daily') return TEXT.daily;
  if (rule?.type === 'monthly') return TEXT.monthly(Number.isInteger(rule.day) ? rule.day : null);
  return null;
}

function listValue(list, depth) {
  if (!list.length) return TEXT.empty;
  const shown = list.slice(0, MAX_LIST).map((entry) => anyValue(entry, depth + 1)).join(', ');
  return list.length > MAX_LIST ? `${shown} ${TEXT.more(list.length - MAX_LIST)}` : shown;
}

// An object reads as its own name when it has one (an attachment reference, a plan).
function objectValue(object) {
  for (const key of ['title', 'name', 'description']) {
    if (typeof object[key] === 'string' && object[key].trim()) return shorten(object[key]);
  }
  const count = Object.values(object).filter((value) => value !== undefined).length;
  return count ? TEXT.entries(count) : TEXT.empty;
}

function anyValue(value, depth = 0) {
  if (value === null || value === undefined || value === '') return TEXT.empty;
  if (typeof value === 'boolean') return value ? TEXT.yes : TEXT.no;
  if (typeof value === 'number') return Number.isFinite(value) ? number(value) : TEXT.empty;
  if (typeof value === 'string') return textValue(value);
  if (Array.isArray(value)) return depth ? TEXT.entries(value.length) : listValue(value, depth);
  if (typeof value === 'object') return objectValue(value);
  return TEXT.empty;
}

export function fieldValue(field, value) {
  const key = String(field);
  if (key.endsWith('Idr') && (typeof value === 'number' || (typeof value === 'string' && /^\d+$/.test(value)))) {
    return formatIdr(value);
  }
  if (key === 'recurrence') return recurrenceValue(value) ?? anyValue(value);
  if (key === 'durationMinutes' && Number.isInteger(value)) return TEXT.minutes(value);
  return anyValue(value);
}
