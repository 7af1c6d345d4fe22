// Files dropped into the conversation become records. A receipt photo, a
// document photo or a PDF is read by the document reader and saved as an
// expense at once when it is a clear receipt, else reviewed first (an expense,
// an income, a shopping checkout or a note); bank-app screenshots are read on
// the device and reviewed as statement rows. The photo being read is kept in
// the document job slot, so a reload brings it back and reading goes on.
import { wireArrivals } from './chat-attachment-arrivals.js';
import { createAttachmentPanel } from './chat-attachment-panel.js';
import {
  MAX_FILES, asksForAccount, attachmentCommandIntent, categoryFor, isReadableFile, isReceiptResult,
  isRecentTransactionDate, readingErrorText, resultOfExpense, savesAutomatically,
} from './chat-attachment-rules.js';
import { REVIEW_TEXT, readReview, reviewDestination, reviewFields, saveReviewed, wireReview } from './chat-attachment-review.js';
import { attachmentSnapshot, panelView } from './chat-attachment-view.js';
import { CLOUD_EVENT, cloudApi, cloudState, usesLocalApi } from './cloud.js';
import { currentOwner, ownedItem } from './db.js';
import { documentJob } from './document-jobs.js';
import { documentPayload } from './document-upload.js';
import { formatIdr } from './formats.js';
import { POPUP_EVENT, READY_FLAGS, markReady, mobileHost } from './mobile-host.js';
import { RECEIPT_TEXT, findReceiptExpense, saveReceiptExpense } from './receipt-store.js';
import { inPopupView, rememberReceiptTarget, revealReceiptTarget } from './receipt-target.js';
import { OPEN_SHOPPING_EVENT } from './schedule-tab.js';
import { SCREENSHOT_LIMIT, SCREENSHOT_SIZE_LIMIT, SCREENSHOT_TYPES, readStatementScreenshots } from './statement-ocr.js';
import { showStatementScreenshotReview } from './statement-import.js';
import { loadShopping } from './shopping-store.js';
import { messageForUser, refusal, userError } from './user-error.js';
import { randomUuid } from './uuid.js';

// Dispatched on the window at every change of the panel; detail: the snapshot
// { fileName, previewUrl, result, state, message, busy, saved, phase, progress, savedId,
//   duplicate, review, queueCount, destination, plans, planId }.
export const ATTACHMENT_EVENT = 'pilvo:attachment';

export const CHAT_ATTACHMENT_TEXT = Object.freeze({
  badFile: 'Pilih JPEG, PNG, WebP atau PDF, maksimal 8 MB.',
  preparing: 'Menyiapkan foto…',
  notKept: 'Foto belum dapat disimpan di perangkat. Coba lagi.',
  waitForAccount: 'Foto aman di perangkat. Masuk Pilvo untuk membaca isinya.',
  received: 'Foto diterima. Pilvo mulai membacanya…',
  recorded: 'Sudah tercatat · tidak ditambah lagi',
  sending: (percent) => `Mengirim foto · ${percent}%`,
  reading: 'Membaca struk…',
  unusable: 'Layanan pembaca belum mengirim hasil yang dapat dipakai. Coba lagi.',
  unreadable: 'Berkas belum dapat dibaca.',
  saving: 'Menyimpan pengeluaran…',
  savedExpense: (category, amount) => `Pengeluaran tersimpan · ${category} · ${formatIdr(amount)}`,
  checkDate: 'Periksa tanggal transaksi sebelum menyimpan.',
  incomplete: 'Belum tersimpan. Lengkapi hasil transaksi.',
  documentReady: 'Dokumen siap disimpan.',
  readyToRead: 'Foto siap dibaca.',
  askAccount: 'Masuk Pilvo untuk membaca foto. Setelah masuk, proses dilanjutkan otomatis.',
  accountConnected: 'Akun tersambung. Pilvo mulai membaca foto…',
  manual: 'Isi rincian secara manual sebelum menyimpan.',
  unverified: 'Transaksi belum terverifikasi. Coba simpan lagi.',
  fileMissing: 'Foto belum tersimpan. Coba lagi.',
  notSaved: 'Transaksi belum tersimpan.',
  savedGone: 'Transaksi sudah dihapus atau akun berubah.',
  screenshotsBad: 'Pilih 1–5 gambar JPEG, PNG, atau WebP, maksimal 8 MB per gambar.',
  screenshotsReady: (count) => `${count} gambar siap dibaca secara lokal.`,
  screenshotsReading: (count) => `Membaca ${count} gambar di perangkat…`,
  screenshotsOwner: 'Akun berubah. Pilih ulang gambar pada akun yang benar.',
  screenshotsEmpty: 'Teks mutasi belum terbaca. Gunakan screenshot yang lebih jelas.',
  screenshotsFailed: 'Foto belum dapat dibaca. Coba lagi.',
  screenshotsSource: (count) => `${count} foto mutasi`,
  statementBusy: 'Foto mutasi sedang kubaca di perangkat. Periksa hasilnya sebelum menyimpan.',
  statementPick: 'Pilih sampai lima screenshot mutasi. Aku akan membacanya di perangkat ini lalu mencocokkan transaksi.',
  statementHeld: 'Foto mutasi sedang dibaca di perangkat. Tunggu hasil peninjauannya.',
  signInFirst: (phrase) => `Foto sudah terlampir. Masuk Pilvo dulu; setelah itu aku akan membacanya ${phrase}.`,
  readingNow: (phrase) => `Foto sedang kubaca ${phrase}.`,
  readingStart: (phrase) => `Baik, aku baca foto ini ${phrase}.`,
});
const TEXT = CHAT_ATTACHMENT_TEXT;

