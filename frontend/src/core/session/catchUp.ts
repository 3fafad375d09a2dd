// What the realtime link missed while it was down, brought in once it is back: the chat list, the changes since the
// last sync (edits, deletions, reactions and votes on any message the page holds) and the open chat's newest page.
import { get } from 'svelte/store';
import { api } from '../api/api';
import { activeChatId } from '../chats/activeChat';
import { chatsMark, loadChats } from '../chats/chats';
import { loadMessages, messagesByChat } from '../messages/messages';
import { logTagged } from '../platform/devLog';
import { applySnapshot } from './session';
import { readSnapshot } from './snapshot';

/** Asked from the last sync's cursor: the host keeps it with its cache, web mode for the page's life. */
async function catchUpSinceCursor(): Promise<void> {
  try {
    const asked = chatsMark();
    const changes = readSnapshot(await api.fullSync());
    // A server that cannot be reached is answered by the host's own copy, which holds nothing new.
    if (!changes.offline) applySnapshot(changes, asked);
  } catch (error) {
    logTagged('catch-up sync', error);
  }
}

/** Each failure is logged and leaves the stores as they were; the next reconnect asks again. */
export async function catchUpAfterReconnect(): Promise<void> {
  // Taken before any event of the new link lands: the newest page must reach this, or messages lie between.
  const chatId = get(activeChatId);
  const loaded = chatId ? (get(messagesByChat)[chatId] ?? []) : [];
  const list = loadChats().catch((error: unknown) => logTagged('catch-up chats', error));
  await catchUpSinceCursor();
  if (chatId && chatId === get(activeChatId)) {
    await loadMessages(chatId, loaded).catch((error: unknown) => logTagged('catch-up messages', error));
  }
  await list;
}
