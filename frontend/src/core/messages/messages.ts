// Per-chat messages in display order, reconciled from the optimistic copy, the local cache and the server.
import { readChatMessage, readKeyed, readList, recordOrEmpty } from '../model/readers';
import { registerReset } from '../session/resets';
import { get, writable, type Readable } from 'svelte/store';
import { api } from '../api/api';
import { readingChatId } from '../chats/activeChat';
import { chats, deriveChatsFrom, findChat, refreshChatsFromMessages, reloadChat } from '../chats/chats';
import type { ChatMessage } from '../model/types';
import { isNetworkError } from '../platform/errors';
import { hideMessageLocally } from '../chats/hiddenLists';
import {
  dedupeMessages,
  indexList,
  isUnconfirmedMessage,
  leavesGap,
  mergeInOrder,
  mergeIncomingBatch,
  mergeIncomingMessage,
  type ListIndex,
  mergeServerPage,
  overlayMessage,
  CONFIRMED_ORDER,
  confirmedRank,
  missingFromPage,
  oldestOf,
  placeAfterNewest,
  replaceLocalInList,
  sameList,
  startingAt,
} from './messageMerge';
import { isMessageGone, markMessageDeleted, resetDeletedMessages } from './tombstones';

export interface PinnedMessage {
  readonly message_id: string;
  readonly pinned_by?: string;
  readonly pinned_at?: string;
  readonly message?: ChatMessage;
}

type ByChat<T> = Readonly<Record<string, readonly T[]>>;

const PAGE = 50;
const MAX_FIND_PAGES = 48;
const WARMUP_GAP_MS = 180;

const messagesState = writable<ByChat<ChatMessage>>({});
// Counts the store's resets; a cache pass that began before one drops what it read.
let storeGeneration = 0;
let hydrating: Promise<void> | null = null;
const pinsState = writable<ByChat<PinnedMessage>>({});
export const messagesByChat: Readable<ByChat<ChatMessage>> = { subscribe: messagesState.subscribe };
export const pinnedMessagesByChat: Readable<ByChat<PinnedMessage>> = { subscribe: pinsState.subscribe };

const listOf = (chatId: string): readonly ChatMessage[] => get(messagesState)[chatId] ?? [];
const pageOf = (answer: unknown): ChatMessage[] => readList(recordOrEmpty(answer).messages, readChatMessage);
const browserOffline = () => typeof navigator !== 'undefined' && navigator.onLine === false;

// After a sync the map holds thousands of chats: one chat's new list is written into it and the same map published
// again (a store always tells its readers of an object it is given), since copying the map costs milliseconds
// on every edit or arrival.
function setList(chatId: string, list: readonly ChatMessage[]): void {
  const map = get(messagesState) as Record<string, readonly ChatMessage[]>;
  map[chatId] = list;
  messagesState.set(map);
  refreshChatsFromMessages([chatId]);
}

/** Applies fn to a loaded chat only; chats never loaded stay absent. */
function updateLoaded(chatId: string, fn: (list: readonly ChatMessage[]) => readonly ChatMessage[]): void {
  const map = get(messagesState);
  const list = map[chatId];
  if (!list) return;
  const next = fn(list);
  if (next !== list) setList(chatId, next);
}

const patchWhere = (list: readonly ChatMessage[], test: (m: ChatMessage) => boolean, patch: (m: ChatMessage) => ChatMessage) =>
  list.some(test) ? list.map((m) => (test(m) ? patch(m) : m)) : list;

/** The id index of each chat's current list, kept while appends extend it, rebuilt when the list is replaced. */
const indexes = new Map<string, { list: readonly ChatMessage[]; index: ListIndex }>();

/** Chats warmed since the session began: the snapshot and the sync that follows it warm each chat once. */
const warmed = new Set<string>();

/** Chats whose newest server page is merged: their loaded list tells which message is the last one. */
const complete = new Set<string>();
/** Chats whose newest page a chat row asked for and that is still on its way. */
const wantedNewest = new Set<string>();

/** Empties both stores; used when another account takes over this page. */
export function resetMessages(): void {
  hydrating = null;
  storeGeneration += 1;
  messagesState.set({});
  pinsState.set({});
  warmed.clear();
  indexes.clear();
  complete.clear();
  resetDeletedMessages();
}

