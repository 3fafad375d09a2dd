// The chat list's folder flows that file selected chats: create with them, add them, take them out of the active folder.
import { showToast } from '../core/platform';
import {
  activeChatFolderId,
  addChatFolder,
  addChatsToFolder,
  chatFoldersWithAll,
  readChatFolders,
  removeChatsFromFolder,
  setActiveChatFolder,
} from './folders';
import { saveExtra, settingsExtra } from './folderSave';

/** Creates the folder, makes it active and files the selection into it; answers the new folder's id, or null. */
export async function createFolderWithSelection(name: string, selection: readonly string[]): Promise<string | null> {
  const trimmed = name.trim();
  if (trimmed === '') return null;
  let id = '';
  const saved = await saveExtra((extra) => {
    const made = addChatFolder(extra, trimmed);
    id = made.folder.id;
    return addChatsToFolder(setActiveChatFolder(made.extra, id), id, selection);
  });
  if (!saved) return null;
  showToast(selection.length > 0 ? `Папка «${trimmed}» создана, чаты добавлены` : `Папка «${trimmed}» создана`);
  return id;
}

export async function addSelectionToFolder(folderId: string, selection: readonly string[]): Promise<boolean> {
  if (selection.length === 0) return false;
  const saved = await saveExtra((extra) => setActiveChatFolder(addChatsToFolder(extra, folderId, selection), folderId));
  if (!saved) return false;
  const folder = readChatFolders(settingsExtra()).find((f) => f.id === folderId);
  showToast(folder ? `Добавлено в «${folder.name}»` : 'Чаты добавлены в папку');
  return true;
}

export async function removeSelectionFromActiveFolder(selection: readonly string[]): Promise<boolean> {
  const extra = settingsExtra();
  const activeId = activeChatFolderId(extra, chatFoldersWithAll(extra));
  if (selection.length === 0 || !readChatFolders(extra).some((f) => f.id === activeId)) return false;
  const saved = await saveExtra((current) => removeChatsFromFolder(current, activeId, selection));
  if (saved) showToast('Убрано из папки');
  return saved;
}
