// Messages deleted on the server: a deletion wins over every copy of the message, whichever arrives first, so a
// late answer, a history page or the host's cache never brings one back. Kept across restarts, since the host's
// cache may still hold a row deleted while this device was away.
import { isMessageHidden, readLocalMap, writeLocalMap, type HiddenMap } from '../chats/hiddenLists';

const KEY = 'korvallin.deletedMessages.v1';
// Ids are kept newest first up to this count; an older deletion is long out of every page that could bring it back.
const KEEP = 5000;

let deleted: HiddenMap = readLocalMap(KEY);

export function markMessageDeleted(messageId: string, now = Date.now()): void {
  if (messageId === '' || messageId in deleted) return;
  let next: Record<string, number> = { ...deleted, [messageId]: now };
  const ids = Object.keys(next);
  if (ids.length > KEEP) {
    const kept = ids.sort((a, b) => next[b] - next[a]).slice(0, KEEP);
    next = Object.fromEntries(kept.map((id) => [id, next[id]]));
  }
  deleted = next;
  writeLocalMap(KEY, deleted);
}

export const isMessageDeleted = (messageId: string) => messageId in deleted;

/** Deleted on the server, or hidden on this device: no screen shows it. */
export const isMessageGone = (messageId: string) => isMessageDeleted(messageId) || isMessageHidden(messageId);

export function withoutGoneMessages<T extends { readonly id: string; readonly local_id?: string }>(list: readonly T[]): T[] {
  return list.filter((m) => !isMessageGone(m.id));
}

/** Forgets every deletion: another account takes over this page. */
export function resetDeletedMessages(): void {
  deleted = {};
  writeLocalMap(KEY, deleted);
}