const STATEMENT_COMMAND = /\bmutasi\b|e.statement|rekening koran/i;
const INTENT_PHRASES = Object.freeze({
  expense: 'sebagai pengeluaran',
  income: 'sebagai pemasukan',
  checkout: 'untuk checkout belanja',
  note: 'sebagai catatan',
  auto: 'dan menyusun hasilnya',
});
// What the assistant says after a review in the main window, and the popup view's line.
const SAVED_REPLY = Object.freeze({
  checkout: 'Struk sudah masuk ke checkout belanja. Periksa barang dan selesaikan saat siap.',
  note: 'Dokumen tersimpan di Catatan & Dokumen.',
  expense: 'Transaksi dari dokumen tersimpan di Keuangan.',
  income: 'Transaksi dari dokumen tersimpan di Keuangan.',
});
const SAVED_LINE = Object.freeze({
  checkout: 'Struk masuk belanja bulanan',
  note: 'Catatan tersimpan',
  expense: 'Pengeluaran tersimpan',
  income: 'Pemasukan tersimpan',
});
// Destinations that never stand for an expense already recorded from the same file.
const NOT_AN_EXPENSE = new Set(['income', 'checkout', 'note']);
const IMAGE_PREVIEW = new Set(['image/jpeg', 'image/png', 'image/webp', 'image/gif']);

