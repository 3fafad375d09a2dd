// The chats a picker offers, their row texts and the search over them.
import { get } from 'svelte/store';
import type { BlockEntry } from '../core/chats';
import { displayName } from '../core/messages';
import type { ChatSummary } from '../core/model';
import { isAndroid } from '../core/platform';
import { appSettings } from '../core/settings';
import { archiveLockState, searchableChats, storedUnlockedUntil } from '../chatlist';

export interface PickerChat {
  readonly id: string;
  readonly title: string;
  readonly subtitle: string;
  readonly avatarUrl: string;
  readonly summary: ChatSummary;
  /** The title lower-cased once, so a keystroke over thousands of chats only compares. */
  readonly searchKey: string;
}

const standardBlocked = (blocks: readonly BlockEntry[], userId: string) =>
  blocks.some((b) => b.blocked_id === userId && b.block_type === 'standard');

/** Leaves out secret chats, chats the user is banned from, direct chats with a blocked peer, the excluded chat, and archived chats the lock hides. */
export function offeredChats(
  list: readonly ChatSummary[],
  blocks: readonly BlockEntry[],
  options: { excludeChatId?: string; archiveHidden?: boolean } = {},
): ChatSummary[] {
  return searchableChats(list, options.archiveHidden === true).filter((s) => {
    if (s.chat.type === 'secret' || s.is_banned === true) return false;
    if (options.excludeChatId && s.chat.id === options.excludeChatId) return false;
    return !(s.chat.type === 'direct' && s.peer?.id && standardBlocked(blocks, s.peer.id));
  });
}

export function pickerChat(s: ChatSummary): PickerChat {
  const peer = s.peer;
  const ownTitle = typeof s.chat.title === 'string' ? s.chat.title : '';
  const title = (s.chat.type === 'direct' && peer ? displayName(peer) : ownTitle) || 'Без названия';
  const subtitle =
    s.chat.type === 'group' ? 'Группа' : s.chat.type === 'channel' ? 'Канал' : peer?.username ? `@${peer.username}` : '';
  return { id: s.chat.id, title, subtitle, avatarUrl: s.chat.avatar_url || peer?.avatar_url || '', summary: s, searchKey: title.toLowerCase() };
}

export function searchPickerChats(chats: readonly PickerChat[], query: string): readonly PickerChat[] {
  const q = query.trim().toLowerCase();
  return q === '' ? chats : chats.filter((c) => c.searchKey.includes(q));
}

/** Whether archived chats are out of reach now, read from the synced settings and this device's unlock window. */
export const archiveHiddenNow = () => archiveLockState(get(appSettings).extra, storedUnlockedUntil(), Date.now(), isAndroid()).hidesChats;
