// Composer drafts per chat: debounced saving, one chat per text, and a local edit wins over a remote one.
// A secret chat's draft stays in this page's memory: its text never goes to the host or the server.
import { registerReset } from '../session/resets';
import { get, writable, type Readable } from 'svelte/store';
import { api } from '../api/api';
import { findChat } from '../chats/chats';

export interface ChatDraft {
  readonly chat_id: string;
  readonly text: string;
  readonly updated_at?: string;
}

const DEBOUNCE_MS = 400;
const DUPLICATE_MIN = 8;

const state = writable<Readonly<Record<string, string>>>({});
export const draftsByChat: Readable<Readonly<Record<string, string>>> = { subscribe: state.subscribe };

const timers = new Map<string, ReturnType<typeof setTimeout>>();
const inFlight = new Set<string>();
// Secret chats opened on this page; the chats store may not hold a chat yet when its screen opens.
const deviceOnly = new Set<string>();
// Chats for which a stored copy (server or host) holds text; a secret one is wiped when it is first opened.
const storedElsewhere = new Set<string>();

const keptOnDevice = (chatId: string) => deviceOnly.has(chatId) || findChat(chatId)?.chat.type === 'secret';

const normalized = (text: string) => text.trim().replace(/\s+/g, ' ').toLowerCase();
const isBusy = (chatId: string) => timers.has(chatId) || inFlight.has(chatId);

export const draftOf = (chatId: string) => get(state)[chatId] ?? '';

function storeText(map: Readonly<Record<string, string>>, chatId: string, text: string): Record<string, string> {
  const { [chatId]: _old, ...rest } = map;
  return text.trim() !== '' ? { ...rest, [chatId]: text } : rest;
}

function cancelTimer(chatId: string): void {
  const timer = timers.get(chatId);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(chatId);
}

// A failed save surfaces as an unhandled rejection, which the global error hooks log.
function save(chatId: string, text: string): void {
  if (text !== '' && keptOnDevice(chatId)) return;
  inFlight.add(chatId);
  void api.saveDraft(chatId, text).finally(() => inFlight.delete(chatId));
}

const clearOnServer = (chatId: string) => save(chatId, '');

/** Other chats holding the same text lose it, so one text lives in one chat. */
function dropDuplicates(chatId: string, text: string): void {
  const norm = normalized(text);
  if (norm.length < DUPLICATE_MIN) return;
  const map = get(state);
  const dupes = Object.keys(map).filter((id) => id !== chatId && !isBusy(id) && normalized(map[id]) === norm);
  if (dupes.length === 0) return;
  state.set(Object.fromEntries(Object.entries(map).filter(([id]) => !dupes.includes(id))));
  dupes.forEach(clearOnServer);
}

function setLocalDraft(chatId: string, text: string): void {
  state.set(storeText(get(state), chatId, text));
  if (text.trim() !== '') dropDuplicates(chatId, text);
}

export function setDraftDebounced(chatId: string, text: string): void {
  setLocalDraft(chatId, text);
  cancelTimer(chatId);
  timers.set(
    chatId,
    setTimeout(() => {
      timers.delete(chatId);
      save(chatId, text.trim());
    }, DEBOUNCE_MS),
  );
}

export function saveDraftNow(chatId: string, text: string): void {
  cancelTimer(chatId);
  setLocalDraft(chatId, text);
  save(chatId, text.trim());
}

export function clearDraft(chatId: string): void {
  setLocalDraft(chatId, '');
  cancelTimer(chatId);
  clearOnServer(chatId);
}

/** A stored copy of a draft arrived: remembered for a secret chat's wipe; true when the page may show it. */
function noteStoredCopy(chatId: string, text: string): boolean {
  if (text.trim() === '') storedElsewhere.delete(chatId);
  else storedElsewhere.add(chatId);
  if (!deviceOnly.has(chatId)) return true;
  wipeStoredCopy(chatId);
  return false;
}

function wipeStoredCopy(chatId: string): void {
  if (storedElsewhere.delete(chatId)) clearOnServer(chatId);
}

/**
 * A secret chat's screen opened: its drafts stay on this device from now on, and the first time a copy
 * stored by an earlier version (host table, server) is dropped here and cleared there (answers true then).
 */
export function keepDraftsOnDevice(chatId: string): boolean {
  if (deviceOnly.has(chatId)) return false;
  deviceOnly.add(chatId);
  if (!storedElsewhere.has(chatId)) return false;
  state.set(storeText(get(state), chatId, ''));
  wipeStoredCopy(chatId);
  return true;
}

export function applyRemoteDraft(draft: ChatDraft): void {
  if (!draft?.chat_id) return;
  const text = typeof draft.text === 'string' ? draft.text : '';
  if (!noteStoredCopy(draft.chat_id, text) || isBusy(draft.chat_id)) return;
  setLocalDraft(draft.chat_id, text);
}

const draftTime = (d: ChatDraft) => {
  const t = Date.parse(d.updated_at ?? '');
  return Number.isFinite(t) ? t : null;
};

export function applySyncDrafts(stored?: readonly ChatDraft[] | null): void {
  if (!stored) return;
  const list = stored.filter((d) => noteStoredCopy(d.chat_id, d.text ?? ''));
  const groups = new Map<string, ChatDraft[]>();
  for (const d of list) {
    const norm = normalized(d.text ?? '');
    if (norm.length >= DUPLICATE_MIN) groups.set(norm, [...(groups.get(norm) ?? []), d]);
  }
  const duplicates = new Set<string>();
  for (const group of groups.values()) {
    if (group.length < 2) continue;
    // Newest first; drafts without a time go last, in list order (the sort is stable).
    const ordered = [...group].sort((a, b) => (draftTime(b) ?? -Infinity) - (draftTime(a) ?? -Infinity));
    const keep = ordered[0].chat_id;
    for (const d of ordered.slice(1)) if (d.chat_id !== keep && !isBusy(d.chat_id)) duplicates.add(d.chat_id);
  }
  let map: Record<string, string> = Object.fromEntries(Object.entries(get(state)).filter(([id]) => !duplicates.has(id)));
  for (const d of list) {
    if (duplicates.has(d.chat_id) || isBusy(d.chat_id)) continue;
    map = storeText(map, d.chat_id, d.text ?? '');
  }
  state.set(map);
  duplicates.forEach(clearOnServer);
}

/** Sign-out: forget every draft and pending save. */
export function resetDrafts(): void {
  for (const id of [...timers.keys()]) cancelTimer(id);
  deviceOnly.clear();
  storedElsewhere.clear();
  state.set({});
}

registerReset({ name: 'drafts', on: 'sign-out', phase: 'stores', run: resetDrafts });