// `openForm` the shared form dialog, `refresh` re-reads the items, `assistant` speaks in the
// conversation, `dashboard` reveals records and opens tabs, `notify` shows a toast.
export function initializeChatAttachments({ openForm, refresh, assistant, dashboard, notify, doc = document, win = window }) {
  const panelElement = doc.getElementById('chatAttachmentPanel');
  const host = mobileHost(win);
  const state = {
    file: null,
    // The account the file was chosen under; reading and saving are for it only.
    fileOwner: null,
    generation: 0,
    reading: null,
    panelState: 'idle',
    status: '',
    error: false,
    result: null,
    preferred: null,
    planId: null,
    plans: [],
    waitingForAccount: false,
    jobId: null,
    saved: false,
    savedRecord: null,
    duplicate: false,
    phase: '',
    progress: null,
    review: false,
    queue: [],
    screenshots: [],
    screenshotsValid: false,
    previewUrl: '',
  };

  const busy = () => state.panelState === 'reading';
  const readingScreenshots = () => busy() && state.screenshots.length > 0;
  const inPopup = () => inPopupView(doc);
  const hasAccount = () => usesLocalApi() || Boolean(cloudState.session?.user?.id);
  const current = (generation) => generation === state.generation;

  const unreadableFile = () => Boolean(state.file) && !isReadableFile(state.file);

  const panel = createAttachmentPanel(panelElement, {
    read: () => readPressed(),
    manual: () => manual(),
    next: () => next(),
    clear: () => clear(),
  });

  function show() {
    panel.render(panelView(state, { readsLocally: usesLocalApi() }));
    win.dispatchEvent(new CustomEvent(ATTACHMENT_EVENT, { detail: attachmentSnapshot(state) }));
  }

  function setState(panelState, status) {
    state.panelState = panelState;
    state.status = status;
    show();
  }

  function setPhase(phase, progress = null) {
    state.phase = phase;
    state.progress = progress;
  }

  // --- the slot and the saved record -----------------------------------------------

  function dropJob() {
    const { jobId, fileOwner } = state;
    state.jobId = null;
    if (!jobId) return Promise.resolve();
    return documentJob('delete', jobId, { owner: fileOwner }).catch(() => {});
  }

  async function verify(record) {
    const stored = await ownedItem(record.id);
    if (!stored || stored.type !== record.type || stored.amountIdr !== record.amountIdr) throw userError(TEXT.unverified);
    for (const reference of Array.isArray(stored.attachments) ? stored.attachments : []) {
      if (!(await ownedItem(reference?.id))) throw userError(TEXT.fileMissing);
    }
    if (inPopup()) rememberReceiptTarget(stored);
    return stored;
  }

  function markSaved(record, { duplicate = false } = {}) {
    state.saved = true;
    state.savedRecord = record;
    state.duplicate = duplicate;
  }

  async function showSaved(record) {
    await refresh();
    dashboard.revealItem(record);
  }

  // --- work on the file --------------------------------------------------------------

  // Ends the reading in progress; whatever it still brings back is dropped.
  function cancelWork() {
    state.reading?.abort();
    state.reading = null;
    state.generation += 1;
  }

  // Starts a reading: its generation, its abort signal, and the account it is for.
  function newWork() {
    cancelWork();
    state.reading = new AbortController();
    return { generation: state.generation, signal: state.reading.signal, owner: currentOwner() };
  }

  // --- choosing --------------------------------------------------------------------

  function releasePreview() {
    if (state.previewUrl) URL.revokeObjectURL(state.previewUrl);
    state.previewUrl = '';
  }

  // Forgets the file, its reading, its result and the choices made for it; the queue stays
  // when `keepQueue` asks for it, the file in its account's slot when `keepJob` does.
  function reset({ keepQueue = false, keepJob = false } = {}) {
    cancelWork();
    if (keepJob) state.jobId = null;
    else dropJob();
    releasePreview();
    Object.assign(state, {
      file: null, fileOwner: null, panelState: 'idle', status: '', result: null, preferred: null, planId: null,
      waitingForAccount: false, saved: false, savedRecord: null, duplicate: false, review: false, screenshots: [],
      screenshotsValid: false,
    });
    setPhase('');
    if (!keepQueue) state.queue = [];
  }

  function clear() {
    reset();
    show();
  }

  function askForAccount() {
    state.waitingForAccount = true;
    setState('needs-account', TEXT.askAccount);
    doc.getElementById('statusButton')?.click();
  }

  async function select(file, { planId = null, job = null, keepQueue = false } = {}) {
    reset({ keepQueue });
    state.file = file;
    state.fileOwner = currentOwner();
    state.planId = planId;
    if (planId) state.preferred = 'checkout';
    if (!isReadableFile(file)) {
      setState('error', TEXT.badFile);
      return;
    }
    if (IMAGE_PREVIEW.has(file.type)) state.previewUrl = URL.createObjectURL(file);
    setState('reading', TEXT.preparing);
    const { generation } = state;
    state.jobId = job?.id ?? randomUuid();
    try {
      await documentJob('put', { id: state.jobId, file, monthlyPlanId: planId, result: job?.result ?? null }, { owner: state.fileOwner });
    } catch {
      if (current(generation)) setState('error', TEXT.notKept);
      return;
    }
    if (!current(generation)) return;
    if (job?.result) {
      setState('idle', TEXT.received);
      await analyze(null, job.result);
    } else if (!hasAccount()) {
      state.waitingForAccount = true;
      setState('needs-account', TEXT.waitForAccount);
    } else {
      setState('idle', TEXT.received);
      await analyze();
    }
  }

  function selectMany(files, planId = null) {
    const taken = Array.from(files).slice(0, MAX_FILES);
    if (taken.length === 0) return Promise.resolve();
    reset();
    state.queue = taken.slice(1).map((file) => ({ file, planId }));
    return select(taken[0], { planId, keepQueue: true });
  }

  function next() {
    const waiting = state.queue.shift();
    if (waiting) return select(waiting.file, { planId: waiting.planId, keepQueue: true });
    clear();
    return Promise.resolve();
  }

  // --- reading ---------------------------------------------------------------------

  async function readDocument(generation, signal) {
    const payload = await documentPayload(state.file);
    if (!current(generation)) return null;
    setPhase('uploading', 0);
    setState('reading', TEXT.sending(0));
    const response = await cloudApi('document', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ ...payload, summary: state.preferred !== 'checkout' }),
      signal,
      uploadProgress(fraction) {
        if (!current(generation)) return;
        if (fraction >= 1) {
          setPhase('reading');
          setState('reading', TEXT.reading);
        } else {
          setPhase('uploading', fraction);
          setState('reading', TEXT.sending(Math.floor(fraction * 100)));
        }
      },
    });
    const body = await response.text();
    let answer = null;
    try {
      answer = JSON.parse(body);
    } catch {
      answer = null;
    }
    if (!response.ok) throw userError(typeof answer?.message === 'string' && answer.message ? answer.message : TEXT.unreadable);
    if (!answer || typeof answer !== 'object' || Array.isArray(answer)) throw userError(TEXT.unusable);
    return answer;
  }

  // Saves a clear receipt as an expense without asking; one expense per receipt, also when
  // another window or an earlier reading saved it first.
  async function saveAutomatically(result, { generation, owner }) {
    setPhase('saving');
    setState('reading', TEXT.saving);
    const category = categoryFor(result);
    const expense = await saveReceiptExpense(state.file, { ...result, category }, { owner });
    const stored = await verify(expense);
    if (!current(generation)) return;
    await showSaved(stored);
    markSaved(stored, { duplicate: expense.receiptAlreadySaved === true });
    await dropJob();
    setPhase('');
    setState('ready', state.duplicate ? TEXT.recorded : TEXT.savedExpense(category, stored.amountIdr));
  }

  async function analyze(destination = null, cached = null) {
    if (destination) state.preferred = destination;
    if (!state.file || busy() || state.screenshots.length > 0) return;
    const { generation, signal, owner } = newWork();
    state.waitingForAccount = false;
    setPhase('preparing');
    setState('reading', TEXT.preparing);
    try {
      if (owner !== state.fileOwner) throw refusal(RECEIPT_TEXT.ownerChangedFind);
      if (!NOT_AN_EXPENSE.has(state.preferred)) {
        const recorded = await findReceiptExpense(state.file);
        if (!current(generation)) return;
        if (recorded) {
          const stored = await verify(recorded);
          if (!current(generation)) return;
          await showSaved(stored);
          markSaved(stored, { duplicate: true });
          state.result = resultOfExpense(stored);
          await dropJob();
          setPhase('');
          setState('ready', TEXT.recorded);
          return;
        }
      }
      let result = cached;
      if (!result) {
        if (!hasAccount()) {
          askForAccount();
          return;
        }
        result = await readDocument(generation, signal);
        if (!current(generation)) return;
      }
      if (currentOwner() !== owner) throw refusal(RECEIPT_TEXT.ownerChangedFind);
      state.result = result;
      await documentJob('put', { id: state.jobId ?? randomUuid(), file: state.file, monthlyPlanId: state.planId, result }, { owner });
      if (!current(generation)) return;
      if (savesAutomatically(result, state.preferred)) {
        await saveAutomatically(result, { generation, owner });
        return;
      }
      const receipt = isReceiptResult(result);
      const status = receipt && result.date && !isRecentTransactionDate(result.date) ? TEXT.checkDate
        : receipt ? TEXT.incomplete : TEXT.documentReady;
      setPhase('');
      setState('ready', status);
      // A form the user is filling in is never replaced: "Periksa hasil" opens the review later.
      if (!doc.getElementById('appDialog')?.open) await review(state.preferred);
    } catch (error) {
      if (!current(generation)) return;
      setPhase('');
      if (asksForAccount(error)) askForAccount();
      else setState('error', readingErrorText(error, { online: win.navigator.onLine !== false }));
    } finally {
      if (current(generation)) {
        state.reading = null;
        if (state.panelState === 'reading') {
          setPhase('');
          setState('idle', TEXT.readyToRead);
        }
      }
    }
  }

  // --- review ----------------------------------------------------------------------

  async function afterReview(outcome, values, file) {
    const { destination, record } = outcome;
    if (destination === 'expense' || destination === 'income') await showSaved(await verify(record));
    if (destination === 'checkout') doc.dispatchEvent(new CustomEvent(OPEN_SHOPPING_EVENT, { detail: { id: record.id } }));
    // Another file came meanwhile: it stays as it is.
    if (state.file !== file) {
      assistant.reply(SAVED_REPLY[destination]);
      return;
    }
    if (inPopup()) {
      markSaved(record);
      state.result = { ...state.result, ...values, merchant: values.title, destination };
      state.review = false;
      await dropJob();
      setState('ready', SAVED_LINE[destination]);
      return;
    }
    markSaved(record);
    await dropJob();
    // Not waited for: the review form closes once this save resolves, and the next file's
    // review must not open in it before it has closed.
    if (state.queue.length > 0) next().catch(() => {});
    else clear();
    await refresh();
    assistant.reply(SAVED_REPLY[destination]);
  }

  // Saves the reviewed values of `file` (chosen under `owner`) read as `result`.
  async function saveValues(source, { file, owner, result }) {
    const values = readReview(source);
    const outcome = await saveReviewed(values, { file, result, owner });
    await afterReview(outcome, values, file);
  }

  // Opens the review of `result` (the last one, else an empty one) for `destination`.
  async function review(destination = null, result = state.result ?? {}) {
    const plans = (await loadShopping()).plans.map((plan) => ({ id: plan.id, title: plan.title ?? '' }));
    state.plans = plans;
    if (!state.file) return;
    const chosen = reviewDestination(destination, result);
    const { file, fileOwner: owner } = state;
    if (inPopup()) {
      state.review = true;
      show();
      return;
    }
    openForm({
      title: isReceiptResult(result) ? REVIEW_TEXT.receiptTitle : REVIEW_TEXT.documentTitle,
      description: REVIEW_TEXT.description,
      fields: reviewFields({ result, destination: chosen, plans, planId: state.planId, fileName: file.name }),
      submit: (data) => saveValues(data, { file, owner, result }),
    });
    wireReview(doc.getElementById('dialogFields'));
  }

  function manual() {
    if (!state.file || unreadableFile()) return;
    cancelWork();
    setPhase('');
    setState('ready', TEXT.manual);
    review(state.preferred ?? 'note', {}).catch((error) => setState('error', readingErrorText(error)));
  }

  function readPressed() {
    if (state.screenshots.length > 0) {
      readScreenshots();
    } else if (state.result) {
      review(state.preferred).catch((error) => setState('error', readingErrorText(error)));
    } else if (!hasAccount()) {
      askForAccount();
    } else {
      analyze();
    }
  }

  // --- statement screenshots ---------------------------------------------------------

  function chooseScreenshots(files) {
    reset();
    state.screenshots = Array.from(files);
    const first = state.screenshots[0];
    if (SCREENSHOT_TYPES.includes(first?.type)) state.previewUrl = URL.createObjectURL(first);
    state.screenshotsValid = state.screenshots.length <= SCREENSHOT_LIMIT
      && state.screenshots.every((file) => SCREENSHOT_TYPES.includes(file.type) && file.size <= SCREENSHOT_SIZE_LIMIT);
    if (!state.screenshotsValid) {
      setState('error', TEXT.screenshotsBad);
      return Promise.resolve();
    }
    setState('idle', TEXT.screenshotsReady(state.screenshots.length));
    return readScreenshots();
  }

  async function readScreenshots() {
    if (!state.screenshotsValid || busy()) return;
    const { generation, signal, owner } = newWork();
    const count = state.screenshots.length;
    setPhase('reading', 0);
    setState('reading', TEXT.screenshotsReading(count));
    try {
      const text = await readStatementScreenshots(state.screenshots, (done, total, line) => {
        if (!current(generation)) return;
        state.progress = total > 0 ? done / total : 0;
        setState('reading', line);
      }, signal);
      if (!current(generation)) return;
      if (currentOwner() !== owner) throw refusal(TEXT.screenshotsOwner);
      if (!text.trim()) throw refusal(TEXT.screenshotsEmpty);
      clear();
      await showStatementScreenshotReview(text, { sourceLabel: TEXT.screenshotsSource(count), refresh, notify });
    } catch (error) {
      if (!current(generation)) return;
      state.reading = null;
      setPhase('');
      setState('error', messageForUser(error, TEXT.screenshotsFailed));
    }
  }

  // --- the command line ----------------------------------------------------------------

  // A sentence about the attached file or statement screenshots; true when it was taken here.
  // Other sentences are held back only while screenshots are being read: once their reading
  // has ended, well or not, the command line works as before.
  async function handleCommand(command) {
    const text = String(command ?? '');
    if (STATEMENT_COMMAND.test(text)) {
      const reading = readingScreenshots();
      if (!reading) arrivals.pickScreenshots();
      assistant.reply(reading ? TEXT.statementBusy : TEXT.statementPick, text);
      return true;
    }
    if (readingScreenshots()) {
      assistant.reply(TEXT.statementHeld, text);
      return true;
    }
    const intent = attachmentCommandIntent(text);
    if (!state.file || !intent || unreadableFile()) return false;
    state.preferred = intent;
    const phrase = INTENT_PHRASES[intent];
    if (!hasAccount()) {
      assistant.reply(TEXT.signInFirst(phrase), text);
      askForAccount();
      return true;
    }
    const reading = busy();
    assistant.reply(reading ? TEXT.readingNow(phrase) : TEXT.readingStart(phrase), text);
    if (state.result) review(intent).catch((error) => setState('error', readingErrorText(error)));
    else if (!reading) analyze(intent);
    return true;
  }

  // --- after sign-in, reloads and the popup view ------------------------------------------

  // A photo kept in this account's slot (a reload mid-reading) is chosen again; a stored
  // result is used without reading again.
  async function recover() {
    if (state.file || state.screenshots.length > 0) return;
    const owner = currentOwner();
    const job = await documentJob('get').catch(() => null);
    if (!job?.file || state.file || currentOwner() !== owner) return;
    await select(job.file, { planId: job.monthlyPlanId ?? null, job });
  }

  // A photo that waited for a sign-in is read once the session is there; it goes along into
  // the account, as the device's records do.
  async function continueAfterSignIn() {
    if (!state.waitingForAccount || busy() || !cloudState.session?.user?.id) return;
    const owner = currentOwner();
    const previous = state.fileOwner;
    if (previous !== owner && previous !== null) return;
    // Every cloud event calls in here; the first one continues, so the photo is read once.
    state.waitingForAccount = false;
    if (previous !== owner) {
      const { jobId } = state;
      state.fileOwner = owner;
      try {
        await documentJob('put', { id: jobId, file: state.file, monthlyPlanId: state.planId, result: null }, { owner });
        await documentJob('delete', jobId, { owner: previous });
      } catch {
        setState('error', TEXT.notKept);
        return;
      }
    }
    setState('idle', TEXT.accountConnected);
    await analyze();
  }

  // A photo of the account that left (a sign-out or a switch) leaves the view with it and
  // stays in that account's slot; the account now active gets its own photo back. A reading
  // still running fails on its own, saying the account changed.
  let seenOwner = currentOwner();
  function followAccount() {
    const owner = currentOwner();
    const switched = owner !== seenOwner;
    seenOwner = owner;
    if (switched && state.file && state.fileOwner !== null && state.fileOwner !== owner && !busy()) {
      reset({ keepJob: true });
      show();
    }
    if (state.file) return continueAfterSignIn();
    return switched && state.screenshots.length === 0 ? recover() : undefined;
  }

  async function openSaved() {
    if (!state.savedRecord) throw userError(TEXT.notSaved);
    const item = await ownedItem(state.savedRecord.id);
    if (!item) throw userError(TEXT.savedGone);
    await showSaved(item);
    host.display.openMain();
    win.dispatchEvent(new CustomEvent(POPUP_EVENT, { detail: { active: false } }));
    doc.getElementById('panel-finance')?.scrollIntoView({ block: 'start' });
  }

  const arrivals = wireArrivals({
    doc,
    win,
    notify,
    chooseFiles: (files, planId) => selectMany(files, planId),
    chooseScreenshots,
  });
  win.addEventListener(CLOUD_EVENT, () => {
    Promise.resolve(followAccount()).catch(() => {});
  });
  // Leaving the page ends any reading; the photo stays in its slot for the next visit.
  win.addEventListener('pagehide', () => state.reading?.abort());
  show();
  markReady(READY_FLAGS.attachments, win);
  recover().catch(() => {}).then(() => arrivals.takeWaiting());

  return {
    hasFile: () => Boolean(state.file),
    snapshot: () => attachmentSnapshot(state),
    clear,
    next,
    // The main window shows what the popup view saved (called after every refresh).
    revealPending: () => revealReceiptTarget({ reveal: (item) => dashboard.revealItem(item), doc }),
    retry: () => analyze(),
    review: (destination) => review(destination),
    openSaved,
    saveQuick: (values) => saveValues(values, { file: state.file, owner: state.fileOwner, result: state.result ?? {} }),
    handleCommand,
  };
}
