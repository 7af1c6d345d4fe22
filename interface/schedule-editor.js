// The schedule editor: the shared form dialog filled for a new or an existing
// schedule, its controls wired to each other, and the save of either.
import { attachmentField, attachmentItems } from './attachments.js';
import { editedItem, itemWithId, transactItems } from './db.js';
import { persistNewItem } from './new-item.js';
import { assertScheduleAvailable, clashReading } from './schedule-conflicts.js';
import { SCHEDULE_KIND, isSchedule, scheduleTimes } from './schedule-item.js';
import { missingSchedule, occurrenceKey } from './schedule-state.js';
import { dateKey, localDate, wallParts } from './summary.js';
import { escapeHtml, icon, iconBank, inputField, selectField } from './ui.js';
import { userError } from './user-error.js';

const MAX_DOCUMENTS = 20;

export const activityOptions = Object.freeze([
  { value: 'morning', label: 'Bangun pagi', icon: 'sun' },
  { value: 'meeting', label: 'Rapat', icon: 'calendar' },
  { value: 'study', label: 'Belajar', icon: 'target' },
  { value: 'exercise', label: 'Olahraga', icon: 'dumbbell' },
  { value: 'shopping', label: 'Belanja', icon: 'wallet' },
  { value: 'bill', label: 'Bayar tagihan', icon: 'alarm' },
  { value: 'selfcare', label: 'Perawatan diri', icon: 'sparkle' },
  { value: 'custom', label: 'Kegiatan lain', icon: 'more' },
]);

export const activityIconOptions = Object.freeze([
  ['calendar', 'Kalender'], ['sun', 'Matahari'], ['target', 'Target'], ['dumbbell', 'Olahraga'],
  ['wallet', 'Keuangan'], ['alarm', 'Alarm'], ['sparkle', 'Bintang'],
]);

export const EDITOR_TEXT = Object.freeze({
  updated: 'Jadwal diperbarui.',
  addTitle: 'Tambah jadwal',
  editTitle: 'Ubah jadwal',
  help: 'Pilih kegiatan dan waktunya.',
  noTitle: 'Pilih kegiatan atau tulis nama kegiatan.',
});

// --- markup --------------------------------------------------------------------

function iconChoice(name, label, group, chosen) {
  return `<label class="icon-choice" title="${escapeHtml(label)}">`
    + `<input class="visually-hidden" type="radio" name="${group}" value="${escapeHtml(name)}"${name === chosen ? ' checked' : ''}>`
    + `<span class="icon-choice-face">${icon(name)}<span class="icon-choice-label">${escapeHtml(label)}</span></span></label>`;
}

function editorFields(values) {
  const activities = [['', 'Pilih kegiatan'], ...activityOptions.map((option) => [option.value, option.label])];
  const quickChosen = activityIconOptions.some(([name]) => name === values.icon) ? values.icon : '';
  const custom = values.activity === 'custom';
  return selectField('activity', 'Kegiatan', activities, { selected: values.activity, attributes: 'required' })
    + `<div data-custom-title${custom ? '' : ' hidden'}>`
    + inputField('customTitle', 'Nama kegiatan lain', {
      attributes: `type="text" maxlength="120" placeholder="Tulis nama kegiatan" value="${escapeHtml(values.customTitle)}"${custom ? ' required' : ''}`,
    })
    + '</div>'
    + inputField('subtitle', 'Sub kegiatan', {
      attributes: `type="text" maxlength="160" placeholder="Misalnya, Meeting perusahaan Kalvero" value="${escapeHtml(values.subtitle)}"`,
      full: true,
    })
    + '<label class="field field-full"><span class="field-label">Keterangan lengkap</span>'
    + `<textarea id="field-details" name="details" rows="3" maxlength="1000" placeholder="Agenda, tujuan, atau hal yang perlu disiapkan">${escapeHtml(values.details)}</textarea></label>`
    + '<label class="field field-full"><span class="field-label">Dokumen atau tautan</span>'
    + `<textarea id="field-documents" name="documents" rows="2" maxlength="1000" placeholder="Satu dokumen/tautan per baris (opsional)">${escapeHtml(values.documents)}</textarea></label>`
    + attachmentField(values.attachments)
    + '<fieldset class="field field-full icon-field"><legend class="field-label">Ikon</legend>'
    + `<input type="hidden" name="icon" value="${escapeHtml(values.icon)}">`
    + `<div class="icon-choices" role="radiogroup" aria-label="Ikon cepat">${activityIconOptions.map(([name, label]) => iconChoice(name, label, 'quickIcon', quickChosen)).join('')}</div>`
    + '<button type="button" class="ghost-button icon-bank-toggle" aria-expanded="false" data-icon-bank-toggle>'
    + `${icon('sparkle')}<span>Semua ikon</span><small>Cari ikon kegiatan</small></button>`
    + '<div class="icon-bank" hidden>'
    + '<label class="field field-full"><span class="field-label">Cari ikon</span>'
    + '<input id="field-iconSearch" type="search" data-icon-search placeholder="Misalnya: kerja, rumah, olahraga" autocomplete="off"></label>'
    + `<div class="icon-bank-grid" role="radiogroup" aria-label="Bank ikon">${iconBank.map((entry) => iconChoice(entry.name, entry.label, 'bankIcon', values.icon)).join('')}</div>`
    + '<p class="icon-bank-empty" hidden>Ikon tidak ditemukan.</p>'
    + '</div></fieldset>'
    + inputField('date', 'Tanggal', { attributes: `type="date" required value="${escapeHtml(values.date)}"`, phoneFull: true })
    + inputField('time', 'Waktu', { attributes: `type="time" required data-time-control value="${escapeHtml(values.time)}"`, phoneFull: true })
    + inputField('durationMinutes', 'Durasi (menit, opsional)', {
      attributes: `type="number" min="1" max="1440" step="1" inputmode="numeric" placeholder="Fleksibel" value="${escapeHtml(values.durationMinutes)}"`,
      help: 'Kosong: sampai kegiatan berikutnya atau 23.59.',
    })
    + selectField('recurrence', 'Pengulangan', [['once', 'Sekali saja'], ['monthly', 'Setiap bulan']], { selected: values.recurrence });
}

