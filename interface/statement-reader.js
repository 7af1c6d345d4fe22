// Bank statements read on the device: the date and amount grammars, delimited
// text, CSV/TSV exports, the text of text-based PDFs and the line grammars for
// PDF and recognised screenshot text. A statement row is
// { date (date key), type ('expense' | 'income'), amountIdr, description }.
//
// The row lists of parseStatementCsv and parseStatementText also carry
// `skipped`: how many rows looked like transactions (they begin with a date)
// but could not be read, so the review can say so instead of guessing.
import { collapseSpaces, firstCharacters } from './plain-text.js';
import { dateKeyOf, isDateKey } from './summary.js';
import { userError } from './user-error.js';

export const STATEMENT_TEXT = Object.freeze({
  noDateHeader: 'Kolom tanggal tidak ditemukan. Gunakan CSV dengan tanggal, keterangan, dan debit/kredit.',
  noColumns: 'Kolom keterangan atau nominal belum dikenali. Ekspor CSV dengan tanggal, keterangan, debit, dan kredit.',
  tooLarge: 'Berkas terlalu besar. Batas 12 MB.',
  wrongType: 'Pilih e-statement CSV, TSV, atau PDF berbasis teks.',
});

export const STATEMENT_FILE_LIMIT = 12 * 1024 * 1024;
const DESCRIPTION_LIMIT = 160;

// The PDF reader and its worker, served from the program's own documents.
const PDF_READER = '/vendor/pdfjs/pdf.min.mjs';
const PDF_WORKER = '/vendor/pdfjs/pdf.worker.min.mjs';

// --- dates -------------------------------------------------------------------

const MONTH_WORDS = new Map([
  ['jan', 1], ['feb', 2], ['mar', 3], ['apr', 4], ['mei', 5], ['may', 5], ['jun', 6], ['jul', 7],
  ['agu', 8], ['aug', 8], ['sep', 9], ['okt', 10], ['oct', 10], ['nov', 11], ['des', 12], ['dec', 12],
]);
const NAMED_DATE = /^(\d{1,2})\s+([a-z]{3,9})\s+(\d{4})$/;
const NUMERIC_DATE = /^(\d{1,2})[/-](\d{1,2})[/-](\d{2,4})$/;
const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

// The date key of a day that exists, else null; `month` counts from 1.
function dayKey(year, month, day) {
  const key = dateKeyOf(year, month - 1, day);
  return isDateKey(key) ? key : null;
}

// Day first always: 08/05/2024 is 8 May. A two-digit year is in the 2000s.
export function parseStatementDate(text) {
  const value = String(text ?? '').trim().toLowerCase();
  const named = NAMED_DATE.exec(value);
  if (named) {
    const month = MONTH_WORDS.get(named[2].slice(0, 3));
    return month ? dayKey(Number(named[3]), month, Number(named[1])) : null;
  }
  const iso = ISO_DATE.exec(value);
  if (iso) return dayKey(Number(iso[1]), Number(iso[2]), Number(iso[3]));
  const numeric = NUMERIC_DATE.exec(value);
  if (!numeric) return null;
  const year = numeric[3].length === 2 ? 2000 + Number(numeric[3]) : Number(numeric[3]);
  return dayKey(year, Number(numeric[2]), Number(numeric[1]));
}

// --- amounts -----------------------------------------------------------------

const AMOUNT_NOISE = /idr|rp|\s|[()]/gi;
const AMOUNT_SHAPE = /^[+-]?[\d.,]+$/;
// Digits grouped by thousands: 1-3 leading digits, then groups of exactly three.
const GROUPED = /^\d{1,3}(?:[.,]\d{3})+$/;

// The integer digits of `text` (no sign), or null when its separators do not
// group thousands: 12,5 or 1.2.3 are typing or reading errors, not amounts.
function integerDigits(text) {
  if (/^\d+$/.test(text)) return text;
  if (!GROUPED.test(text)) return null;
  // One kind of separator between the groups: 1.250,000 mixes two.
  const separators = new Set(text.replace(/\d/g, ''));
  return separators.size === 1 ? text.replace(/[.,]/g, '') : null;
}

// Whole rupiah above zero, sign dropped; null for anything else.
export function parseStatementAmount(value) {
  let amount;
  if (typeof value === 'number') {
    amount = Math.round(Math.abs(value));
  } else {
    const text = String(value ?? '').replace(AMOUNT_NOISE, '');
    if (!AMOUNT_SHAPE.test(text)) return null;
    const unsigned = text.replace(/^[+-]/, '');
    const decimal = Math.max(unsigned.lastIndexOf(','), unsigned.lastIndexOf('.'));
    const fraction = decimal >= 0 && unsigned.length - decimal - 1 === 2 ? unsigned.slice(decimal + 1) : '';
    const whole = integerDigits(fraction ? unsigned.slice(0, decimal) : unsigned);
    if (whole === null) return null;
    amount = Math.round(Number(`${whole}.${fraction || '0'}`));
  }
  return Number.isSafeInteger(amount) && amount > 0 ? amount : null;
}

