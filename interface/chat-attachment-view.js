// What the chat attachments show of their state: the attachment panel's view
// and the snapshot they publish (which the popup view's quick panel draws).
import { isReadableFile, suggestedDestination } from './chat-attachment-rules.js';

export const VIEW_TEXT = Object.freeze({
  unnamed: 'Foto dari perangkat',
  localReading: 'Dibaca di perangkat ini · tidak perlu masuk akun',
  kindPdf: 'Dokumen PDF',
  kindReady: 'Hasil pembacaan siap',
  kindPhoto: 'Foto terlampir',
  kindLocal: 'Pembaca lokal',
  readSignIn: 'Masuk untuk membaca',
  readAgain: 'Coba baca lagi',
  readReview: 'Periksa hasil',
  readBusy: 'Membaca…',
  read: 'Baca struk',
  readScreenshots: 'Baca mutasi',
  retryScreenshots: 'Coba lagi',
  screenshotsName: (count) => `${count} foto mutasi rekening`,
});

const busy = (state) => state.panelState === 'reading';
const hasScreenshots = (state) => state.screenshots.length > 0;
const unreadable = (state) => Boolean(state.file) && !isReadableFile(state.file);

function kindLabel(state) {
  if (hasScreenshots(state)) return VIEW_TEXT.kindLocal;
  if (state.file?.type === 'application/pdf') return VIEW_TEXT.kindPdf;
  return state.panelState === 'ready' ? VIEW_TEXT.kindReady : VIEW_TEXT.kindPhoto;
}

function readLabel(state) {
  if (hasScreenshots(state)) {
    return state.panelState === 'error' ? VIEW_TEXT.retryScreenshots : busy(state) ? VIEW_TEXT.readBusy : VIEW_TEXT.readScreenshots;
  }
  switch (state.panelState) {
    case 'needs-account': return VIEW_TEXT.readSignIn;
    case 'error': return VIEW_TEXT.readAgain;
    case 'ready': return state.result ? VIEW_TEXT.readReview : VIEW_TEXT.read;
    case 'reading': return VIEW_TEXT.readBusy;
    default: return VIEW_TEXT.read;
  }
}

function shownName(state) {
  if (hasScreenshots(state)) return VIEW_TEXT.screenshotsName(state.screenshots.length);
  return state.file?.name || VIEW_TEXT.unnamed;
}

// The panel's view (see createAttachmentPanel); `readsLocally` when this machine reads the
// file, which needs no account.
export function panelView(state, { readsLocally }) {
  const screenshots = hasScreenshots(state);
  return {
    shown: Boolean(state.file) || screenshots,
    state: state.panelState,
    kind: kindLabel(state),
    name: shownName(state),
    status: state.status,
    note: state.file && readsLocally && !unreadable(state) ? VIEW_TEXT.localReading : '',
    previewUrl: state.previewUrl,
    previewAlt: `Pratinjau ${state.file?.name || 'foto'}`,
    busy: busy(state),
    progress: state.phase === 'uploading' || (screenshots && busy(state)) ? state.progress : null,
    readLabel: readLabel(state),
    readDisabled: busy(state) || unreadable(state) || (screenshots && !state.screenshotsValid),
    manualShown: !busy(state) && !screenshots,
    manualDisabled: unreadable(state),
    nextCount: state.saved ? state.queue.length : 0,
  };
}

export function attachmentSnapshot(state) {
  return {
    fileName: state.file || hasScreenshots(state) ? shownName(state) : '',
    previewUrl: state.previewUrl,
    result: state.result,
    state: state.panelState,
    message: state.status,
    busy: busy(state),
    saved: state.saved,
    phase: state.phase,
    progress: state.progress,
    savedId: state.savedRecord?.id ?? '',
    duplicate: state.duplicate,
    review: state.review,
    queueCount: state.queue.length,
    destination: suggestedDestination(state.preferred, state.result),
    plans: state.plans,
    planId: state.planId,
  };
}
