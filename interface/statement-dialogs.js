// The statement import's dialogs, loaded when first needed: the finance tab's
// "Impor e-statement" dialog (a CSV, TSV or PDF file, or banking-app
// screenshots read on this device), the correction of recognised screenshot
// text, and the review where the user ticks the rows to add. Nothing here
// leaves the device; saved items synchronise like any other.
import { createItem, currentOwner, listItems, newestCreatedFirst, transactItems } from './db.js';
import { readStatementScreenshots } from './statement-ocr.js';
import { parseStatementOcr, readStatement } from './statement-reader.js';
import { reconcileStatement } from './statement-reconcile.js';
import { initialChoice, proposedCategory, readChoices, reviewMarkup, skippedText } from './statement-review.js';
import { localDate } from './summary.js';
import { toInstant } from './time-zone.js';
import { DIALOG_CLOSE_EVENT, escapeHtml, hydrateIcons, showDetails } from './ui.js';
import { ERROR_CODES, messageForUser, userError } from './user-error.js';

const TEXT = Object.freeze({
  importTitle: 'Cocokkan e-statement',
  importSubtitle: 'Berkas dibaca di perangkat ini. Periksa sebelum menyimpan.',
  importLead: 'Pilih CSV, TSV, atau PDF berbasis teks dengan tanggal, keterangan, dan debit/kredit. PDF hasil scan belum bisa dibaca. Berkas tidak diunggah; transaksi yang disimpan mengikuti sinkronisasi akun.',
  chooseFile: 'Pilih berkas',
  fileHint: 'CSV, TSV, atau PDF · maks. 12 MB',
  readingFile: 'Membaca berkas di perangkat...',
  noTransactions: 'Transaksi belum terbaca. Coba CSV dari bank atau PDF yang teksnya bisa disalin.',
  fileFailed: 'Berkas belum berhasil dibaca.',
  localSource: ' · Diproses lokal',
  screensTitle: 'Screenshot mutasi',
  screensLead: 'Gambar dibaca oleh pembaca teks di perangkat ini dan tidak dikirim ke mana pun. Hasilnya kamu periksa dulu sebelum dicocokkan.',
  chooseScreens: 'Pilih screenshot',
  screensHint: 'JPEG, PNG, atau WebP · 1–5 gambar · maks. 8 MB per gambar',
  screensProgress: 'Proses foto',
  cancel: 'Batal',
  cancelled: 'Pembacaan dibatalkan.',
  screensEmpty: 'Teks mutasi belum terbaca. Gunakan screenshot yang lebih jelas.',
  screensFailed: 'Foto belum dapat dibaca. Coba lagi.',
  screensSource: ' foto mutasi',
  correctionTitle: 'Periksa teks mutasi',
  correctionSubtitle: ' · Dibaca di perangkat',
  correctionLead: 'Periksa hasil gambar sebelum dicocokkan. Setiap transaksi perlu tanggal, nama, dan nominal dengan tanda − untuk keluar, + untuk masuk, atau kode DB/CR. Perbaiki teks yang keliru; gambar tidak dikirim ke AI.',
  correctionField: 'Teks hasil pembacaan',
  correctionAction: 'Cocokkan transaksi',
  reviewTitle: 'Cocokkan transaksi',
  reviewSubtitle: ' · Periksa sebelum menyimpan',
  reviewAction: 'Tambahkan yang dipilih',
  noRows: 'Belum ada baris transaksi yang terbaca.',
  rowsUnread: 'Baris belum terbaca. Perbaiki teks: tanggal, toko, dan nominal bertanda -/+ atau DB/CR.',
  nothingTicked: 'Pilih minimal satu transaksi.',
  ownerChanged: 'Akun berubah. Buka kembali mutasi agar data tidak tercampur.',
  added: ' transaksi ditambahkan',
  alreadyRecorded: ' sudah tercatat',
});

const FILE_ACCEPT = '.csv,.tsv,.pdf,text/csv,text/tab-separated-values,application/pdf';
const SCREEN_ACCEPT = 'image/jpeg,image/png,image/webp';

// One save at a time: a second press waits for the first, then finds its rows stored.
let saving = Promise.resolve();

function serially(task) {
  const run = saving.then(task, task);
  saving = run.catch(() => {});
  return run;
}

function statementItem(row, choice) {
  return {
    type: row.type,
    amountIdr: row.amountIdr,
    description: row.description,
    merchant: choice.merchant,
    category: choice.category,
    occurredAt: toInstant(localDate(row.date)).toISOString(),
    account: 'E-statement',
    sourceText: row.description,
    issues: [],
    importSource: 'local-statement',
  };
}