/** A chat's list with a cached page, and then a server page, merged in. */
function withPages(current: readonly ChatMessage[], cached: readonly ChatMessage[], server: readonly ChatMessage[] | null) {
  const next: readonly ChatMessage[] = cached.length > 0 ? dedupeMessages([...current, ...cached]) : current;
  return server ? mergeServerPage(next, server) : next;
}

/** `from`: where the list starts now (a newest page that left a gap), or empty for all of it. */
export function mergeLoadedMessages(chatId: string, cached: readonly ChatMessage[], server: readonly ChatMessage[] | null, from = ''): void {
  const current = listOf(chatId);
  const next = withPages(startingAt(current, from), startingAt(cached, from), server);
  const map = get(messagesState);
  if (map[chatId] && sameList(next, current)) {
    messagesState.set(map);
    refreshChatsFromMessages([chatId]);
  } else setList(chatId, next);
}

function mergeMessagePage(chatId: string, page: readonly ChatMessage[]): void {
  setList(chatId, dedupeMessages([...listOf(chatId), ...page]));
}

async function cachedPage(chatId: string, before?: string): Promise<ChatMessage[]> {
  try {
    return pageOf(await api.getLocalMessages(chatId, before, PAGE));
  } catch {
    return [];
  }
}

/** The host's cache drops its copy of a message too, so its pages never answer it again. */
const forgetCached = (chatId: string, id: string) => void api.forgetLocalMessage(chatId, id).catch(() => undefined);

/** Messages known before a server page was asked for that the page shows deleted since: they go for good, here
 * and from the host's cache, which no event told. */
function dropDeletedSince(chatId: string, known: readonly ChatMessage[], page: readonly ChatMessage[], before?: string): number {
  const gone = missingFromPage(known, page, PAGE, before);
  for (const id of gone) {
    markMessageDeleted(id);
    forgetCached(chatId, id);
  }
  return gone.length;
}

/** `loadedBefore`: what the chat held when the messages in question may have begun to be missed (a reconnect
 * hands over the list as the link came back); the list as it is by default. */
export async function loadMessages(chatId: string, loadedBefore: readonly ChatMessage[] = listOf(chatId)): Promise<void> {
  seedChatPreviewMessage(chatId);
  const cached = await cachedPage(chatId);
  if (cached.length > 0) mergeLoadedMessages(chatId, cached, null);
  if (browserOffline()) return;
  const known = [...listOf(chatId), ...cached];
  try {
    const server = pageOf(await api.listMessages(chatId, undefined, PAGE));
    dropDeletedSince(chatId, known, server);
    // A short page is the whole chat: an empty list then means it has no messages left.
    if (server.length < PAGE) complete.add(chatId);
    // Past a gap the list starts at the newest page, and paging back brings the rest in order.
    mergeLoadedMessages(chatId, cached, server, leavesGap(loadedBefore, cached, server, PAGE) ? oldestOf(server) : '');
  } catch (error) {
    if (cached.length > 0) mergeLoadedMessages(chatId, cached, null);
    if (!isNetworkError(error)) throw error;
  }
}

/** What an older page is asked before: the oldest loaded message of the time `before`, by its id, as the server
 * and the host's cache page from a message; by the time itself, a message of the same millisecond just older than
 * it (a forward's comment, two people sending at once) would never be asked for. */
function pageStart(chatId: string, before: string): string {
  return listOf(chatId).find((m) => m.created_at === before && !isUnconfirmedMessage(m))?.id ?? before;
}

export async function loadOlderMessages(chatId: string, before: string): Promise<number> {
  const start = pageStart(chatId, before);
  const cached = await cachedPage(chatId, start);
  if (cached.length > 0) mergeMessagePage(chatId, cached);
  if (browserOffline()) return cached.length;
  const known = [...listOf(chatId), ...cached];
  try {
    const server = pageOf(await api.listMessages(chatId, start, PAGE));
    if (dropDeletedSince(chatId, known, server, before) > 0 || server.length > 0) mergeMessagePage(chatId, server);
    return Math.max(cached.length, server.length);
  } catch (error) {
    if (!isNetworkError(error)) throw error;
    return cached.length;
  }
}

