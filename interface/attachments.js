// Files that belong to records: the attach field of the forms, the attachment
// items made from the chosen files, the link buttons that open them, and the
// preview dialog. A record keeps references ({ id, name, size }) to attachment
// items, which hold the file itself on this device.
import { createItem, ownedItem } from './db.js';
import { attachmentReference } from './receipt-store.js';
import { DIALOG_CLOSE_EVENT, escapeHtml, icon, showDetails } from './ui.js';
import { userError } from './user-error.js';

export const ATTACHMENT_TEXT = Object.freeze({
  label: 'Lampirkan berkas',
  choose: 'Pilih berkas',
  none: 'Belum ada berkas',
  chosen: ' berkas dipilih',
  hint: 'Maksimal 5 berkas, total 10 MB.',
  tooMany: 'Pilih maksimal 5 berkas dengan total 10 MB.',
  defaultName: 'Lampiran',
  open: 'Buka',
  missing: 'Foto belum tersedia di perangkat ini.',
  pdfHint: 'Jika pratinjau PDF tidak tampil, gunakan Unduh.',
  noPreview: 'Pratinjau jenis berkas ini tidak tersedia. Gunakan Unduh untuk membukanya.',
  download: 'Unduh',
});

export const MAX_ATTACHMENTS = 5;
export const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024;
// A preview's temporary address outlives its dialog this long, so a download started from it finishes.
const RELEASE_AFTER_MS = 60_000;
const IMAGE_TYPES = new Set(['image/jpeg', 'image/png', 'image/webp', 'image/gif']);

// The attach field of a form: a multiple file input named `attachments` with a live count.
// `existing` references are listed as links above it.
export function attachmentField(existing = []) {
  const current = existing.length > 0 ? `<div class="attachment-current">${attachmentLinks(existing)}</div>` : '';
  return '<div class="field field-full attachment-field">'
    + `<span class="field-label" id="attachmentsLabel">${ATTACHMENT_TEXT.label}</span>`
    + current
    + '<div class="attachment-choose">'
    + `<label class="ghost-button with-icon attachment-pick">${icon('plus')}<span>${ATTACHMENT_TEXT.choose}</span>`
    + '<input class="visually-hidden" type="file" name="attachments" multiple aria-labelledby="attachmentsLabel" aria-describedby="attachmentsHint attachmentsCount"></label>'
    + `<span id="attachmentsCount" class="attachment-count" data-attachment-count aria-live="polite">${ATTACHMENT_TEXT.none}</span>`
    + '</div>'
    + `<small id="attachmentsHint" class="field-help">${ATTACHMENT_TEXT.hint}</small>`
    + '</div>';
}

const isRealFile = (value) => typeof Blob === 'function' && value instanceof Blob && value.size > 0;

// New attachment items for the chosen files (a form's `attachments` values; empty ones are
// left out) and their references, for the caller to store in the same transaction as the
// record that refers to them. More than five files or more than 10 MB together are refused.
export function attachmentItems(values) {
  const files = Array.from(values ?? []).filter(isRealFile);
  const total = files.reduce((sum, file) => sum + file.size, 0);
  if (files.length > MAX_ATTACHMENTS || total > MAX_ATTACHMENT_BYTES) {
    throw userError(ATTACHMENT_TEXT.tooMany, { validation: true });
  }
  const items = files.map((file) => createItem({ type: 'attachment', name: file.name || ATTACHMENT_TEXT.defaultName, blob: file }));
  return { items, references: items.map(attachmentReference) };
}

const referenceName = (reference) => (typeof reference?.name === 'string' && reference.name) || ATTACHMENT_TEXT.defaultName;

// One button per reference; a click anywhere on it opens the file's preview.
export function attachmentLinks(references) {
  const list = (Array.isArray(references) ? references : []).filter((reference) => typeof reference?.id === 'string');
  if (list.length === 0) return '';
  return '<div class="attachment-links">' + list.map((reference) => {
    const name = referenceName(reference);
    return `<button type="button" class="attachment-link" data-attachment-id="${escapeHtml(reference.id)}"`
      + ` aria-label="${escapeHtml(`${ATTACHMENT_TEXT.open} ${name}`)}">${icon('book')}<span>${escapeHtml(name)}</span></button>`;
  }).join('') + '</div>';
}

function previewMarkup(file, url, name) {
  if (IMAGE_TYPES.has(file.type)) {
    return `<figure class="attachment-preview"><img src="${escapeHtml(url)}" alt="${escapeHtml(name)}"></figure>`;
  }
  if (file.type === 'application/pdf') {
    return `<p class="attachment-preview-note">${ATTACHMENT_TEXT.pdfHint}</p>`
      + `<iframe class="attachment-frame" sandbox src="${escapeHtml(url)}" title="${escapeHtml(name)}"></iframe>`;
  }
  return `<p class="attachment-preview-note">${ATTACHMENT_TEXT.noPreview}</p>`;
}

function download(url, name, doc) {
  const link = doc.createElement('a');
  link.href = url;
  link.download = name;
  doc.body.append(link);
  link.click();
  link.remove();
}

// The preview dialog of `file` (a Blob, or nothing when this device does not hold it).
export function previewAttachment(file, name = ATTACHMENT_TEXT.defaultName, { doc = document } = {}) {
  if (!file) {
    return showDetails({ title: name, content: `<p class="attachment-preview-note">${ATTACHMENT_TEXT.missing}</p>`, variant: 'attachment' });
  }
  const url = URL.createObjectURL(file);
  const control = showDetails({
    title: name,
    content: previewMarkup(file, url, name),
    variant: 'attachment',
    actions: [{ label: ATTACHMENT_TEXT.download, primary: true, run: () => download(url, name, doc) }],
  });
  doc.getElementById('detailDialog')?.addEventListener(DIALOG_CLOSE_EVENT, () => {
    setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS);
  }, { once: true });
  return control;
}

function showCount(input) {
  const count = input.closest('.attachment-field')?.querySelector('[data-attachment-count]');
  if (!count) return;
  const chosen = input.files?.length ?? 0;
  count.textContent = chosen > 0 ? `${chosen}${ATTACHMENT_TEXT.chosen}` : ATTACHMENT_TEXT.none;
}

// Wires every attach field and link button of the page, present and future, once.
// Returns { open(id, name) }, which previews the attachment item `id`.
export function initializeAttachments({ doc = document } = {}) {
  async function open(id, name) {
    const item = await ownedItem(id).catch(() => null);
    previewAttachment(item?.blob ?? null, item?.name || name || ATTACHMENT_TEXT.defaultName, { doc });
  }

  doc.addEventListener('change', (event) => {
    if (event.target.matches?.('.attachment-field input[type="file"]')) showCount(event.target);
  });
  doc.addEventListener('reset', (event) => {
    for (const input of event.target.querySelectorAll?.('.attachment-field input[type="file"]') ?? []) {
      // The form's own reset empties the input after this event.
      queueMicrotask(() => showCount(input));
    }
  });
  doc.addEventListener('click', async (event) => {
    const button = event.target.closest?.('[data-attachment-id]');
    if (!button || button.disabled) return;
    button.disabled = true;
    try {
      await open(button.dataset.attachmentId, button.textContent.trim());
    } finally {
      button.disabled = false;
    }
  });
  return { open };
}