// --- delimited text -----------------------------------------------------------

const DELIMITERS = [';', ',', '\t'];

function detectDelimiter(text) {
  const firstLine = text.split(/\r\n|\r|\n/, 1)[0];
  let best = DELIMITERS[0];
  let most = 0;
  for (const delimiter of DELIMITERS) {
    const pieces = firstLine.split(delimiter).length;
    if (pieces > most) {
      best = delimiter;
      most = pieces;
    }
  }
  return best;
}

export function parseDelimited(text) {
  const source = String(text ?? '');
  const delimiter = detectDelimiter(source);
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  const endCell = () => {
    row.push(cell.trim());
    cell = '';
  };
  const endRow = () => {
    endCell();
    if (row.some((value) => value !== '')) rows.push(row);
    row = [];
  };
  for (let index = 0; index < source.length; index += 1) {
    const char = source[index];
    if (char === '"') {
      if (quoted && source[index + 1] === '"') {
        cell += '"';
        index += 1;
      } else {
        quoted = !quoted;
      }
    } else if (quoted) {
      cell += char;
    } else if (char === delimiter) {
      endCell();
    } else if (char === '\n' || char === '\r') {
      if (char === '\r' && source[index + 1] === '\n') index += 1;
      endRow();
    } else {
      cell += char;
    }
  }
  if (cell !== '' || row.length > 0) endRow();
  return rows;
}

// --- CSV and TSV statements ---------------------------------------------------

const DATE_HEADERS = new Set(['tanggal', 'tgl', 'date', 'transaction date', 'posting date']);
const COLUMN_TERMS = Object.freeze({
  date: ['tanggal', 'tgl', 'date'],
  description: ['keterangan', 'description', 'uraian', 'remark', 'detail', 'narasi'],
  debit: ['debit', 'withdrawal', 'pengeluaran'],
  credit: ['credit', 'kredit', 'deposit', 'pemasukan'],
  amount: ['amount', 'nominal', 'mutasi', 'jumlah'],
  direction: ['type', 'jenis', 'drcr', 'dk'],
});
const INCOME_MARKS = new Set(['cr', 'c', 'credit', 'kredit', 'income', 'pemasukan']);
const EXPENSE_MARKS = new Set(['db', 'd', 'dr', 'debit', 'expense', 'pengeluaran']);

// Text cut to the description limit without splitting a character in two.
function statementDescription(text) {
  return firstCharacters(String(text ?? '').trim(), DESCRIPTION_LIMIT).trim();
}

function columnsOf(header) {
  const keys = header.map((cell) => cell.toLowerCase().replace(/[^a-z]/g, ''));
  const columns = {};
  for (const [column, terms] of Object.entries(COLUMN_TERMS)) {
    const index = keys.findIndex((key) => terms.some((term) => key.includes(term)));
    columns[column] = index >= 0 ? index : null;
  }
  return columns;
}

// The type and amount a CSV row gives, or null.
function csvMovement(cells, columns) {
  const cell = (column) => (columns[column] === null ? '' : cells[columns[column]] ?? '');
  const debit = parseStatementAmount(cell('debit'));
  const credit = parseStatementAmount(cell('credit'));
  if (debit && !credit) return { type: 'expense', amountIdr: debit };
  if (credit && !debit) return { type: 'income', amountIdr: credit };
  if (columns.amount === null) return null;
  const amountText = cell('amount');
  const amountIdr = parseStatementAmount(amountText);
  if (!amountIdr) return null;
  const direction = cell('direction').toLowerCase();
  if (INCOME_MARKS.has(direction)) return { type: 'income', amountIdr };
  if (EXPENSE_MARKS.has(direction)) return { type: 'expense', amountIdr };
  if (amountText.startsWith('-')) return { type: 'expense', amountIdr };
  // An amount signed "+" is as explicit as one signed "-".
  if (amountText.startsWith('+')) return { type: 'income', amountIdr };
  return null;
}

// Looks like a date: digits with "/" or "-", or a day, a month word and a year.
const DATE_LIKE = /^(?:\d{1,4}[/-]\d{1,2}[/-]\d{1,4}|\d{1,2}\s+\p{L}{3,9}\.?\s+\d{2,4})$/u;