// Lets the editor's controls talk to each other: the custom name follows the
// activity, a preset picks its icon, the bank opens and filters.
function wireEditor(fields) {
  const activity = fields.querySelector('[name="activity"]');
  const customBlock = fields.querySelector('[data-custom-title]');
  const customInput = fields.querySelector('[name="customTitle"]');
  const hiddenIcon = fields.querySelector('[name="icon"]');
  const bank = fields.querySelector('.icon-bank');
  const toggle = fields.querySelector('[data-icon-bank-toggle]');
  const search = fields.querySelector('[data-icon-search]');
  const empty = fields.querySelector('.icon-bank-empty');
  const chooseIcon = (name) => {
    hiddenIcon.value = name;
    for (const radio of fields.querySelectorAll('input[name="quickIcon"], input[name="bankIcon"]')) {
      radio.checked = radio.value === name;
    }
  };
  activity.addEventListener('change', () => {
    const custom = activity.value === 'custom';
    customBlock.hidden = !custom;
    customInput.required = custom;
    const preset = activityOptions.find((option) => option.value === activity.value);
    if (preset && preset.value !== 'custom') chooseIcon(preset.icon);
  });
  fields.addEventListener('change', (event) => {
    if (event.target.matches('input[name="quickIcon"], input[name="bankIcon"]')) chooseIcon(event.target.value);
  });
  toggle.addEventListener('click', () => {
    bank.hidden = !bank.hidden;
    toggle.setAttribute('aria-expanded', String(!bank.hidden));
    if (!bank.hidden) search.focus();
  });
  search.addEventListener('input', () => {
    const query = search.value.trim().toLocaleLowerCase('id-ID');
    let shown = 0;
    for (const entry of iconBank) {
      const choice = bank.querySelector(`input[value="${entry.name}"]`).closest('.icon-choice');
      const match = `${entry.label} ${entry.keywords}`.toLocaleLowerCase('id-ID').includes(query);
      choice.hidden = !match;
      if (match) shown += 1;
    }
    empty.hidden = shown > 0;
  });
}

// --- values ----------------------------------------------------------------------

function readDocuments(text) {
  return String(text ?? '').split(/[\n,]/).map((line) => line.trim()).filter(Boolean).slice(0, MAX_DOCUMENTS);
}

function editorValues(item, day) {
  if (!item) {
    return {
      activity: '', customTitle: '', subtitle: '', details: '', documents: '', attachments: [], icon: 'calendar',
      date: day, time: '09:00', durationMinutes: '', recurrence: 'once',
    };
  }
  const preset = activityOptions.find((option) => option.label === item.title && option.value !== 'custom');
  const { date, time } = wallParts(item.eventAt);
  const minutes = Number(item.durationMinutes);
  return {
    activity: preset ? preset.value : 'custom',
    customTitle: preset ? '' : item.title ?? '',
    subtitle: item.subtitle ?? '',
    details: item.details ?? '',
    documents: Array.isArray(item.documents) ? item.documents.join('\n') : '',
    attachments: Array.isArray(item.attachments) ? item.attachments : [],
    icon: typeof item.icon === 'string' && item.icon ? item.icon : 'calendar',
    date,
    time,
    durationMinutes: item.durationMinutes != null && minutes > 0 ? String(minutes) : '',
    recurrence: item.recurrence?.type === 'monthly' ? 'monthly' : 'once',
  };
}

