// Past conversations, kept on the device per account (or "local" when signed out).
import { localStore, readStoredJson, writeStoredJson } from './local-storage.js';
import { firstCharacters } from './plain-text.js';

export const CHAT_SESSIONS_PREFIX = 'pilvo-chat-sessions:';
export const MAX_CONVERSATIONS = 30;
export const MAX_STORED_MESSAGES = 24;
export const TITLE_LENGTH = 72;

export function chatSessionsKey(owner) {
  return CHAT_SESSIONS_PREFIX + (owner ? String(owner) : 'local');
}

export function conversationTitle(messages) {
  const first = messages.find((message) => message.role === 'user') ?? messages[0];
  return first ? firstCharacters(first.text, TITLE_LENGTH) : '';
}

// Garbage in storage (another version, a hand edit) reads as no history.
export function readConversations(owner, storage = localStore()) {
  const value = readStoredJson(chatSessionsKey(owner), storage);
  if (!Array.isArray(value)) return [];
  return value.filter((row) => row && typeof row === 'object' && Array.isArray(row.messages));
}

// Puts the conversation first (replacing its older copy) and keeps the newest 30.
// Storage failures are ignored: history is a convenience, never a blocker.
export function storeConversation(owner, { id, messages, updatedAt = new Date().toISOString() }, storage = localStore()) {
  const kept = messages
    .filter((message) => (message.role === 'user' || message.role === 'assistant') && typeof message.text === 'string' && message.text)
    .slice(-MAX_STORED_MESSAGES)
    .map(({ role, text }) => ({ role, text }));
  if (!id || kept.length === 0) return false;
  const entry = { id, title: conversationTitle(kept), updatedAt, messages: kept };
  const rows = [entry, ...readConversations(owner, storage).filter((row) => row.id !== id)].slice(0, MAX_CONVERSATIONS);
  return writeStoredJson(chatSessionsKey(owner), rows, storage);
}
