// Readers of outside records: each checks the members the front end relies on and answers the record or null.
// Members beyond those stay as the server sent them; screens read what they need through the record types.
import { isRecord, nonEmptyText, type Rec } from './guards';
import type { ChatMessage, ChatSummary, User } from './types';

/** A record whose listed members are non-empty text; the shape every keyed server record needs. */
export function readKeyed<T>(value: unknown, ...keys: readonly string[]): T | null {
  if (!isRecord(value)) return null;
  return keys.every((k) => nonEmptyText(value[k]) !== undefined) ? (value as T) : null;
}

/** Every element the reader accepts; anything but an array reads as empty. */
export function readList<T>(value: unknown, reader: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const item of value) {
    const read = reader(item);
    if (read !== null) out.push(read);
  }
  return out;
}

export const readUser = (value: unknown): User | null => readKeyed<User>(value, 'id');

/** A server message record is whole: one without a reaction list has no reactions, so every source that brings it
 * (a page, a sync, an event) overlays the reactions alike. */
export function readChatMessage(value: unknown): ChatMessage | null {
  const message = readKeyed<ChatMessage>(value, 'id', 'chat_id');
  return message && !Array.isArray(message.reactions) ? { ...message, reactions: [] } : message;
}

/** A chat summary needs its chat's id; a malformed peer, member list or last message is dropped, not trusted. */
export function readChatSummary(value: unknown): ChatSummary | null {
  if (!isRecord(value) || !readKeyed(value.chat, 'id')) return null;
  const fixes: Record<string, unknown> = {};
  if (value.peer !== undefined && value.peer !== null && !readUser(value.peer)) fixes.peer = undefined;
  if (value.members !== undefined && !Array.isArray(value.members)) fixes.members = undefined;
  if (Array.isArray(value.members) && !value.members.every(isRecord)) fixes.members = value.members.filter(isRecord);
  if (value.last_message !== undefined && value.last_message !== null && !readChatMessage(value.last_message)) {
    fixes.last_message = undefined;
  }
  return (Object.keys(fixes).length === 0 ? value : { ...value, ...fixes }) as ChatSummary;
}

/** The record itself when it is one, else an empty record: for payloads read member by member. */
export const recordOrEmpty = (value: unknown): Rec => (isRecord(value) ? value : {});
