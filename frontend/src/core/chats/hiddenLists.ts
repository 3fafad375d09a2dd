// Chats and messages removed "for me": remembered on this device only, never on the server.
import { writable, type Readable } from 'svelte/store';
import { isRecord } from '../model/guards';
import { readJson, writeJson } from '../platform/storage';

export type HiddenMap = Readonly<Record<string, number>>;

const CHATS_KEY = 'korvallin.hiddenChats.v1';
const MESSAGES_KEY = 'korvallin.hiddenMessages.v1';

export function readLocalMap(key: string): HiddenMap {
  const value = readJson(key);
  if (!isRecord(value)) return {};
  return Object.fromEntries(Object.entries(value).filter(([, t]) => typeof t === 'number')) as HiddenMap;
}

export function writeLocalMap(key: string, map: HiddenMap): void {
  writeJson(key, map);
}

function persistedMap(key: string) {
  let current = readLocalMap(key);
  // A broken or missing key is rewritten at once, so the next start reads a clean value.
  writeLocalMap(key, current);
  const store = writable<HiddenMap>(current);
  const set = (next: HiddenMap) => {
    current = next;
    writeLocalMap(key, next);
    store.set(next);
  };
  return { store, current: () => current, set };
}

const chats = persistedMap(CHATS_KEY);
const messages = persistedMap(MESSAGES_KEY);

export const hiddenChats: Readable<HiddenMap> = { subscribe: chats.store.subscribe };
export const hiddenMessages: Readable<HiddenMap> = { subscribe: messages.store.subscribe };

export function hideChatLocally(chatId: string): void {
  chats.set({ ...chats.current(), [chatId]: Date.now() });
}

export function unhideChat(chatId: string): void {
  if (!(chatId in chats.current())) return;
  const { [chatId]: _gone, ...rest } = chats.current();
  chats.set(rest);
}

interface SummaryLike {
  readonly chat?: { readonly id?: string; readonly updated_at?: string };
  readonly id?: string;
}

function summaryChatId(s: SummaryLike): string | undefined {
  return typeof s.chat?.id === 'string' ? s.chat.id : s.id;
}

/** A hidden chat shows again once it changed after it was hidden. */
export function withoutHiddenChats<T extends SummaryLike>(summaries: readonly T[]): T[] {
  const hidden = chats.current();
  return summaries.filter((s) => {
    const id = summaryChatId(s);
    if (id === undefined || !(id in hidden)) return true;
    const updated = Date.parse(s.chat?.updated_at ?? '');
    return Number.isFinite(updated) && updated > hidden[id];
  });
}

export function hideMessageLocally(messageId: string): void {
  messages.set({ ...messages.current(), [messageId]: Date.now() });
}

export function isMessageHidden(messageId: string): boolean {
  return messageId in messages.current();
}

export function withoutHiddenMessages<T extends { readonly id: string }>(list: readonly T[]): T[] {
  const hidden = messages.current();
  return list.filter((m) => !(m.id in hidden));
}