export const hasMessage = (chatId: string, messageId: string) => listOf(chatId).some((m) => m.id === messageId);

export async function ensureMessageInChat(chatId: string, messageId: string): Promise<boolean> {
  if (messageId === '' || hasMessage(chatId, messageId)) return true;
  for (let i = 0; i < MAX_FIND_PAGES; i += 1) {
    if (hasMessage(chatId, messageId)) return true;
    const list = listOf(chatId);
    if (list.length === 0) {
      await loadMessages(chatId);
      continue;
    }
    if ((await loadOlderMessages(chatId, list[0].created_at ?? '')) === 0) {
      await loadMessages(chatId);
      return hasMessage(chatId, messageId);
    }
  }
  return hasMessage(chatId, messageId);
}

export function seedChatPreviewMessage(chatId: string, messageId?: string): void {
  const last = findChat(chatId)?.last_message;
  if (!last || last.chat_id !== chatId || (messageId !== undefined && messageId !== last.id)) return;
  if (hasMessage(chatId, last.id)) return;
  setList(chatId, dedupeMessages([...listOf(chatId), last]));
}

export function mergeSyncMessages(list: readonly ChatMessage[]): void {
  const map: Record<string, readonly ChatMessage[]> = { ...get(messagesState) };
  const byChat = new Map<string, ChatMessage[]>();
  for (const m of list) {
    if (!m?.chat_id) continue;
    const batch = byChat.get(m.chat_id);
    if (batch) batch.push(m);
    else byChat.set(m.chat_id, [m]);
  }
  for (const [chatId, batch] of byChat) map[chatId] = dedupeMessages(mergeIncomingBatch(map[chatId] ?? [], batch));
  messagesState.set(map);
  refreshChatsFromMessages(byChat.keys());
}

/** Changed messages of many chats merged into the chats already loaded; the rest stay unloaded. */
export function mergeChangedMessages(list: readonly ChatMessage[]): void {
  const map = get(messagesState);
  const loaded = list.filter((m) => map[m?.chat_id] !== undefined);
  if (loaded.length > 0) mergeSyncMessages(loaded);
}

const asRead = (m: ChatMessage): ChatMessage => ({ ...m, is_read: true, send_status: 'read' });

export function applyReadsFromSync(reads: ReadonlyArray<{ chat_id: string; message_id: string }>): void {
  for (const r of reads) updateLoaded(r.chat_id, (list) => patchWhere(list, (m) => m.id === r.message_id, asRead));
}

function indexOfList(chatId: string, list: readonly ChatMessage[]): ListIndex {
  const known = indexes.get(chatId);
  if (known?.list === list) return known.index;
  const index = indexList(list);
  indexes.set(chatId, { list, index });
  return index;
}

export function appendMessage(message: ChatMessage): void {
  const chatId = message.chat_id;
  const list = listOf(chatId);
  const index = indexOfList(chatId, list);
  if (isMessageGone(message.id)) return;
  const fast = mergeInOrder(list, message, index);
  if (fast === list) return;
  if (fast && fast.length === list.length + 1) {
    // Appended at the end: the index grows by one entry instead of being rebuilt.
    index.byId.set(message.id, list.length);
    if (isUnconfirmedMessage(message)) index.unconfirmed.add(list.length);
    indexes.set(chatId, { list: fast, index });
  } else if (fast) {
    indexes.set(chatId, { list: fast, index });
  }
  setList(chatId, fast ?? dedupeMessages(mergeIncomingMessage(list, message)));
}

export function applySentMessage(message: ChatMessage, now = Date.now()): void {
  const own: ChatMessage = { ...message, is_read: false, send_status: message.send_status ?? 'sent' };
  appendMessage(placeAfterNewest(own, listOf(message.chat_id), now));
}

export function replaceLocalMessage(localId: string, server: ChatMessage): void {
  setList(server.chat_id, dedupeMessages(replaceLocalInList(listOf(server.chat_id), localId, server)));
}

