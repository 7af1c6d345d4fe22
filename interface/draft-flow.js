// The draft card: shows what the parser made of a sentence, lets the user fix
// a schedule's date and time, and stores the confirmed draft as an item.
import { accountChoices, accountName } from './account-model.js';
import { formatIdr } from './formats.js';
import { persistNewItem } from './new-item.js';
import { REMIND_BEFORE_MS, SCHEDULE_KIND, scheduleTimes } from './schedule-item.js';
import { shortDate } from './short-date.js';
import { localDate, wallParts } from './summary.js';
import { ERROR_CODES, messageForUser } from './user-error.js';

export const SAVABLE_TYPES = Object.freeze([SCHEDULE_KIND, 'expense', 'income', 'goal', 'alarm']);
const NO_CLOCK_ISSUE = 'Jam tidak disebutkan';

export const DRAFT_TEXT = Object.freeze({
  save: 'Simpan',
  saveAnyway: 'Tetap simpan',
  pickDateTime: 'Pilih tanggal dan jam jadwal.',
  invalidDateTime: 'Tanggal atau jam belum valid.',
  alarmPassed: 'Waktu alarm sudah lewat. Tulis waktu baru di chat.',
  saveFailed: 'Belum berhasil menyimpan, coba lagi',
  alarmToast: 'Alarm tersimpan. Biarkan Pilvo tetap terbuka.',
  savedReply: 'Sudah kusimpan di perangkatmu. Ada lagi yang ingin kamu catat?',
  alarmReply: 'Alarm sudah kupasang. Aku akan memanggilmu saat waktunya tiba.',
  useSuggested: 'Gunakan 09.00',
});

export const isSavable = (draft) => SAVABLE_TYPES.includes(draft?.type);
const issuesOf = (draft) => (Array.isArray(draft?.issues) ? draft.issues : []);

function element(tag, { className, text, ...attributes } = {}) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

// Labels and values are set as text, so stored titles never become markup.
function detailRow(label, value) {
  const row = element('div', { className: 'detail' });
  row.append(element('span', { text: label }), element('strong', { text: String(value ?? '') }));
  return row;
}

// The wall-clock date the two fields describe, or a reason it cannot be one.
function readEditor(dateInput, timeInput) {
  const badInput = dateInput.validity?.badInput || timeInput.validity?.badInput;
  if (!dateInput.value || !timeInput.value) return { problem: badInput ? DRAFT_TEXT.invalidDateTime : DRAFT_TEXT.pickDateTime };
  const date = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(dateInput.value);
  const time = /^(\d{2}):(\d{2})(?::\d{2}(?:\.\d+)?)?$/.exec(timeInput.value);
  if (!date || !time) return { problem: DRAFT_TEXT.invalidDateTime };
  try {
    // localDate refuses fields that do not survive the round trip (31 February, 24:00).
    return { wall: localDate(`${date[1]}-${date[2]}-${date[3]}`, `${time[1]}:${time[2]}`) };
  } catch {
    return { problem: DRAFT_TEXT.invalidDateTime };
  }
}

function badgeAndHeading(draft) {
  switch (draft.type) {
    case SCHEDULE_KIND: return ['Jadwal', draft.title];
    case 'expense': return ['Pengeluaran', draft.description];
    case 'income': return ['Pemasukan', draft.description];
    case 'goal': return ['Target bulanan', draft.title];
    case 'alarm': return ['Alarm', draft.title];
    default: return ['', draft.title ?? ''];
  }
}

// With accounts to choose from, "Rekening" is a choice that names the draft's account.
function accountRow(draft, items) {
  const choices = accountChoices(items);
  if (choices.length < 2) return detailRow('Rekening', draft.account);
  const row = element('div', { className: 'detail draft-account' });
  const label = element('label', { for: 'draftAccount', text: 'Rekening' });
  const select = element('select', { id: 'draftAccount' });
  select.append(...choices.map(([id, name]) => new Option(name, id, false, id === (draft.accountId ?? ''))));
  select.addEventListener('change', () => {
    draft.accountId = select.value;
    draft.account = accountName(items, select.value);
  });
  row.append(label, select);
  return row;
}

function plainRows(draft, items) {
  switch (draft.type) {
    case 'expense':
    case 'income':
      return [
        detailRow('Nominal', formatIdr(draft.amountIdr)),
        detailRow('Kategori', draft.category),
        accountRow(draft, items),
        detailRow('Tanggal', shortDate(draft.occurredAt)),
      ];
    case 'goal':
      return [
        detailRow('Target', `${Number(draft.targetValue).toLocaleString('id-ID')} ${draft.unit ?? ''}`.trim()),
        detailRow('Bulan', draft.month),
        detailRow('Tenggat', draft.dueDate),
        detailRow('Bidang', draft.category),
      ];
    case 'alarm':
      return [
        detailRow('Waktu panggilan', draft.ringAt ? shortDate(draft.ringAt) : 'Belum ditentukan'),
        detailRow('Pengulangan', draft.recurrence ? 'Setiap hari' : 'Sekali'),
      ];
    default:
      return [];
  }
}

