// What the chat list does to selected chats: each command in list order, one at a time, stopping at the first failure.
import { get } from 'svelte/store';
import { api } from '../core/api';
import { archiveSettings, loadChats, patchArchiveSettings, removeChat, updateChatSummary, upsertChat } from '../core/chats';
import { readChatSummary, readUser, type ChatSummary, type User } from '../core/model';
import { ensureSecretChatKeyPair } from '../core/secret';
import { appSettings, saveSettings } from '../core/settings';

export type DeleteCommand = 'delete_chat' | 'leave_chat' | 'hide_chat_for_me';

/** Deleting for everyone deletes the chat; otherwise groups and channels are left and every other chat is hidden. */
export function deleteCommandOf(summary: ChatSummary, forEveryone: boolean): DeleteCommand {
  if (forEveryone) return 'delete_chat';
  return summary.chat.type === 'group' || summary.chat.type === 'channel' ? 'leave_chat' : 'hide_chat_for_me';
}

/** The one person a report can name: the peer of the only selected chat when it is a direct chat. */
export function reportTargetOf(selected: readonly ChatSummary[], ownId: string): User | null {
  if (selected.length !== 1 || selected[0].chat.type !== 'direct') return null;
  const [only] = selected;
  const peer = readUser(only.peer);
  if (peer) return peer;
  const members = Array.isArray(only.members) ? only.members : [];
  const other = members.find((m) => readUser(m.user) && m.user_id !== ownId);
  return other?.user ?? null;
}

export const CONTEXT_MENU_WIDTH = 236;
export const CONTEXT_MENU_HEIGHT = 290;

/** Where the context menu opens so that it stays inside the window. */
export function contextMenuAt(x: number, y: number, viewportWidth: number, viewportHeight: number): { x: number; y: number } {
  return {
    x: Math.max(0, Math.min(x, viewportWidth - CONTEXT_MENU_WIDTH)),
    y: Math.max(0, Math.min(y, viewportHeight - CONTEXT_MENU_HEIGHT)),
  };
}

export type BulkOutcome = { readonly ok: true } | { readonly ok: false; readonly error: unknown; readonly remaining: readonly string[] };

/** Runs the step for each chat in order; a failure stops there and names the chats not yet done (the failing one first). */
export async function eachInOrder(chats: readonly ChatSummary[], step: (chat: ChatSummary) => Promise<void>): Promise<BulkOutcome> {
  for (let i = 0; i < chats.length; i += 1) {
    try {
      await step(chats[i]);
    } catch (error) {
      return { ok: false, error, remaining: chats.slice(i).map((s) => s.chat.id) };
    }
  }
  return { ok: true };
}

/** The updated summary from a preferences reply, put into the store; answers it (or null for an unreadable reply). */
async function setPreferences(id: string, prefs: Record<string, unknown>): Promise<ChatSummary | null> {
  const updated = readChatSummary(await api.updateChatPreferences(id, prefs));
  if (updated) updateChatSummary(updated);
  return updated;
}

/** Pins or unpins; answers the toast from the server's answer. */
export async function togglePin(summary: ChatSummary): Promise<string> {
  const updated = await setPreferences(summary.chat.id, { pinned: !summary.pinned_at });
  const pinned = updated ? Boolean(updated.pinned_at) : !summary.pinned_at;
  return pinned ? 'Чат закреплен' : 'Чат откреплен';
}

export async function toggleMute(summary: ChatSummary): Promise<string> {
  await setPreferences(summary.chat.id, { muted: !summary.muted, muted_until: null });
  return summary.muted ? 'Уведомления включены' : 'Уведомления выключены';
}

/** Archives from the main list (turning the archive on first) or brings back from inside it; the direction follows the view. */
export async function archiveChats(selected: readonly ChatSummary[], insideArchive: boolean): Promise<BulkOutcome> {
  if (!insideArchive && !archiveSettings(get(appSettings).extra).enabled) {
    try {
      await saveSettings({ extra: patchArchiveSettings(get(appSettings).extra, { enabled: true }) });
    } catch (error) {
      return { ok: false, error, remaining: selected.map((s) => s.chat.id) };
    }
  }
  const outcome = await eachInOrder(selected, async (s) => void (await setPreferences(s.chat.id, { archived: !insideArchive })));
  if (outcome.ok) await loadChats();
  return outcome;
}

export function markChatsRead(selected: readonly ChatSummary[]): Promise<BulkOutcome> {
  return eachInOrder(selected, async (s) => {
    const last = s.last_message;
    if (!last) return;
    await api.markRead(s.chat.id, last.id);
    updateChatSummary({ ...s, unread_count: 0 });
  });
}

const DELETE_CALLS: Readonly<Record<DeleteCommand, (id: string) => Promise<unknown>>> = {
  delete_chat: (id) => api.deleteChat(id),
  leave_chat: (id) => api.leaveChat(id),
  hide_chat_for_me: (id) => api.hideChatForMe(id),
};

export function deleteChats(selected: readonly ChatSummary[], forEveryone: boolean): Promise<BulkOutcome> {
  return eachInOrder(selected, async (s) => {
    await DELETE_CALLS[deleteCommandOf(s, forEveryone)](s.chat.id);
    removeChat(s.chat.id);
  });
}

/** Starts a secret chat with a direct chat's peer; answers the new chat's id. */
export async function startSecretChat(summary: ChatSummary, ownId: string): Promise<string> {
  const peer = readUser(summary.peer);
  if (summary.chat.type !== 'direct' || !peer || ownId === '') throw new Error('Секретный чат можно начать только в личном чате');
  const publicKey = await ensureSecretChatKeyPair(ownId, peer.id);
  const created = readChatSummary(await api.createSecretChat(peer.id, publicKey));
  if (!created) throw new Error('Сервер не вернул секретный чат');
  upsertChat(created);
  return created.chat.id;
}

export function submitUserReport(target: User, description: string): Promise<unknown> {
  return api.submitReport({ reportedUserId: target.id, reportedUsername: target.username ?? '', description });
}