export function updateMessage(patch: Partial<ChatMessage> & { id: string; chat_id: string }): void {
  const apply = (m: ChatMessage): ChatMessage => overlayMessage(m, patch);
  updateLoaded(patch.chat_id, (list) => patchWhere(list, (m) => m.id === patch.id, apply));
  // A pin carries its own copy of the message, which the pinned bar shows.
  const pins = get(pinsState)[patch.chat_id];
  if (pins?.some((p) => p.message_id === patch.id && p.message)) {
    const next = pins.map((p) => (p.message_id === patch.id && p.message ? { ...p, message: apply(p.message) } : p));
    pinsState.update((map) => ({ ...map, [patch.chat_id]: next }));
  }
}

/** `message` as `readChatMessage` read it, with its whole reaction list. */
export function applyReactionUpdate(message: ChatMessage): ChatMessage {
  updateMessage(message);
  return message;
}

export const applyServerMessageUpdate = (message: ChatMessage) => updateMessage(message);

export function removeMessage(chatId: string, messageId: string): void {
  const map = get(messagesState);
  const touched = new Set<string>(chatId === '' ? [] : [chatId]);
  let changed = false;
  const next: Record<string, readonly ChatMessage[]> = {};
  for (const [id, list] of Object.entries(map)) {
    const kept = list.filter((m) => m.id !== messageId && m.local_id !== messageId);
    if (kept.length !== list.length) {
      touched.add(id);
      changed = true;
    }
    next[id] = kept.length !== list.length ? kept : list;
  }
  if (changed) messagesState.set(next);
  const pins = get(pinsState);
  for (const [id, list] of Object.entries(pins)) {
    if (list.some((p) => p.message_id === messageId)) {
      touched.add(id);
      setPinnedMessages(id, list);
    }
  }
  refreshChatsFromMessages(touched);
}

/** The server deleted a message: it leaves every list, pin and preview, and no later copy brings it back. */
export function applyMessageDeleted(chatId: string, messageId: string): void {
  // Without its chat: the chat that has it loaded, else the row that shows it as its last message.
  const holder =
    chatId ||
    (Object.keys(get(messagesState)).find((id) => hasMessage(id, messageId)) ??
      get(chats).find((s) => s.last_message?.id === messageId)?.chat.id ??
      '');
  const unread = holder !== '' && holder !== get(readingChatId) && (findChat(holder)?.unread_count ?? 0) > 0;
  markMessageDeleted(messageId);
  removeMessage(holder, messageId);
  // Whether the deleted message was among the unread ones only the server knows.
  if (unread) void reloadChat(holder);
}

/** Deletions a sync tells (those since its cursor) go as the deletion event's do, and from the host's cache, which
 * no event told. */
export function applyDeletedMessages(deleted: ReadonlyArray<{ readonly id: string; readonly chat_id: string }>): void {
  for (const { id, chat_id } of deleted) {
    applyMessageDeleted(chat_id, id);
    forgetCached(chat_id, id);
  }
}

export function removeMessageForMe(chatId: string, messageId: string): void {
  hideMessageLocally(messageId);
  removeMessage(chatId, messageId);
  forgetCached(chatId, messageId);
}

export function markMessagesRead(chatId: string, ids: readonly string[], readerId?: string): void {
  const wanted = new Set(ids);
  updateLoaded(chatId, (list) =>
    patchWhere(list, (m) => wanted.has(m.id), (m) => {
      const counts = readerId !== undefined && readerId !== '' && readerId !== m.sender_id;
      return { ...asRead(m), ...(counts ? { views_count: (m.views_count ?? 0) + 1 } : {}) };
    }),
  );
}

export function updateMessageCommentsCount(chatId: string, messageId: string, count: number): void {
  updateLoaded(chatId, (list) => patchWhere(list, (m) => m.id === messageId, (m) => ({ ...m, comments_count: count })));
}

// A confirmed message only moves forward: a late "delivered" never takes back a "read".
const advances = (m: ChatMessage, status: string) => !CONFIRMED_ORDER.includes(status) || CONFIRMED_ORDER.indexOf(status) >= confirmedRank(m);

export function updateMessageStatus(chatId: string, messageId: string, status: NonNullable<ChatMessage['send_status']>): void {
  updateLoaded(chatId, (list) =>
    patchWhere(
      list,
      (m) => m.id === messageId && advances(m, status),
      (m) => ({ ...m, send_status: status, ...(status === 'read' ? { is_read: true } : {}) }),
    ),
  );
}