// `prepareAlarm` unlocks the alarm sound inside the press; `revealItem`
// brings the stored item into view; `getItems` gives the page's items (the
// accounts a transaction may name).
export function initializeDraftFlow({
  elements, input, notify, refresh, reply, scrollToLatest = () => {}, prepareAlarm = null, revealItem = null, getItems = () => [],
}) {
  const { draftSection: section, draftType: badge, draftTitle: heading, draftDetails: details, draftWarning: warning,
    cancelDraft: cancelButton, saveDraft: saveButton } = elements;
  let activeDraft = null;
  let pendingClarification = null;
  let draftSaving = false;

  const setWarning = (text) => {
    warning.textContent = text;
    warning.hidden = !text;
  };
  const canSave = (draft) => isSavable(draft) && issuesOf(draft).length === 0;

  function scheduleEditor(draft) {
    const { date, time } = wallParts(draft.eventAt);
    const row = element('div', { className: 'detail draft-editor' });
    const dateLabel = element('label', { className: 'draft-field' });
    const dateInput = element('input', { id: 'draftEventDate', type: 'date', required: '' });
    dateInput.value = date;
    dateLabel.append(element('span', { text: 'Tanggal' }), dateInput);
    const timeLabel = element('label', { className: 'draft-field' });
    const timeInput = element('input', { id: 'draftEventTime', type: 'time', required: '' });
    timeInput.value = time;
    timeLabel.append(element('span', { text: 'Jam' }), timeInput);
    row.append(dateLabel, timeLabel);

    let suggestion = null;
    if (issuesOf(draft).some((issue) => issue.startsWith(NO_CLOCK_ISSUE))) {
      suggestion = element('button', { id: 'draftUseSuggestedTime', type: 'button', className: 'text-button', text: DRAFT_TEXT.useSuggested });
      row.append(suggestion);
    }

    const confirm = () => {
      if (activeDraft !== draft) return;
      const { wall, problem } = readEditor(dateInput, timeInput);
      if (problem) {
        setWarning(problem);
        saveButton.disabled = true;
        return;
      }
      Object.assign(draft, scheduleTimes(wall));
      draft.issues = issuesOf(draft).filter((issue) => !issue.startsWith(NO_CLOCK_ISSUE));
      delete draft.conflictConsent;
      setWarning(draft.issues.join(' '));
      saveButton.textContent = DRAFT_TEXT.save;
      saveButton.disabled = !canSave(draft) || draftSaving;
      suggestion?.remove();
      suggestion = null;
    };
    dateInput.addEventListener('change', confirm);
    timeInput.addEventListener('change', confirm);
    // Chromium reports a date it cannot form (31 February) only as an input event.
    dateInput.addEventListener('input', () => {
      if (!dateInput.value && dateInput.validity.badInput) confirm();
    });
    suggestion?.addEventListener('click', confirm);
    return row;
  }

  function scheduleRows(draft) {
    const rows = [];
    if (draft.subtitle) rows.push(detailRow('Sub kegiatan', draft.subtitle));
    if (draft.details) rows.push(detailRow('Keterangan', draft.details));
    rows.push(scheduleEditor(draft));
    rows.push(detailRow('Durasi', Number.isInteger(draft.durationMinutes) ? `${draft.durationMinutes} menit` : 'Sampai kegiatan berikutnya / 23.59'));
    rows.push(detailRow('Pengingat', `${REMIND_BEFORE_MS / 60_000} menit sebelumnya${draft.recurrence ? ' · setiap bulan' : ''}`));
    return rows;
  }

  function showDraft(draft) {
    activeDraft = draft;
    delete draft.conflictConsent;
    section.hidden = false;
    setWarning(issuesOf(draft).join(' '));
    saveButton.textContent = DRAFT_TEXT.save;
    saveButton.disabled = !canSave(draft);
    const [badgeText, headingText] = badgeAndHeading(draft);
    badge.textContent = badgeText;
    heading.textContent = headingText ?? '';
    details.replaceChildren(...(draft.type === SCHEDULE_KIND ? scheduleRows(draft) : plainRows(draft, getItems())));
    scrollToLatest();
  }

  function clear() {
    activeDraft = null;
    section.hidden = true;
  }

  async function persistDraft() {
    const draft = activeDraft;
    if (!draft || draftSaving || !isSavable(draft)) return;
    if (draft.type === 'alarm') {
      const ringAt = Date.parse(draft.ringAt ?? '');
      if (Number.isNaN(ringAt) || ringAt <= Date.now()) {
        setWarning(DRAFT_TEXT.alarmPassed);
        saveButton.disabled = true;
        return;
      }
    }
    draftSaving = true;
    saveButton.disabled = true;
    try {
      if (draft.type === 'alarm') await prepareAlarm?.();
      const { conflictConsent, ...fields } = draft;
      const alarm = draft.type === 'alarm';
      await persistNewItem(fields, {
        consent: conflictConsent,
        revealItem: (item) => {
          revealItem?.(item);
          if (activeDraft === draft) {
            clear();
            input.value = '';
          }
        },
        refresh,
        notify,
        toast: alarm ? DRAFT_TEXT.alarmToast : undefined,
      });
      reply(alarm ? DRAFT_TEXT.alarmReply : DRAFT_TEXT.savedReply);
    } catch (error) {
      if (error?.code === ERROR_CODES.scheduleConflict) {
        draft.conflictConsent = error.conflictToken;
        saveButton.textContent = DRAFT_TEXT.saveAnyway;
      }
      throw error;
    } finally {
      draftSaving = false;
      if (activeDraft) saveButton.disabled = !canSave(activeDraft);
    }
  }

  cancelButton.addEventListener('click', clear);
  saveButton.addEventListener('click', async () => {
    try {
      await persistDraft();
    } catch (error) {
      setWarning(messageForUser(error, DRAFT_TEXT.saveFailed));
    }
  });

  return {
    showDraft,
    clear,
    persistDraft,
    get activeDraft() {
      return activeDraft;
    },
    // A schedule waiting for the answer to the parser's question.
    holdClarification(draft, command) {
      pendingClarification = { draft, command };
    },
    takeClarification() {
      const pending = pendingClarification;
      pendingClarification = null;
      return pending;
    },
    // "Chat baru" forgets both the draft and a question still open.
    reset() {
      pendingClarification = null;
      clear();
    },
  };
}
