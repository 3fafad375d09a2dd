// The signed-in user's chat list in display order; every path that learns about a chat writes it here.
import { readChatSummary, readList, recordOrEmpty } from '../model/readers';
import { registerReset } from '../session/resets';
import { get, writable, type Readable } from 'svelte/store';
import { api } from '../api/api';
import { isShadowBlocked } from './blocks';
import { applyGroupCallPresenceFromChat, applyGroupCallPresenceFromChats } from '../calls/groupCallPresence';
import { hideChatLocally, unhideChat, withoutHiddenChats } from './hiddenLists';
import { whenIdle } from '../platform/idle';
import { prefetchMedia } from '../platform/mediaCache';
import { cacheProfileAppearancesFromUsers, extractProfileAppearance, prefetchProfileAppearanceMedia } from '../settings/profileAppearance';
import type { ChatMember, ChatMessage, ChatSummary, User } from '../model/types';
import { readingChatId } from './activeChat';
import { syncRunning } from '../realtime/connectivity';
import { deriveLastMessage, type LoadedChat } from './lastMessage';

const MARKERS = ['pinned_at', 'archived_at', 'hidden_at', 'muted_until'] as const;

const state = writable<readonly ChatSummary[]>([]);
export const chats: Readable<readonly ChatSummary[]> = { subscribe: state.subscribe };

// Until a whole list (a load, a sync, the stored copy) has come, an empty store says nothing of the account's chats.
const listRead = writable(false);
export const chatListRead: Readable<boolean> = { subscribe: listRead.subscribe };

// A whole list (a load, a sync, the cache) was asked for before the changes that arrived while it was on its
// way: each change to one chat takes a mark, and a list answers only for the chats not changed since its ask.
let changeMark = 0;
const changedAt = new Map<string, number>();
let shownListAsked = -1;

/** The mark of a whole list asked for now; each ask takes a later one than every change and ask before it. */
export const chatsMark = (): number => ++changeMark;

function noteChange(chatId: string): void {
  changeMark += 1;
  changedAt.set(chatId, changeMark);
}

const activity = (s: ChatSummary) => s.last_message?.created_at ?? s.chat.updated_at ?? '';
const desc = (a: string, b: string) => (a < b ? 1 : a > b ? -1 : 0);

export function compareChats(a: ChatSummary, b: ChatSummary): number {
  const savedA = a.chat.type === 'saved';
  if (savedA !== (b.chat.type === 'saved')) return savedA ? -1 : 1;
  const pinA = Boolean(a.pinned_at);
  if (pinA !== Boolean(b.pinned_at)) return pinA ? -1 : 1;
  if (pinA) return desc(a.pinned_at ?? '', b.pinned_at ?? '');
  // A chat with neither time sorts as the oldest: the empty text is the smallest.
  return desc(activity(a), activity(b));
}

export const sortChats = (list: readonly ChatSummary[]) => [...list].sort(compareChats);

export const isListableChat = (s: ChatSummary) => s.chat.type !== 'direct' || s.last_message !== undefined;

export const visibleChats = (list: readonly ChatSummary[]) => withoutHiddenChats(list).filter(isListableChat);

/** The messages store's view of each chat; it registers itself, so rows derive from its merge. */
export interface LoadedMessages {
  readonly isGone: (messageId: string) => boolean;
  readonly loadedChat: (chatId: string) => LoadedChat;
  /** A row's last message is gone and nothing loaded replaces it: the chat's newest page is wanted. */
  readonly wantNewestPage: (chatId: string) => void;
}

let loaded: LoadedMessages = {
  isGone: () => false,
  loadedChat: () => ({ newest: undefined, complete: false }),
  wantNewestPage: () => undefined,
};

export function deriveChatsFrom(source: LoadedMessages): void {
  loaded = source;
}

/**
 * A summary as the screens show it: its last message from the messages merge, and no unread count for the chat
 * being read on screen (its messages count as read as they arrive, so the server's count is behind).
 */