// Stores the ticked rows that are still not recorded, reconciled against the items as
// stored now, in one transaction for `owner`, the account the review was made for: when
// another account has become active, nothing is stored and the save is refused.
function saveChosen(rows, choices, owner) {
  return transactItems((stored) => {
    // Newest first, as the review reconciled them, so a row pairs with the same item.
    const current = reconcileStatement(rows, stored.sort(newestCreatedFirst));
    const put = [];
    let skipped = 0;
    for (const [index, row] of current.entries()) {
      if (!choices[index]?.ticked) continue;
      if (row.status === 'matched') skipped += 1;
      else put.push(createItem(statementItem(row, choices[index])));
    }
    return { put, result: { added: put.length, skipped } };
  }, { forOwner: owner });
}

function savedText({ added, skipped }) {
  return `${added}${TEXT.added}${skipped > 0 ? ` · ${skipped}${TEXT.alreadyRecorded}` : ''}.`;
}

// Reconciles `rows` with the visible items and opens the review. Rejects when there are none.
export async function reviewStatementRows(rows, { sourceLabel = 'E-statement', refresh = async () => {}, notify = () => {}, skipped = rows?.skipped ?? 0 } = {}) {
  const statement = Array.isArray(rows) ? rows.map(({ date, type, amountIdr, description }) => ({ date, type, amountIdr, description })) : [];
  if (statement.length === 0) throw userError(TEXT.noRows, { userMessage: TEXT.rowsUnread });
  const owner = currentOwner();
  const reconciled = reconcileStatement(statement, await listItems())
    .map((row) => ({ ...row, category: proposedCategory(row) }));
  let choices = reconciled.map(initialChoice);
  const record = {
    title: TEXT.reviewTitle,
    subtitle: `${sourceLabel}${TEXT.reviewSubtitle}`,
    content: reviewMarkup(reconciled, choices, { skipped }),
    actions: [{
      label: TEXT.reviewAction,
      primary: true,
      async run() {
        choices = readChoices(document.getElementById('detailBody'), choices);
        // Shown again as chosen if the dialog has to come back.
        record.content = reviewMarkup(reconciled, choices, { skipped });
        if (!choices.some((choice) => choice.ticked)) throw userError(TEXT.nothingTicked, { validation: true });
        let saved;
        try {
          saved = await serially(() => saveChosen(statement, choices, owner));
        } catch (error) {
          // The dialog comes back with the reason; nothing of this save was stored.
          if (error?.code === ERROR_CODES.ownerChanged) throw userError(TEXT.ownerChanged, { validation: true, code: error.code });
          throw error;
        }
        // The rows are stored: a list that cannot be re-read now is read at the next refresh.
        await refresh().catch(() => {});
        notify(savedText(saved));
      },
    }],
  };
  return showDetails(record);
}

function correctionMarkup(text) {
  return `<p class="statement-lead">${escapeHtml(TEXT.correctionLead)}</p>`
    + `<label class="field field-full statement-correction"><span class="field-label">${escapeHtml(TEXT.correctionField)}</span>`
    + `<textarea id="statementOcrText" rows="12" spellcheck="false" autocapitalize="off">${escapeHtml(text)}</textarea></label>`;
}

// The recognised text for correction; its action parses it with the screenshot grammar.
export function showStatementScreenshotReview(text, { sourceLabel = 'Screenshot mutasi', refresh, notify } = {}) {
  const record = {
    title: TEXT.correctionTitle,
    subtitle: `${sourceLabel}${TEXT.correctionSubtitle}`,
    content: correctionMarkup(String(text ?? '')),
    actions: [{
      label: TEXT.correctionAction,
      primary: true,
      async run() {
        const edited = document.getElementById('statementOcrText')?.value ?? String(text ?? '');
        record.content = correctionMarkup(edited);
        await reviewStatementRows(parseStatementOcr(edited), { sourceLabel, refresh, notify });
      },
    }],
  };
  return showDetails(record);
}

function picker({ id, label, hint, accept, multiple = false }) {
  return `<label class="statement-picker"><span data-icon="receipt"></span>`
    + `<span class="statement-picker-text"><strong>${escapeHtml(label)}</strong><small>${escapeHtml(hint)}</small></span>`
    + `<input id="${id}" class="visually-hidden" type="file" accept="${accept}"${multiple ? ' multiple' : ''}></label>`;
}

