// The attachment panel above the command line: what file is attached, how its
// reading goes, and the buttons to read, fill in by hand, take the next file or
// remove it. It draws what the chat attachments module tells it and reports
// the buttons pressed; it keeps no state of its own.
import { escapeHtml, icon } from './ui.js';

const PANEL_TEXT = Object.freeze({
  label: 'Lampiran percakapan',
  progress: 'Proses foto',
  manual: 'Isi manual',
  clear: 'Hapus',
  next: (count) => `Berikutnya (${count})`,
});

function markup() {
  return '<div class="attachment-card">'
    + `<div class="attachment-thumb" data-panel="thumb"><span data-panel="icon">${icon('receipt')}</span></div>`
    + '<div class="attachment-body">'
    + '<p class="attachment-kind" data-panel="kind"></p>'
    + '<p class="attachment-name" data-panel="name"></p>'
    + '<p class="attachment-status" data-panel="status" role="status" aria-live="polite"></p>'
    + '<p class="attachment-note" data-panel="note" hidden></p>'
    + `<progress class="attachment-progress" data-panel="progress" max="1" aria-label="${escapeHtml(PANEL_TEXT.progress)}" hidden></progress>`
    + '</div></div>'
    + '<div class="attachment-actions">'
    + '<button type="button" class="primary-button" data-panel="read"></button>'
    + `<button type="button" class="ghost-button" data-panel="manual">${PANEL_TEXT.manual}</button>`
    + '<button type="button" class="ghost-button" data-panel="next" hidden></button>'
    + `<button type="button" class="ghost-button attachment-clear" data-panel="clear">${PANEL_TEXT.clear}</button>`
    + '</div>';
}

// `panel` is the page's `chatAttachmentPanel`; `on` maps read, manual, next and clear to
// what they do. Returns { render(view) }, with view:
//   { shown, state, kind, name, status, note, previewUrl, previewAlt, busy, progress (fraction or null),
//     readLabel, readDisabled, manualShown, manualDisabled, nextCount (0: hidden) }
export function createAttachmentPanel(panel, on) {
  panel.setAttribute('aria-label', PANEL_TEXT.label);
  panel.innerHTML = markup();
  const part = (name) => panel.querySelector(`[data-panel="${name}"]`);
  const parts = Object.fromEntries(['thumb', 'icon', 'kind', 'name', 'status', 'note', 'progress', 'read', 'manual', 'next', 'clear']
    .map((name) => [name, part(name)]));
  for (const action of ['read', 'manual', 'next', 'clear']) parts[action].addEventListener('click', () => on[action]());

  // The photo's own preview, or the receipt icon for a PDF and while there is none.
  let preview = null;
  function showPreview({ previewUrl, previewAlt }) {
    if (preview && preview.getAttribute('src') !== (previewUrl ?? null)) {
      preview.remove();
      preview = null;
    }
    if (previewUrl && !preview) {
      preview = panel.ownerDocument.createElement('img');
      preview.src = previewUrl;
      parts.thumb.append(preview);
    }
    if (preview) preview.alt = previewAlt;
    parts.icon.hidden = Boolean(preview);
  }

  function render(view) {
    panel.hidden = !view.shown;
    panel.dataset.state = view.state;
    showPreview(view.shown ? view : {});
    if (!view.shown) return;
    parts.kind.textContent = view.kind;
    parts.name.textContent = view.name;
    parts.status.textContent = view.status;
    parts.note.textContent = view.note;
    parts.note.hidden = !view.note;
    parts.progress.hidden = !view.busy;
    if (typeof view.progress === 'number') parts.progress.value = view.progress;
    else parts.progress.removeAttribute('value');
    parts.read.textContent = view.readLabel;
    parts.read.disabled = view.readDisabled;
    parts.manual.hidden = !view.manualShown;
    parts.manual.disabled = view.manualDisabled;
    parts.next.hidden = !(view.nextCount > 0);
    parts.next.textContent = PANEL_TEXT.next(view.nextCount);
  }

  return { render };
}