function derived(s: ChatSummary, open = get(readingChatId)): ChatSummary {
  const { last, stale } = deriveLastMessage(s.last_message, loaded.loadedChat(s.chat.id), loaded.isGone);
  if (stale) queueMicrotask(() => loaded.wantNewestPage(s.chat.id));
  const unread = s.chat.id === open && (s.unread_count ?? 0) > 0 ? 0 : s.unread_count;
  if (last === s.last_message && unread === s.unread_count) return s;
  const next: Record<string, unknown> = { ...s, unread_count: unread, last_message: last };
  if (last === undefined) delete next.last_message;
  if (unread === undefined) delete next.unread_count;
  return next as ChatSummary;
}

/** One entry per chat id (the later wins), derived, sorted, filtered. */
function publishable(list: readonly ChatSummary[]): ChatSummary[] {
  const byId = new Map<string, ChatSummary>();
  const open = get(readingChatId);
  for (const s of list) if (typeof s?.chat?.id === 'string') byId.set(s.chat.id, derived(s, open));
  return visibleChats(sortChats([...byId.values()]));
}

/** Derives the rows of these chats again after their messages changed; one publish for the batch. */
export function refreshChatsFromMessages(chatIds: Iterable<string>): void {
  const wanted = new Set(chatIds);
  const list = get(state);
  if (wanted.size === 0 || list.length === 0) return;
  const open = get(readingChatId);
  let changed = false;
  const next = list.map((s) => {
    if (!wanted.has(s.chat.id)) return s;
    const d = derived(s, open);
    changed ||= d !== s;
    return d;
  });
  if (changed) state.set(publishable(next));
}

export function mergeChatSummary(existing: ChatSummary, incoming: ChatSummary): ChatSummary {
  const merged: Record<string, unknown> = { ...existing, ...incoming };
  for (const key of MARKERS) if (!(key in incoming)) delete merged[key];
  return merged as ChatSummary;
}

function prefetchChatMedia(list: readonly ChatSummary[]): void {
  const users: User[] = [];
  for (const s of list) {
    try {
      if (s.chat.avatar_url) prefetchMedia(s.chat.avatar_url);
      for (const user of [s.peer, ...(s.members ?? []).map((m) => m.user)]) {
        if (!user) continue;
        users.push(user);
        prefetchProfileAppearanceMedia(extractProfileAppearance(user));
      }
    } catch {
      // warming the cache is best effort
    }
  }
  try {
    cacheProfileAppearancesFromUsers(users);
  } catch {
    // warming the cache is best effort
  }
}

/** How long a busy page puts the warming off at most. */
const PREFETCH_IDLE_TIMEOUT_MS = 2000;
let cancelPrefetch: (() => void) | null = null;

/** Warms a published list's pictures and looks in the page's next idle moment, so its rows are drawn first; a
 * later list replaces one still waiting. */
function prefetchChatMediaWhenIdle(list: readonly ChatSummary[]): void {
  cancelPrefetch?.();
  cancelPrefetch = whenIdle(() => {
    cancelPrefetch = null;
    prefetchChatMedia(list);
  }, PREFETCH_IDLE_TIMEOUT_MS);
}

/** A reloaded list keeps the records that did not change, so the rows drawn from them stay as they are. */
function keepUnchanged(previous: readonly ChatSummary[], next: readonly ChatSummary[]): ChatSummary[] {
  const before = new Map(previous.map((s) => [s.chat.id, s]));
  return next.map((s) => {
    const old = before.get(s.chat.id);
    return old !== undefined && sameRecord(old, s) ? old : s;
  });
}