function importMarkup() {
  return '<div class="statement-import">'
    + `<p class="statement-lead">${escapeHtml(TEXT.importLead)}</p>`
    + picker({ id: 'statementFile', label: TEXT.chooseFile, hint: TEXT.fileHint, accept: FILE_ACCEPT })
    + '<p id="statementFileStatus" class="statement-status" role="status" aria-live="polite"></p>'
    + `<section class="statement-screens" aria-labelledby="statementScreensTitle">`
    + `<h3 id="statementScreensTitle">${escapeHtml(TEXT.screensTitle)}</h3><p class="statement-lead">${escapeHtml(TEXT.screensLead)}</p>`
    + picker({ id: 'statementScreens', label: TEXT.chooseScreens, hint: TEXT.screensHint, accept: SCREEN_ACCEPT, multiple: true })
    + '<div id="statementOcrProgress" class="statement-progress" hidden>'
    + `<progress id="statementOcrBar" max="1" value="0" aria-label="${escapeHtml(TEXT.screensProgress)}"></progress>`
    + `<button id="statementOcrCancel" class="ghost-button" type="button">${escapeHtml(TEXT.cancel)}</button></div>`
    + '<p id="statementOcrStatus" class="statement-status" role="status" aria-live="polite"></p>'
    + '</section></div>';
}

// The finance tab's import dialog. A file or a set of screenshots is read at a
// time; what is chosen while one is read is ignored, and a failure leaves the
// dialog as it was with the reason, ready for another choice.
export function openImport({ refresh, notify }) {
  const control = showDetails({ title: TEXT.importTitle, subtitle: TEXT.importSubtitle, content: importMarkup() });
  const $ = (id) => document.getElementById(id);
  const body = $('detailBody');
  hydrateIcons(body);
  const fileInput = $('statementFile');
  const screenInput = $('statementScreens');
  const fileStatus = $('statementFileStatus');
  const screenStatus = $('statementOcrStatus');
  const progress = $('statementOcrProgress');
  const bar = $('statementOcrBar');
  // Ends when the dialog closes or shows something else: late results are dropped.
  const session = new AbortController();
  const open = () => !session.signal.aborted && fileStatus.isConnected;
  $('detailDialog').addEventListener(DIALOG_CLOSE_EVENT, () => session.abort(), { once: true, signal: session.signal });
  let busy = false;
  let reading = null;
  $('statementOcrCancel').addEventListener('click', () => reading?.abort());

  async function readWith(input, read) {
    const files = [...(input.files ?? [])];
    input.value = '';
    if (busy || files.length === 0) return;
    busy = true;
    fileInput.disabled = true;
    screenInput.disabled = true;
    try {
      await read(files);
    } finally {
      busy = false;
      if (open()) {
        fileInput.disabled = false;
        screenInput.disabled = false;
      }
    }
  }

  async function readFile([file]) {
    fileStatus.textContent = TEXT.readingFile;
    screenStatus.textContent = '';
    let rows;
    try {
      rows = await readStatement(file);
    } catch (error) {
      if (open()) fileStatus.textContent = messageForUser(error, TEXT.fileFailed);
      return;
    }
    if (!open()) return;
    if (rows.length === 0) {
      fileStatus.textContent = [TEXT.noTransactions, skippedText(rows.skipped)].filter(Boolean).join(' ');
      return;
    }
    control.close();
    try {
      await reviewStatementRows(rows, { sourceLabel: `${file.name}${TEXT.localSource}`, refresh, notify });
    } catch (error) {
      // The dialog has gone; the stored items could not be read to compare against.
      notify(messageForUser(error, TEXT.fileFailed));
    }
  }

  async function readScreens(files) {
    fileStatus.textContent = '';
    reading = new AbortController();
    const signal = AbortSignal.any([session.signal, reading.signal]);
    screenStatus.textContent = `Membaca ${files.length} gambar di perangkat…`;
    bar.max = files.length;
    bar.value = 0;
    progress.hidden = false;
    try {
      const text = await readStatementScreenshots(files, (done, total, line) => {
        bar.max = total;
        bar.value = done;
        screenStatus.textContent = line;
      }, signal);
      if (!open()) return;
      if (!text.trim()) {
        screenStatus.textContent = TEXT.screensEmpty;
        return;
      }
      control.close();
      showStatementScreenshotReview(text, { sourceLabel: `${files.length}${TEXT.screensSource}`, refresh, notify });
    } catch (error) {
      if (open()) screenStatus.textContent = error?.name === 'AbortError' ? TEXT.cancelled : messageForUser(error, TEXT.screensFailed);
    } finally {
      if (open()) progress.hidden = true;
    }
  }

  fileInput.addEventListener('change', () => readWith(fileInput, readFile));
  screenInput.addEventListener('change', () => readWith(screenInput, readScreens));
  return control;
}