// The schedule fields the form describes, and the attachment items of the files chosen in it
// (to be stored with the schedule); an unreadable date or time makes localDate throw.
function readSchedule(data, editing) {
  const activity = String(data.get('activity') ?? '');
  const preset = activityOptions.find((option) => option.value === activity);
  const title = activity === 'custom'
    ? String(data.get('customTitle') ?? '').trim()
    : (preset ? preset.label : activity);
  if (!title) throw userError(EDITOR_TEXT.noTitle, { validation: true });
  const civil = localDate(String(data.get('date') ?? ''), String(data.get('time') ?? '').slice(0, 5));
  const minutes = Number(data.get('durationMinutes'));
  const subtitle = String(data.get('subtitle') ?? '').trim();
  const details = String(data.get('details') ?? '').trim();
  const files = attachmentItems(data.getAll('attachments'));
  const kept = Array.isArray(editing?.attachments) ? editing.attachments : [];
  const fields = {
    type: SCHEDULE_KIND,
    durationMinutes: data.get('durationMinutes') && minutes > 0 ? minutes : null,
    title,
    subtitle,
    details,
    documents: readDocuments(data.get('documents')),
    attachments: [...kept, ...files.references],
    icon: String(data.get('icon') || 'calendar'),
    ...scheduleTimes(civil),
    recurrence: data.get('recurrence') === 'monthly' ? { type: 'monthly', day: civil.getDate() } : null,
    sourceText: [title, subtitle, details].filter(Boolean).join(' · '),
    issues: [],
  };
  return { fields, files: files.items };
}

// A moved schedule must be announced again: the done-with-reminding marks of
// the days it leaves and enters, and of every day from today on (a monthly
// schedule moves all its coming occurrences), no longer hold.
export function clearMovedReminders(previous, next, today = dateKey()) {
  if (!previous || previous.eventAt === next.eventAt) return next;
  const affected = new Set([occurrenceKey(previous.eventAt), occurrenceKey(next.eventAt)]);
  const marks = Array.isArray(previous.notifiedOccurrences) ? previous.notifiedOccurrences : [];
  return {
    ...next,
    notified: false,
    notifiedOccurrences: marks.filter((key) => !affected.has(key) && key < today),
  };
}

// Merges the edit over the stored copy inside the write, so a done mark or a
// sync made since the form opened is kept, and checks clashes there too. The
// attachment items of newly chosen files are written with it.
function saveEditedSchedule(id, fields, consent, files) {
  return transactItems((items) => {
    const stored = items.find((item) => item.id === id && isSchedule(item));
    if (!stored) throw missingSchedule();
    const merged = clearMovedReminders(stored, editedItem(stored, fields));
    assertScheduleAvailable(merged, items, consent);
    return { put: [...files, merged], result: merged };
  }, { reading: [itemWithId(id), ...clashReading({ ...fields, id })] });
}

// --- the editor --------------------------------------------------------------------

// `getItems` gives the page's item list, `selectedDay` the day a new schedule starts on,
// `revealItem` brings a saved schedule into view.
export function createScheduleEditor({ openForm, refresh, notify, revealItem, getItems, selectedDay, doc = document }) {
  return function editSchedule(item = null) {
    const editing = item ? getItems().find((stored) => stored.id === item.id) ?? item : null;
    openForm({
      title: editing ? EDITOR_TEXT.editTitle : EDITOR_TEXT.addTitle,
      description: EDITOR_TEXT.help,
      fields: editorFields(editorValues(editing, selectedDay())),
      submit: async (data) => {
        const { fields, files } = readSchedule(data, editing);
        const consent = data.get('conflictConsent') ?? undefined;
        if (!editing) {
          await persistNewItem(fields, { consent, alongside: files, revealItem, refresh, notify });
          return;
        }
        const saved = await saveEditedSchedule(editing.id, fields, consent, files);
        revealItem(saved);
        await refresh();
        notify(EDITOR_TEXT.updated);
      },
    });
    wireEditor(doc.getElementById('dialogFields'));
  };
}
