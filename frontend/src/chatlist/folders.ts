// Chat folders and the row swipe action: pure readers and writers over the synced settings extra.
import { isRecord } from '../core/model';
import type { ChatSummary } from '../core/model';

export interface ChatFolder {
  readonly id: string;
  readonly name: string;
  readonly kind: 'all' | 'custom';
  readonly chat_ids: readonly string[];
}

export type SwipeValue = 'delete' | 'pin' | 'mute' | 'none';
export type SwipeGlyph = 'delete' | 'pin' | 'unpin' | 'bell' | 'bell-off';

export interface SwipeActionSpec {
  readonly action: Exclude<SwipeValue, 'none'>;
  readonly label: string;
  readonly icon: SwipeGlyph;
  readonly tone: 'danger' | 'accent' | 'mute';
}

type Extra = Readonly<Record<string, unknown>>;

export const ALL_FOLDER_ID = 'all';
export const ALL_FOLDER: ChatFolder = { id: ALL_FOLDER_ID, name: 'Все', kind: 'all', chat_ids: [] };

/** The extra as a plain object; anything else reads as empty. */
export const extraRecord = (extra: unknown): Extra => (isRecord(extra) ? extra : {});

const uniqueTexts = (values: readonly unknown[]): string[] => [
  ...new Set(values.filter((v): v is string => typeof v === 'string' && v !== '')),
];

export function parseChatFolder(value: unknown): ChatFolder | null {
  if (!isRecord(value)) return null;
  const id = typeof value.id === 'string' ? value.id.trim() : '';
  const name = typeof value.name === 'string' ? value.name.trim() : '';
  if (id === '' || name === '' || id === ALL_FOLDER_ID) return null;
  return { id, name, kind: 'custom', chat_ids: Array.isArray(value.chat_ids) ? uniqueTexts(value.chat_ids) : [] };
}

export function readChatFolders(extra: unknown): ChatFolder[] {
  const stored = extraRecord(extra).chat_folders;
  if (!Array.isArray(stored)) return [];
  return stored.map(parseChatFolder).filter((f): f is ChatFolder => f !== null);
}

export const chatFoldersWithAll = (extra: unknown): ChatFolder[] => [ALL_FOLDER, ...readChatFolders(extra)];

export function activeChatFolderId(extra: unknown, folders: readonly ChatFolder[]): string {
  const id = extraRecord(extra).chat_folders_active;
  return typeof id === 'string' && folders.some((f) => f.id === id) ? id : ALL_FOLDER_ID;
}

export const isAllFolder = (folder: ChatFolder) => folder.kind === 'all' || folder.id === ALL_FOLDER_ID;

export const setActiveChatFolder = (extra: unknown, id: string): Extra => ({ ...extraRecord(extra), chat_folders_active: id });

export const setChatFolders = (extra: unknown, folders: readonly ChatFolder[]): Extra => ({ ...extraRecord(extra), chat_folders: folders });

export function newChatFolderId(now = Date.now(), random = Math.random()): string {
  return `folder-${now.toString(36)}-${random.toString(36).slice(2, 9)}`;
}

export const chatInFolder = (summary: ChatSummary, folder: ChatFolder) =>
  isAllFolder(folder) || folder.chat_ids.includes(summary.chat.id);

/** Negative or missing counts add nothing. */
export const unreadOf = (summary: ChatSummary) => {
  const n = summary.unread_count;
  return typeof n === 'number' && Number.isFinite(n) ? Math.max(0, n) : 0;
};

export function folderUnreadCount(chats: readonly ChatSummary[], folder: ChatFolder): number {
  let sum = 0;
  for (const summary of chats) if (chatInFolder(summary, folder)) sum += unreadOf(summary);
  return sum;
}

function withFolder(extra: unknown, id: string, change: (folder: ChatFolder) => ChatFolder): Extra {
  return setChatFolders(extra, readChatFolders(extra).map((f) => (f.id === id ? change(f) : f)));
}

export function addChatsToFolder(extra: unknown, folderId: string, chatIds: readonly string[]): Extra {
  if (chatIds.length === 0) return extraRecord(extra);
  return withFolder(extra, folderId, (f) => ({ ...f, chat_ids: uniqueTexts([...f.chat_ids, ...chatIds]) }));
}

export function removeChatsFromFolder(extra: unknown, folderId: string, chatIds: readonly string[]): Extra {
  if (chatIds.length === 0) return extraRecord(extra);
  const gone = new Set(chatIds);
  return withFolder(extra, folderId, (f) => ({ ...f, chat_ids: f.chat_ids.filter((id) => !gone.has(id)) }));
}

export function addChatFolder(extra: unknown, name: string): { extra: Extra; folder: ChatFolder } {
  const folder: ChatFolder = { id: newChatFolderId(), name: name.trim(), kind: 'custom', chat_ids: [] };
  return { extra: setChatFolders(extra, [...readChatFolders(extra), folder]), folder };
}

export function renameChatFolder(extra: unknown, folderId: string, name: string): Extra {
  const trimmed = name.trim();
  if (trimmed === '') return extraRecord(extra);
  return withFolder(extra, folderId, (f) => ({ ...f, name: trimmed }));
}

export function removeChatFolder(extra: unknown, folderId: string): Extra {
  const next = setChatFolders(extra, readChatFolders(extra).filter((f) => f.id !== folderId));
  return next.chat_folders_active === folderId ? { ...next, chat_folders_active: ALL_FOLDER_ID } : next;
}

const SWIPE_VALUES: readonly SwipeValue[] = ['delete', 'pin', 'mute', 'none'];

export function chatSwipeAction(extra: unknown): SwipeValue {
  const value = extraRecord(extra).chat_swipe_left;
  return SWIPE_VALUES.find((v) => v === value) ?? 'delete';
}

export const setChatSwipeAction = (extra: unknown, value: SwipeValue): Extra => ({ ...extraRecord(extra), chat_swipe_left: value });

export function swipeActionSpec(value: SwipeValue, summary: ChatSummary): SwipeActionSpec | null {
  switch (value) {
    case 'none':
      return null;
    case 'delete':
      return { action: 'delete', label: 'Удалить', icon: 'delete', tone: 'danger' };
    case 'pin':
      return summary.pinned_at
        ? { action: 'pin', label: 'Открепить', icon: 'unpin', tone: 'accent' }
        : { action: 'pin', label: 'Закрепить', icon: 'pin', tone: 'accent' };
    case 'mute':
      return summary.muted
        ? { action: 'mute', label: 'Со звуком', icon: 'bell', tone: 'mute' }
        : { action: 'mute', label: 'Без звука', icon: 'bell-off', tone: 'mute' };
  }
}
