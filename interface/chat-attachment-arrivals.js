// Every way a file reaches the conversation: the camera button and the
// screenshot button with their pickers, a shopping plan's receipt upload, a file
// pasted into the command line or dropped onto the conversation, the Android
// host's shares, and the web share target's hand-over.
import { decodeBase64 } from './base64.js';
import { NATIVE_SHARE_EVENT, nativeShareFiles, takePendingShare } from './mobile-host.js';
import { SHOPPING_RECEIPT_EVENT } from './shopping-tab.js';

export const ARRIVAL_TEXT = Object.freeze({
  undecodable: 'Foto dari perangkat belum dapat dibuka.',
  nativeName: 'foto-pilvo',
  sharedName: 'foto-dari-perangkat',
});

// Where the share target leaves the shared file for the page.
const SHARED_FILE_PATH = '/__pilvo_shared';
const SHARED_QUERY = 'shared';

const filesOf = (transfer) => Array.from(transfer?.files ?? []);
const carriesFiles = (transfer) => Array.from(transfer?.types ?? []).includes('Files');

// The file name of a content disposition, or `fallback`.
export function dispositionName(header, fallback) {
  const encoded = /filename\*\s*=\s*UTF-8''([^;]+)/i.exec(header ?? '');
  if (encoded) {
    try {
      return decodeURIComponent(encoded[1].trim()) || fallback;
    } catch {
      // Not percent-encoded after all: the plain name below, if any.
    }
  }
  const plain = /filename\s*=\s*(?:"([^"]*)"|([^;]*))/i.exec(header ?? '');
  return (plain?.[1] ?? plain?.[2] ?? '').trim() || fallback;
}

// Files from the host's share detail; null when one of them cannot be decoded.
export function nativeFiles(detail) {
  try {
    return nativeShareFiles(detail).map(({ mime, data, name }) => new File([decodeBase64(data)], name || ARRIVAL_TEXT.nativeName, { type: mime }));
  } catch {
    return null;
  }
}

// `chooseFiles(files, planId)` and `chooseScreenshots(files)` take what arrives. Returns
// { pickFiles(planId), pickScreenshots() }, which open the pickers, and `takeWaiting()`,
// which takes what the host or the share target left before the page was ready.
export function wireArrivals({ doc, win, notify, chooseFiles, chooseScreenshots }) {
  const picker = doc.getElementById('chatAttachment');
  const screenshotPicker = doc.getElementById('statementScreenshots');
  const commandInput = doc.getElementById('commandInput');
  const conversation = doc.getElementById('conversation');
  let pickerPlan = null;

  function pickFiles(planId = null) {
    pickerPlan = planId;
    picker.value = '';
    picker.click();
  }

  function pickScreenshots() {
    screenshotPicker.value = '';
    screenshotPicker.click();
  }

  function fromHost(detail) {
    const files = nativeFiles(detail);
    if (files === null) notify(ARRIVAL_TEXT.undecodable);
    else if (files.length > 0) chooseFiles(files, null);
  }

  async function fromShareTarget() {
    const address = new URL(win.location.href);
    if (address.searchParams.get(SHARED_QUERY) !== '1') return;
    address.searchParams.delete(SHARED_QUERY);
    win.history.replaceState(win.history.state, '', address.pathname + address.search + address.hash);
    try {
      const response = await fetch(SHARED_FILE_PATH, { cache: 'no-store' });
      const disposition = response.headers.get('content-disposition');
      // Only the share target's own answer carries a disposition; anything else is not a shared file.
      if (!response.ok || !disposition) return;
      const blob = await response.blob();
      chooseFiles([new File([blob], dispositionName(disposition, ARRIVAL_TEXT.sharedName), { type: blob.type })], null);
    } catch {
      // Nothing was shared after all: the page opens without an attachment.
    }
  }

  doc.getElementById('chooseAttachment')?.addEventListener('click', () => pickFiles());
  doc.getElementById('chooseStatementScreenshots')?.addEventListener('click', pickScreenshots);
  picker.addEventListener('change', () => {
    const files = Array.from(picker.files ?? []);
    picker.value = '';
    if (files.length > 0) chooseFiles(files, pickerPlan);
  });
  screenshotPicker.addEventListener('change', () => {
    const files = Array.from(screenshotPicker.files ?? []);
    screenshotPicker.value = '';
    if (files.length > 0) chooseScreenshots(files);
  });
  doc.addEventListener(SHOPPING_RECEIPT_EVENT, (event) => {
    if (event.detail?.planId) pickFiles(event.detail.planId);
  });
  commandInput?.addEventListener('paste', (event) => {
    const files = filesOf(event.clipboardData);
    if (files.length === 0) return;
    event.preventDefault();
    chooseFiles(files, null);
  });
  conversation?.addEventListener('dragover', (event) => {
    if (!carriesFiles(event.dataTransfer)) return;
    event.preventDefault();
    conversation.classList.add('is-dropping');
  });
  conversation?.addEventListener('dragleave', (event) => {
    if (!conversation.contains(event.relatedTarget)) conversation.classList.remove('is-dropping');
  });
  conversation?.addEventListener('drop', (event) => {
    conversation.classList.remove('is-dropping');
    const files = filesOf(event.dataTransfer);
    if (files.length === 0) return;
    event.preventDefault();
    chooseFiles(files, null);
  });
  win.addEventListener(NATIVE_SHARE_EVENT, (event) => fromHost(event.detail));

  return {
    pickFiles,
    pickScreenshots,
    takeWaiting() {
      let waiting = [];
      try {
        waiting = takePendingShare(win);
      } catch {
        // What the host left cannot even be read: nothing to open.
        notify(ARRIVAL_TEXT.undecodable);
      }
      if (waiting.length > 0) fromHost(waiting);
      return fromShareTarget();
    },
  };
}