/** Many chats' cached pages in one publish: one chat at a time, a thousand chats re-sorted the list a thousand times. */
function mergeCachedPages(pages: ReadonlyArray<readonly [string, readonly ChatMessage[]]>): void {
  if (pages.length === 0) return;
  const map = get(messagesState) as Record<string, readonly ChatMessage[]>;
  for (const [chatId, cached] of pages) {
    const current = map[chatId] ?? [];
    const next = withPages(current, cached, null);
    if (!map[chatId] || !sameList(next, current)) map[chatId] = next;
  }
  messagesState.set(map);
  refreshChatsFromMessages(pages.map(([chatId]) => chatId));
}

async function hydrateEmptyChats(): Promise<void> {
  const generation = storeGeneration;
  const empty = get(chats).filter((s) => listOf(s.chat.id).length === 0);
  const pages = await Promise.all(empty.map(async (s) => [s.chat.id, await cachedPage(s.chat.id)] as const));
  // The store was emptied meanwhile (another account): these pages are not its.
  if (generation === storeGeneration) mergeCachedPages(pages.filter(([, page]) => page.length > 0));
}

/** One pass at a time: the start asks twice (its snapshot, then its restore), and a second pass over a big account
 * would ask for every chat's page again. */
export function hydrateMessagesFromCache(): Promise<void> {
  if (!hydrating) {
    const pass = hydrateEmptyChats().finally(() => {
      if (hydrating === pass) hydrating = null;
    });
    hydrating = pass;
  }
  return hydrating;
}

/** The pins a server record lists (a pin list's answer, a pins event). */
export const readPins = (record: unknown): PinnedMessage[] =>
  readList(recordOrEmpty(record).pins, (x) => readKeyed<PinnedMessage>(x, 'message_id'));

export function setPinnedMessages(chatId: string, pins: readonly PinnedMessage[]): void {
  pinsState.update((map) => ({ ...map, [chatId]: pins.filter((p) => !isMessageGone(p.message_id)) }));
}

export const pinnedMessagesOf = (chatId: string): readonly PinnedMessage[] => get(pinsState)[chatId] ?? [];
export const isMessagePinned = (chatId: string, messageId: string) =>
  pinnedMessagesOf(chatId).some((p) => p.message_id === messageId);

async function warmChat(chatId: string): Promise<void> {
  if (warmed.has(chatId)) return;
  warmed.add(chatId);
  try {
    if (listOf(chatId).length === 0) await loadMessages(chatId);
    setPinnedMessages(chatId, readPins(await api.listPinnedMessages(chatId)));
  } catch {
    // warm-up is best effort
  }
}

let warmupQueue: string[] = [];
let warmupRunning = false;

/** Loads the chats whose rows are in view, two at a time with a short pause between pairs; rows scrolled away
 * before their turn are dropped, so a long list asks only about what the user has seen. The timer is injectable
 * for tests. */
export function prefetchChatsInView(ids: readonly string[], wait = (ms: number) => new Promise<void>((r) => setTimeout(r, ms))): Promise<void> {
  warmupQueue = ids.filter((id) => !warmed.has(id));
  if (warmupRunning) return Promise.resolve();
  warmupRunning = true;
  const run = async () => {
    try {
      for (let first = true; warmupQueue.length > 0; first = false) {
        if (!first) await wait(WARMUP_GAP_MS);
        const pair = warmupQueue.slice(0, 2);
        warmupQueue = warmupQueue.slice(2);
        await Promise.all(pair.map(warmChat));
      }
    } finally {
      warmupRunning = false;
    }
  };
  return run();
}

deriveChatsFrom({
  isGone: isMessageGone,
  loadedChat: (chatId) => {
    const list = get(messagesState)[chatId];
    return { newest: list?.[list.length - 1], complete: complete.has(chatId) };
  },
  wantNewestPage: (chatId) => {
    if (wantedNewest.has(chatId)) return;
    wantedNewest.add(chatId);
    loadMessages(chatId)
      .catch(() => undefined)
      .finally(() => wantedNewest.delete(chatId));
  },
});

registerReset({ name: 'messages', on: 'account-change', phase: 'stores', run: resetMessages });
registerReset({ name: 'chat warm-up', on: 'sign-out', phase: 'stores', run: () => warmed.clear() });
