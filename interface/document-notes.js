// A document read in the conversation kept as a note of "Catatan & Dokumen":
// one note per file (known again by the digest of its bytes), with the file as
// its attachment. Saving the same file again updates its title and text.
import { STORE_TEXT, createItem, currentOwner, deleteItem, saveItem } from './db.js';
import { readStored, writeStored } from './local-storage.js';
import { attachmentReference, receiptFingerprint } from './receipt-store.js';
import { ERROR_CODES, userError } from './user-error.js';

// The notes log of the notes panel: a JSON list of entries.
export const NOTES_KEY = 'pilvo-feature-notes-notes';

// Dispatched on the document when a log entry was saved; no detail.
export const FEATURE_SAVED_EVENT = 'pilvo:feature-saved';

export const NOTE_TEXT = Object.freeze({
  unreadable: 'Catatan lama belum dapat dibaca; tidak diubah.',
  full: 'Penyimpanan penuh. Catatan belum disimpan.',
  defaultName: 'Dokumen',
});

const unreadable = () => userError(NOTE_TEXT.unreadable, { validation: true });

function readNotes(storage) {
  const text = readStored(NOTES_KEY, storage);
  if (text === null) return [];
  let list;
  try {
    list = JSON.parse(text);
  } catch {
    throw unreadable();
  }
  if (!Array.isArray(list)) throw unreadable();
  return list;
}

const noteOf = (list, digest) => list.findIndex((note) => note?.documentFingerprint === digest);
const attachmentsOf = (note) => (Array.isArray(note?.fields?.attachments) ? note.fields.attachments : []);

// Resolves the saved note. The file's attachment item is stored for `owner`, the active account
// unless given, or not at all. `now` and `storage` are for tests.
export async function saveDocumentNote(file, { title, text }, {
  owner = currentOwner(), now = () => new Date(), storage, doc = globalThis.document,
} = {}) {
  const digest = await receiptFingerprint(file);
  if (currentOwner() !== owner) throw userError(STORE_TEXT.ownerChangedSave, { code: ERROR_CODES.ownerChanged });
  const notes = readNotes(storage);
  const earlier = notes[noteOf(notes, digest)];
  let made = null;
  if (attachmentsOf(earlier).length === 0) {
    made = createItem({ type: 'attachment', name: String(file.name || NOTE_TEXT.defaultName), blob: file });
    await saveItem(made);
  }
  try {
    // Read again: an entry edited while the file was stored is kept.
    const list = readNotes(storage);
    const index = noteOf(list, digest);
    const previous = index >= 0 ? list[index] : null;
    const kept = attachmentsOf(previous);
    const at = now().toISOString();
    const note = {
      ...(previous && typeof previous === 'object' ? previous : {}),
      documentFingerprint: digest,
      fields: {
        ...(previous?.fields ?? {}),
        title,
        note: text,
        documents: '',
        attachments: kept.length > 0 || !made ? kept : [attachmentReference(made)],
      },
      createdAt: previous?.createdAt ?? at,
      updatedAt: at,
    };
    if (index >= 0) list[index] = note;
    else list.push(note);
    if (!writeStored(NOTES_KEY, JSON.stringify(list), storage)) throw userError(NOTE_TEXT.full, { validation: true });
    doc?.dispatchEvent(new CustomEvent(FEATURE_SAVED_EVENT));
    return note;
  } catch (error) {
    if (made) await deleteItem(made.id).catch(() => {});
    throw error.message === NOTE_TEXT.unreadable ? error : userError(NOTE_TEXT.full, { validation: true, cause: error });
  }
}