export function parseStatementCsv(text) {
  const rows = parseDelimited(String(text ?? '').replace(/^\uFEFF/, ''));
  const headerIndex = rows.findIndex((row) => row.some((cell) => DATE_HEADERS.has(cell.trim().toLowerCase())));
  if (headerIndex < 0) throw userError(STATEMENT_TEXT.noDateHeader, { validation: true });
  const columns = columnsOf(rows[headerIndex]);
  if (columns.description === null || (columns.debit === null && columns.credit === null && columns.amount === null)) {
    throw userError(STATEMENT_TEXT.noColumns, { validation: true });
  }
  const result = [];
  let skipped = 0;
  for (const cells of rows.slice(headerIndex + 1)) {
    const dateText = columns.date === null ? '' : cells[columns.date] ?? '';
    const date = parseStatementDate(dateText);
    const movement = date ? csvMovement(cells, columns) : null;
    const description = statementDescription(cells[columns.description]);
    if (date && movement && description) {
      result.push({ date, ...movement, description });
    } else if (date || DATE_LIKE.test(dateText)) {
      skipped += 1;
    }
  }
  return Object.assign(result, { skipped });
}

// --- text lines (PDF) ---------------------------------------------------------

const DATE_START = '(\\d{1,2}[/-]\\d{1,2}[/-]\\d{2,4}|\\d{4}-\\d{2}-\\d{2})';
const STATEMENT_LINE = new RegExp(
  `^${DATE_START}\\s+(.+?)\\s+([+-]?(?:rp\\.?\\s*)?\\d[\\d.,]*)\\s+(db|dr|cr|kredit|debit)\\b`,
  'i',
);
const LINE_DATE = new RegExp(`^${DATE_START}(?=\\s|$)`);
const LINE_MARKER = /(?:^|\s)(?:db|dr|cr|kredit|debit)(?:\s|$)/i;

export function parseStatementText(text) {
  const rows = [];
  let skipped = 0;
  for (const raw of String(text ?? '').split(/\r\n|\r|\n/)) {
    const line = raw.trim();
    const match = STATEMENT_LINE.exec(line);
    const date = match ? parseStatementDate(match[1]) : null;
    const amountIdr = match ? parseStatementAmount(match[3]) : null;
    const description = match ? statementDescription(match[2]) : '';
    if (date && amountIdr && description) {
      const income = /^(?:cr|kredit)$/i.test(match[4]);
      rows.push({ date, type: income ? 'income' : 'expense', amountIdr, description });
    } else if (LINE_DATE.test(line) && LINE_MARKER.test(line)) {
      // Dated and marked as a debit or credit, yet unreadable: a transaction lost.
      skipped += 1;
    }
  }
  return Object.assign(rows, { skipped });
}

// --- recognised screenshot text -------------------------------------------------

const OCR_DATE = /^(\d{4}-\d{1,2}-\d{1,2}|\d{1,2}[/-]\d{1,2}[/-]\d{2,4}|\d{1,2}\s+\p{L}{3,9}\s+\d{4})(?=\s|$)/u;
const IGNORED_WORDS = /(?<!\p{L})(?:saldo|balance|total|halaman)(?!\p{L})/iu;
// Direction words stand alone between letters; digits may touch them (50.000DB).
const DEBIT_WORD = /(?<!\p{L})(?:db|dr|debit|keluar|pengeluaran)(?!\p{L})/iu;
const CREDIT_WORD = /(?<!\p{L})(?:cr|kredit|masuk|pemasukan)(?!\p{L})/iu;
const DIRECTION_WORDS = /(?<!\p{L})(?:db|dr|debit|keluar|pengeluaran|cr|kredit|masuk|pemasukan)(?!\p{L})/giu;
const ONLY_DIRECTION = /^(?:db|dr|debit|keluar|pengeluaran|cr|kredit|masuk|pemasukan)$/i;
// The minus may also be the one the correction help shows (U+2212) or an en dash.
const SIGNED_AMOUNT = /(?:^|\s)([+\-\u2212\u2013])(?:rp\.?\s*)?(\d[\d.,]*)/i;
const MARKED_AMOUNT = /(?:rp\.?\s*)?(\d[\d.,]*)\s*(?:db|dr|cr|debit|kredit|keluar|masuk)(?!\p{L})/iu;
const BARE_AMOUNT = /^(?:rp\.?\s*)?(\d[\d.,]*)$/i;
const KEPT_LINES = 3;

// The amount of `content` in order of preference, with the text it was read from.
function ocrAmount(content, pending) {
  for (const [pattern, allowed] of [[SIGNED_AMOUNT, true], [MARKED_AMOUNT, true], [BARE_AMOUNT, Boolean(pending)]]) {
    const match = allowed ? pattern.exec(content) : null;
    if (!match) continue;
    const amountIdr = parseStatementAmount(match[pattern === SIGNED_AMOUNT ? 2 : 1]);
    if (!amountIdr) return null;
    return { amountIdr, text: match[0], sign: pattern === SIGNED_AMOUNT ? match[1] : '' };
  }
  return null;
}

