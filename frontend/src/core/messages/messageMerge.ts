// Pure merge rules of the messages store: one record per message, whichever source delivered it first.
import type { ChatMessage } from '../model/types';
import { parseMessageContent, type MessageContent } from './content';
import { withoutGoneMessages } from './tombstones';

const LOCAL_PREFIX = 'local:';
const MATCH_WINDOW_MS = 120_000;
const UNCONFIRMED: ReadonlySet<string> = new Set(['sending', 'pending', 'failed']);

export const isUnconfirmedMessage = (m: ChatMessage) =>
  m.id.startsWith(LOCAL_PREFIX) || UNCONFIRMED.has(m.send_status ?? '');

export function messageTime(m: ChatMessage): number {
  const t = Date.parse(m.created_at ?? '');
  return Number.isFinite(t) ? t : 0;
}

export function compareMessages(a: ChatMessage, b: ChatMessage): number {
  const dt = messageTime(a) - messageTime(b);
  if (dt !== 0) return dt;
  const ua = isUnconfirmedMessage(a);
  if (ua !== isUnconfirmedMessage(b)) return ua ? 1 : -1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

const editedAt = (m: Partial<ChatMessage>) => (typeof m.edited_at === 'string' ? m.edited_at : '');

/** `incoming` laid over `stored`; a copy older than the stored edit keeps the edited text, as the host's cache does. */
export function overlayMessage(stored: ChatMessage, incoming: Partial<ChatMessage>): ChatMessage {
  const merged = { ...stored, ...incoming };
  return editedAt(incoming) < editedAt(stored) ? { ...merged, text: stored.text, edited_at: stored.edited_at } : merged;
}

export function keepLocalPlacement(old: ChatMessage, next: ChatMessage): ChatMessage {
  const oldLocal = isUnconfirmedMessage(old);
  const nextLocal = isUnconfirmedMessage(next);
  if (oldLocal && !nextLocal) {
    return { ...next, local_id: next.local_id ?? old.local_id ?? old.id, created_at: old.created_at };
  }
  if (!nextLocal) return next;
  if (messageTime(old) >= messageTime(next)) {
    return { ...next, created_at: old.created_at, updated_at: old.updated_at ?? old.created_at };
  }
  return next;
}

export function mergeDuplicateMessages(a: ChatMessage, b: ChatMessage): ChatMessage {
  const aLocal = isUnconfirmedMessage(a);
  const bLocal = isUnconfirmedMessage(b);
  if (aLocal && !bLocal) {
    return {
      ...a,
      ...b,
      local_id: b.local_id ?? a.local_id ?? a.id,
      send_status: b.send_status ?? 'sent',
      created_at: b.created_at,
      updated_at: b.updated_at ?? b.created_at,
    };
  }
  if (!aLocal && bLocal) {
    const merged = { ...b, ...a, local_id: a.local_id ?? b.local_id ?? b.id, send_status: a.send_status ?? 'sent' };
    return keepLocalPlacement(b, merged);
  }
  if (!aLocal && !bLocal) return overlayMessage(a, b);
  return keepLocalPlacement(a, { ...a, ...b });
}

const sameValue = (a: unknown, b: unknown) =>
  a === b || (typeof a === 'object' && a !== null && typeof b === 'object' && b !== null && JSON.stringify(a) === JSON.stringify(b));

/** The stored record when merging changed nothing, so views comparing by identity see no change. */
export function keepIdentity(stored: ChatMessage, merged: ChatMessage): ChatMessage {
  const keys = Object.keys(merged);
  if (keys.length !== Object.keys(stored).length) return merged;
  return keys.every((k) => sameValue(stored[k], merged[k])) ? stored : merged;
}

/** Collapses every copy of a message into one record, sorted, without messages deleted or hidden on this device. */
export function dedupeMessages(list: readonly ChatMessage[]): ChatMessage[] {
  const records = new Map<string, ChatMessage>();
  const alias = new Map<string, string>();
  for (const message of list) {
    let m = message;
    const key = alias.get(m.id) ?? m.id;
    if (m.local_id && m.local_id !== m.id) {
      const other = alias.get(m.local_id) ?? (records.has(m.local_id) ? m.local_id : undefined);
      if (other !== undefined && other !== key) {
        const stored = records.get(other);
        records.delete(other);
        if (stored) m = mergeDuplicateMessages(stored, m);
      }
      alias.set(m.local_id!, key);
    }
    const stored = records.get(key);
    if (stored) {
      records.delete(key);
      m = keepIdentity(stored, mergeDuplicateMessages(stored, m));
    }
    records.set(m.id, m);
    alias.set(m.id, m.id);
    if (m.local_id) alias.set(m.local_id, m.id);
  }
  return withoutGoneMessages([...records.values()].sort(compareMessages));
}

const lower = (v: unknown) => (typeof v === 'string' ? v.trim().toLowerCase() : '');

export function contentSignature(c: MessageContent): string {
  const items = (c.items ?? [])
    .map((i) => [i.kind, lower(i.name), i.size ?? 0, lower(i.mime), i.voice ? 'voice' : ''].join(':'))
    .join('|');
  return [c.type, c.caption.trim(), lower(c.name), c.size ?? 0, lower(c.mime), c.durationSec ?? 0, items].join('\n');
}

export function sameMessageContent(a: ChatMessage, b: ChatMessage): boolean {
  if (a.text === b.text) return true;
  const ca = parseMessageContent(a.text ?? '');
  const cb = parseMessageContent(b.text ?? '');
  if (ca.type === 'text' || cb.type === 'text') return false;
  return contentSignature(ca) === contentSignature(cb);
}

/** The unconfirmed copy `m` confirms: by local id first, else by sender, content and time. `among` narrows the search. */
export function findUnconfirmedMatch(list: readonly ChatMessage[], m: ChatMessage, among?: Iterable<number>): number {
  let byContent = -1;
  const positions = among ? [...among].sort((a, b) => a - b) : list.keys();
  for (const i of positions) {
    const e = list[i];
    if (e.chat_id !== m.chat_id || e.sender_id !== m.sender_id || !isUnconfirmedMessage(e)) continue;
    if (m.local_id !== undefined && (m.local_id === e.id || m.local_id === e.local_id)) return i;
    if (byContent < 0 && sameMessageContent(e, m)) {
      const te = messageTime(e);
      const tm = messageTime(m);
      if (te === 0 || tm === 0 || Math.abs(te - tm) <= MATCH_WINDOW_MS) byContent = i;
    }
  }
  return byContent;
}

/**
 * The cheap cases of a merge that keep a sorted, collapsed list so: a new newest message, or a copy
 * that changes neither identity nor time. Null when the whole list must be collapsed again.
 */
export function mergeInOrder(list: readonly ChatMessage[], m: ChatMessage, index: ListIndex = indexList(list)): readonly ChatMessage[] | null {
  if (m.local_id !== undefined) return null;
  const same = index.byId.get(m.id);
  if (same !== undefined) {
    const e = list[same];
    const next = keepIdentity(e, keepLocalPlacement(e, overlayMessage(e, m)));
    // A repeat of a known copy changes nothing: the list stays the same object.
    if (next === e) return list;
    if (next.id !== e.id || next.created_at !== e.created_at || next.local_id !== e.local_id || next.send_status !== e.send_status) {
      return null;
    }
    return list.map((x, i) => (i === same ? next : x));
  }
  const last = list[list.length - 1];
  if (last !== undefined && compareMessages(last, m) > 0) return null;
  return index.unconfirmed.size === 0 || findUnconfirmedMatch(list, m, index.unconfirmed) < 0 ? [...list, m] : null;
}

/** Where each message of a list sits by id, and which positions hold unconfirmed copies. */
export interface ListIndex {
  readonly byId: Map<string, number>;
  readonly unconfirmed: Set<number>;
}

export function indexList(list: readonly ChatMessage[]): ListIndex {
  const byId = new Map<string, number>();
  const unconfirmed = new Set<number>();
  list.forEach((m, i) => {
    byId.set(m.id, i);
    if (isUnconfirmedMessage(m)) unconfirmed.add(i);
  });
  return { byId, unconfirmed };
}

/**
 * Merges a batch of incoming copies the way `mergeIncomingMessage` merges one, copying the list once and finding
 * each message through an index instead of a scan; the caller collapses the result once.
 */
export function mergeIncomingBatch(list: readonly ChatMessage[], batch: readonly ChatMessage[]): ChatMessage[] {
  const out = [...list];
  const { byId, unconfirmed } = indexList(out);
  for (const m of batch) {
    const same = byId.get(m.id);
    if (same !== undefined) {
      const e = out[same];
      out[same] = keepIdentity(e, keepLocalPlacement(e, overlayMessage(e, m)));
      if (!isUnconfirmedMessage(out[same])) unconfirmed.delete(same);
      continue;
    }
    const match = unconfirmed.size === 0 ? -1 : findUnconfirmedMatch(out, m, unconfirmed);
    if (match >= 0) {
      const e = out[match];
      const next = keepLocalPlacement(e, { ...e, ...m, local_id: m.local_id ?? e.local_id ?? e.id, send_status: m.send_status ?? 'sent' });
      out[match] = next;
      if (e.id !== next.id) byId.delete(e.id);
      byId.set(next.id, match);
      if (!isUnconfirmedMessage(next)) unconfirmed.delete(match);
      continue;
    }
    byId.set(m.id, out.length);
    if (isUnconfirmedMessage(m)) unconfirmed.add(out.length);
    out.push(m);
  }
  return out;
}

export function mergeIncomingMessage(list: readonly ChatMessage[], m: ChatMessage): ChatMessage[] {
  const same = list.findIndex((e) => e.id === m.id);
  if (same >= 0) return list.map((e, i) => (i === same ? keepIdentity(e, keepLocalPlacement(e, overlayMessage(e, m))) : e));
  const match = findUnconfirmedMatch(list, m);
  if (match >= 0) {
    const e = list[match];
    const next = { ...e, ...m, local_id: m.local_id ?? e.local_id ?? e.id, send_status: m.send_status ?? 'sent' };
    return list.map((x, i) => (i === match ? keepLocalPlacement(e, next) : x));
  }
  return [...list, m];
}

/** The order a confirmed message's status moves in. */
export const CONFIRMED_ORDER: readonly string[] = ['sent', 'delivered', 'read'];
export const confirmedRank = (m: ChatMessage) => (m.is_read === true ? 2 : CONFIRMED_ORDER.indexOf(m.send_status ?? ''));

export function replaceLocalInList(list: readonly ChatMessage[], localId: string, server: ChatMessage): ChatMessage[] {
  const s: ChatMessage = { ...server, local_id: server.local_id ?? localId, send_status: server.send_status ?? 'sent' };
  const at = list.findIndex((e) => e.id === localId || e.local_id === localId);
  if (at < 0) return mergeIncomingMessage(list, s);
  const entry = list[at];
  // A delivery or read that arrived over the socket before the send's answer stands: a status never goes back.
  const rank = confirmedRank(entry);
  const read =
    rank > confirmedRank(s) ? { send_status: CONFIRMED_ORDER[rank] as ChatMessage['send_status'], ...(rank === 2 ? { is_read: true } : {}) } : {};
  const replaced = keepLocalPlacement(entry, { ...overlayMessage(entry, s), ...read, local_id: server.local_id ?? entry.local_id ?? localId });
  return list.flatMap((e, i) => {
    if (i === at) return [replaced];
    return e.id === s.id || e.local_id === localId ? [] : [e];
  });
}

/** The `created_at` of a page's oldest message, compared as text; empty for an empty page. */
export const oldestOf = (page: readonly ChatMessage[]): string =>
  page.reduce((min, m) => ((m.created_at ?? '') < min ? (m.created_at ?? '') : min), page[0]?.created_at ?? '');

export function mergeServerPage(list: readonly ChatMessage[], page: readonly ChatMessage[]): ChatMessage[] {
  if (page.length === 0) return dedupeMessages(list);
  const oldest = oldestOf(page);
  const older = list.filter((m) => (m.created_at ?? '') < oldest);
  let rest: ChatMessage[] = list.filter((m) => !((m.created_at ?? '') < oldest));
  for (const m of page) rest = mergeIncomingMessage(rest, m);
  return dedupeMessages([...older, ...rest]);
}

/** The same records at every position: a reload that brought nothing new. */
export const sameList = (a: readonly ChatMessage[], b: readonly ChatMessage[]) =>
  a.length === b.length && a.every((m, i) => m === b[i]);

export function placeAfterNewest(m: ChatMessage, list: readonly ChatMessage[], now: number): ChatMessage {
  if (!isUnconfirmedMessage(m)) return m;
  const newest = list.reduce((max, e) => Math.max(max, messageTime(e)), 0);
  const floor = Math.max(now, newest + 1);
  const own = messageTime(m) || now;
  if (own >= floor) return m;
  const at = new Date(floor).toISOString();
  return { ...m, created_at: at, updated_at: at };
}

/**
 * The confirmed messages of `known` (what was loaded before a server page was asked for) that the page shows were
 * deleted since: inside the page's span and absent from it. A full page covers only from its oldest message on;
 * a shorter one is the start of the chat, so it covers everything before `before`.
 */
export function missingFromPage(known: readonly ChatMessage[], page: readonly ChatMessage[], limit: number, before?: string): string[] {
  const listed = new Set(page.map((m) => m.id));
  const oldest = oldestOf(page);
  const full = page.length >= limit;
  const gone = known
    .filter((m) => {
      if (listed.has(m.id) || isUnconfirmedMessage(m) || m.comment_root_id) return false;
      const at = m.created_at ?? '';
      if (at === '' || (before !== undefined && at >= before)) return false;
      // A message as old as the page's oldest may sit on the next page back.
      return !full || at > oldest;
    })
    .map((m) => m.id);
  // `known` may hold a message twice: as loaded and as the cached page just merged.
  return [...new Set(gone)];
}

/**
 * Whether a full newest page reaches none of what was loaded before it was asked for (else none of the cached
 * page): messages the list never had may lie between, so what is older than the page cannot stay beside it.
 */
export function leavesGap(loaded: readonly ChatMessage[], cached: readonly ChatMessage[], page: readonly ChatMessage[], limit: number): boolean {
  if (page.length < limit) return false;
  const confirmed = (list: readonly ChatMessage[]) => list.filter((m) => !isUnconfirmedMessage(m));
  const before = confirmed(loaded);
  const reference = before.length > 0 ? before : confirmed(cached);
  if (reference.length === 0) return false;
  const listed = new Set(page.map((m) => m.id));
  return !reference.some((m) => listed.has(m.id));
}

/** The list from `at` on (compared as text), with every unconfirmed copy; the whole list when `at` is empty. */
export const startingAt = (list: readonly ChatMessage[], at: string): readonly ChatMessage[] =>
  at === '' ? list : list.filter((m) => isUnconfirmedMessage(m) || (m.created_at ?? '') >= at);
