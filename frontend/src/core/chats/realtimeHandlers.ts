// Realtime rows of the chats domain: chat records, bans, roles, bot keyboards and blocks.
import { get } from 'svelte/store';
import { nonEmptyText } from '../model/guards';
import { readChatSummary, readKeyed } from '../model/readers';
import { showToast } from '../platform/toasts';
import { registerRealtimeHandlers } from '../realtime/registry';
import { activeChatId, bumpRolesVersion } from './activeChat';
import { autoArchiveNewContact } from './archiveSettings';
import { applyBlockUpdate } from './blocks';
import { setBotKeyboard } from './botKeyboards';
import { bannedText } from './chatPermissions';
import { findChat, reloadChat, removeChat, upsertChat } from './chats';

const upsertRead = (p: unknown): boolean => {
  const summary = readChatSummary(p);
  if (!summary) return false;
  upsertChat(summary);
  return true;
};

registerRealtimeHandlers({
  'chat.created': (p) => {
    const summary = readChatSummary(p);
    if (!summary) return false;
    const isNew = !findChat(summary.chat.id);
    upsertChat(summary);
    if (isNew) void autoArchiveNewContact(summary);
  },
  'chat.updated': upsertRead,
  'secret_chat.updated': upsertRead,
  'chat.deleted': (p) => {
    const chatId = nonEmptyText(p.chat_id);
    if (!chatId) return false;
    removeChat(chatId);
  },
  'chat.banned': (p) => {
    const chatId = nonEmptyText(p.chat_id);
    if (!chatId) return false;
    showToast(bannedText(nonEmptyText(p.type) ?? ''), 'error');
    if (get(activeChatId) === chatId) void reloadChat(chatId);
    removeChat(chatId);
  },
  'roles.updated': (p) => {
    const chatId = nonEmptyText(p.chat_id);
    if (!chatId || get(activeChatId) !== chatId) return;
    void reloadChat(chatId);
    bumpRolesVersion();
  },
  'bot.keyboard': (p) => {
    const chatId = nonEmptyText(p.chat_id);
    if (!chatId) return false;
    setBotKeyboard(chatId, p.keyboard);
  },
  'block.updated': (p) => (readKeyed(p, 'blocked_id') ? applyBlockUpdate(p) : false),
});