function ocrType({ debit, credit, sign, pending }) {
  if (debit && !credit) return 'expense';
  if (credit && !debit) return 'income';
  if (sign === '+') return 'income';
  if (sign) return 'expense';
  return pending;
}

// Banking apps put date, name and amount on lines of their own and show
// balances between them; only signed amounts or debit/credit words count.
export function parseStatementOcr(text) {
  const rows = [];
  let date = '';
  let kept = [];
  let pending = '';
  const lines = String(text ?? '').split(/\r\n|\r|\n/)
    .map((line) => line.trim()).filter(Boolean);
  for (const line of lines) {
    let content = line;
    const dated = OCR_DATE.exec(line);
    if (dated) {
      date = parseStatementDate(dated[1]) ?? '';
      kept = [];
      pending = '';
      content = line.slice(dated[0].length).trim();
    }
    if (!date || !content || IGNORED_WORDS.test(content)) continue;
    const debit = DEBIT_WORD.test(content);
    const credit = CREDIT_WORD.test(content);
    if (ONLY_DIRECTION.test(content)) {
      pending = debit ? 'expense' : 'income';
      continue;
    }
    const amount = ocrAmount(content, pending);
    const type = amount ? ocrType({ debit, credit, sign: amount.sign, pending }) : '';
    if (amount && type) {
      const rest = content.replace(amount.text, ' ').replace(DIRECTION_WORDS, ' ');
      const description = statementDescription(collapseSpaces([...kept, rest].join(' ')));
      if (description) rows.push({ date, type, amountIdr: amount.amountIdr, description });
      kept = [];
      pending = '';
    } else {
      kept.push(content);
      if (kept.length > KEPT_LINES) kept.shift();
    }
  }
  return rows;
}

// --- PDF text -------------------------------------------------------------------

const LINE_GAP = 3;

// One page's text items ({ str, transform }) as lines, top of the page first:
// an item more than 3 units above or below the previous one starts a new line,
// and the items of a line read from left to right.
export function pdfPageText(items) {
  const placed = (items ?? [])
    .filter((item) => typeof item?.str === 'string' && item.str.trim() !== '')
    .map((item) => ({ text: item.str.trim(), x: Number(item.transform?.[4]) || 0, y: Number(item.transform?.[5]) || 0 }))
    .sort((a, b) => b.y - a.y || a.x - b.x);
  const lines = [];
  let previous = null;
  for (const item of placed) {
    if (!previous || Math.abs(item.y - previous.y) > LINE_GAP) lines.push([]);
    lines.at(-1).push(item);
    previous = item;
  }
  return lines.map((line) => line.sort((a, b) => a.x - b.x).map((item) => item.text).join(' ')).join('\n');
}

let pdfReader = null;

function loadPdfReader() {
  pdfReader ??= import(PDF_READER).then((library) => {
    library.GlobalWorkerOptions.workerSrc = PDF_WORKER;
    return library;
  }).catch((error) => {
    pdfReader = null;
    throw error;
  });
  return pdfReader;
}

// A page's text items, read from the reader's stream directly: the desktop
// program's web view cannot iterate a stream with for await, which
// getTextContent does.
async function pageItems(page) {
  const reader = page.streamTextContent().getReader();
  const items = [];
  for (let chunk = await reader.read(); !chunk.done; chunk = await reader.read()) items.push(...chunk.value.items);
  return items;
}

// The text of every page in order; a scanned PDF without a text layer gives none.
async function pdfText(bytes) {
  const { getDocument } = await loadPdfReader();
  const task = getDocument({ data: bytes, isEvalSupported: false, disableFontFace: true, enableXfa: false });
  try {
    const pdf = await task.promise;
    const pages = [];
    for (let number = 1; number <= pdf.numPages; number += 1) {
      const page = await pdf.getPage(number);
      pages.push(pdfPageText(await pageItems(page)));
      page.cleanup();
    }
    return pages.join('\n');
  } finally {
    await task.destroy();
  }
}

// --- files ------------------------------------------------------------------------

export async function readStatement(file) {
  if (!file || file.size > STATEMENT_FILE_LIMIT) {
    throw userError(file ? STATEMENT_TEXT.tooLarge : STATEMENT_TEXT.wrongType, { validation: true });
  }
  const name = String(file.name ?? '').toLowerCase();
  if (name.endsWith('.pdf')) return parseStatementText(await pdfText(new Uint8Array(await file.arrayBuffer())));
  if (name.endsWith('.csv') || name.endsWith('.tsv')) return parseStatementCsv(await file.text());
  throw userError(STATEMENT_TEXT.wrongType, { validation: true });
}