function sameRecord(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null || Array.isArray(a) !== Array.isArray(b)) return false;
  const keysA = Object.keys(a);
  if (keysA.length !== Object.keys(b).length) return false;
  return keysA.every((k) => Object.hasOwn(b, k) && sameRecord((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/** The list a whole answer asked for at `asked` makes: the chats changed since keep their local record (or stay
 * removed); an answer older than the list on screen changes nothing. */
function mergeWhole(list: readonly ChatSummary[], asked: number): readonly ChatSummary[] | null {
  if (asked < shownListAsked) return null;
  shownListAsked = asked;
  const since = new Set([...changedAt].filter(([, at]) => at > asked).map(([id]) => id));
  for (const [id, at] of changedAt) if (at <= asked) changedAt.delete(id);
  if (since.size === 0) return list;
  return [...list.filter((s) => !since.has(s.chat.id)), ...get(state).filter((s) => since.has(s.chat.id))];
}

function publishWhole(answer: readonly ChatSummary[] | undefined, asked: number): void {
  listRead.set(true);
  const list = mergeWhole(answer ?? [], asked);
  if (list === null) return;
  const next = keepUnchanged(get(state), publishable(list));
  state.set(next);
  applyGroupCallPresenceFromChats(next);
  prefetchChatMediaWhenIdle(next);
}

export async function hydrateChatsFromCache(): Promise<void> {
  const asked = chatsMark();
  try {
    const cached = readList(recordOrEmpty(await api.listChatsCached()).chats, readChatSummary);
    if (cached.length > 0) publishWhole(cached, asked);
  } catch {
    // the cache is a head start only
  }
}

/** A list downloaded since the stores were last reset, and whether the list screen has asked for its first. */
let listDownloaded = false;
let firstScreenAsked = false;

export async function loadChats(): Promise<void> {
  const asked = chatsMark();
  publishWhole(readList(recordOrEmpty(await api.listChats()).chats, readChatSummary), asked);
  listDownloaded = true;
}

let firstListOnItsWay: Promise<void> | null = null;

/** The list a first sign-in asks for before its sync; an ask while one is on its way joins it. */
export function loadFirstChats(): Promise<void> {
  if (firstListOnItsWay) return firstListOnItsWay;
  const asked: Promise<void> = loadChats().finally(() => {
    if (firstListOnItsWay === asked) firstListOnItsWay = null;
  });
  firstListOnItsWay = asked;
  return asked;
}

/** The list screen's first ask: it joins the list on its way, and leaves the rows to a running sync or to the
 * list this sign-in downloaded already (the screen can mount after both, and a big list is not asked for twice). */
export function loadChatsForFirstScreen(): Promise<void> {
  const first = !firstScreenAsked;
  firstScreenAsked = true;
  if (firstListOnItsWay) return firstListOnItsWay;
  if (syncRunning() || (first && listDownloaded)) return Promise.resolve();
  return loadFirstChats();
}

/** A whole list from a sync or a snapshot; `asked`: the mark taken when it was asked for. */
export function hydrateChats(list?: readonly ChatSummary[] | null, asked = chatsMark()): void {
  publishWhole(list ?? [], asked);
}

/** Empties the list; used when another account takes over this page. */
export function resetChats(): void {
  cancelPrefetch?.();
  cancelPrefetch = null;
  firstListOnItsWay = null;
  listDownloaded = false;
  firstScreenAsked = false;
  state.set([]);
  listRead.set(false);
  changedAt.clear();
  shownListAsked = -1;
}

const mergeable = (summaries: readonly ChatSummary[]) => summaries.filter((s) => Boolean(s?.chat?.id) && isListableChat(s));

/** Inserts or merges each summary, in one publish; answers those that changed the list. */
function insertOrMerge(summaries: readonly ChatSummary[]): ChatSummary[] {
  const list = get(state);
  const next = [...list];
  const at = new Map(next.map((s, i) => [s.chat.id, i]));
  const changed: ChatSummary[] = [];
  for (const summary of summaries) {
    const index = at.get(summary.chat.id) ?? next.length;
    const merged = index < next.length ? mergeChatSummary(next[index], summary) : summary;
    // The same record again (a command's reply, then its realtime echo) changes nothing on screen.
    if (index < next.length && sameRecord(next[index], merged)) continue;
    noteChange(summary.chat.id);
    changed.push(summary);
    at.set(summary.chat.id, index);
    next[index] = merged;
  }
  // New chats go in front of the known ones, as a chat just heard of does.
  if (changed.length > 0) state.set(publishable([...next.slice(list.length), ...next.slice(0, list.length)]));
  return changed;
}

export function upsertChat(summary: ChatSummary): void {
  upsertChats([summary]);
}

/** Many summaries (the chats a sync from a cursor names as changed) merged into the list in one publish. */
export function upsertChats(summaries: readonly ChatSummary[]): void {
  const listable = mergeable(summaries);
  for (const summary of listable) applyGroupCallPresenceFromChat(summary);
  // An unchanged record has had its media warmed already.
  const changed = insertOrMerge(listable);
  if (changed.length > 0) prefetchChatMedia(changed);
}

export function updateChatSummary(summary: ChatSummary): void {
  insertOrMerge(mergeable([summary]));
}

export function applyIncomingMessage(message: ChatMessage, currentUserId: string, beingRead: boolean): void {
  unhideChat(message.chat_id);
  const list = get(state);
  const index = list.findIndex((s) => s.chat.id === message.chat_id);
  if (index < 0) return;
  const entry = list[index];
  noteChange(message.chat_id);
  const sender = message.sender_id ?? '';
  // The server counts everything before an own message (a forward, a send from another device) as read.
  const own = sender !== '' && sender === currentUserId;
  const counts = !own && !beingRead && !isShadowBlocked(sender);
  const updated = derived({
    ...entry,
    last_message: message,
    unread_count: own ? 0 : (entry.unread_count ?? 0) + (counts ? 1 : 0),
  });
  state.set(moveToPlace(list, index, updated));
}

/** The sorted list with entry `from` replaced by `updated` at its sorted place: one chat moves, nothing is re-sorted. */
function moveToPlace(list: readonly ChatSummary[], from: number, updated: ChatSummary): ChatSummary[] {
  const rest = list.filter((_, i) => i !== from);
  let lo = 0;
  let hi = rest.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (compareChats(rest[mid], updated) <= 0) lo = mid + 1;
    else hi = mid;
  }
  rest.splice(lo, 0, updated);
  return rest;
}

export function clearUnread(chatId: string): void {
  noteChange(chatId);
  state.update((list) => list.map((s) => (s.chat.id === chatId && s.unread_count !== 0 ? { ...s, unread_count: 0 } : s)));
}

/**
 * The user read these messages elsewhere (another device or tab): a read of the chat's last message reads all before
 * it; any other read leaves a remainder only the server knows, so the chat's record is asked for again.
 */
export function applyOwnRead(chatId: string, messageIds: readonly string[]): void {
  const entry = get(state).find((s) => s.chat.id === chatId);
  if (!entry || messageIds.length === 0 || (entry.unread_count ?? 0) === 0) return;
  const lastId = entry.last_message?.id;
  if (lastId !== undefined && messageIds.includes(lastId)) clearUnread(chatId);
  else void reloadChat(chatId);
}

/** The server's record of one chat, through the same merge; failures leave the row as it is. */
export async function reloadChat(chatId: string): Promise<void> {
  try {
    const summary = readChatSummary(await api.getChat(chatId));
    if (summary) upsertChat(summary);
  } catch {
    // the next list reload brings it
  }
}

export function findChat(chatId: string): ChatSummary | undefined {
  return get(state).find((s) => s.chat.id === chatId);
}

export function patchPeerInChats(user: Partial<User>): void {
  const id = user.id;
  if (!id) return;
  const list = get(state);
  const patchMember = (m: ChatMember): ChatMember =>
    m.user && (m.user_id === id || m.user.id === id) ? { ...m, user: { ...m.user, ...user } as User } : m;
  const next = list.map((s) => {
    const peerHit = s.peer?.id === id;
    const memberHit = (s.members ?? []).some((m) => m.user && (m.user_id === id || m.user.id === id));
    if (!peerHit && !memberHit) return s;
    return {
      ...s,
      ...(peerHit ? { peer: { ...s.peer, ...user } as User } : {}),
      ...(memberHit ? { members: (s.members ?? []).map(patchMember) } : {}),
    };
  });
  state.set(next.some((s, i) => s !== list[i]) ? next : list);
}

export function removeChat(chatId: string): void {
  noteChange(chatId);
  state.update((list) => list.filter((s) => s.chat.id !== chatId));
}

export function removeChatForMe(chatId: string): void {
  hideChatLocally(chatId);
  removeChat(chatId);
}

export async function leaveChat(chatId: string): Promise<void> {
  await api.leaveChat(chatId);
  hideChatLocally(chatId);
  removeChat(chatId);
}

registerReset({ name: 'chats', on: 'account-change', phase: 'stores', run: resetChats });
