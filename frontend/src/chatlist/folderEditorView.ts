// What the folder editor lists: folders by name, a folder's chats in list order, and the chats that can still join it.
import type { ChatSummary } from '../core/model';
import type { ChatFolder } from './folders';

const needleOf = (query: string) => query.trim().toLowerCase();

export const editorChats = (chats: readonly ChatSummary[]) => chats.filter((s) => !s.archived_at);

export const filterFolders = (folders: readonly ChatFolder[], query: string) =>
  folders.filter((f) => f.name.toLowerCase().includes(needleOf(query)));

export const chatsOfFolder = (chats: readonly ChatSummary[], folder: ChatFolder) => {
  const ids = new Set(folder.chat_ids);
  return chats.filter((s) => ids.has(s.chat.id));
};

export const candidateTitle = (s: ChatSummary): string => {
  const title = typeof s.chat.title === 'string' ? s.chat.title : '';
  return title || s.peer?.username || '';
};

export function filterCandidates(chats: readonly ChatSummary[], folder: ChatFolder, query: string): ChatSummary[] {
  const ids = new Set(folder.chat_ids);
  const needle = needleOf(query);
  return chats.filter((s) => !ids.has(s.chat.id) && candidateTitle(s).toLowerCase().includes(needle));
}
