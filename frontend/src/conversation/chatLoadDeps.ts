// The chat load's dependencies as the app has them: the server through the API client, the shared stores.
import { get } from 'svelte/store';
import { tick } from 'svelte';
import { api } from '../core/api';
import { applyGroupCallPresenceFromChat } from '../core/calls';
import { bannedText, findChat, upsertChat, type ChatRole } from '../core/chats';
import { loadMessages, loadOlderMessages, messagesByChat, readPins, setPinnedMessages } from '../core/messages';
import { readChatSummary, readKeyed, readList, recordOrEmpty } from '../core/model';
import { asApiError, isBannedError, isNetworkError, isNotFoundError, showError, showToast } from '../core/platform';
import { currentUserId } from '../core/session';
import type { ChatLoadDeps } from './chatLoad.svelte';

/** What only the screen knows: the chat it shows, its drawn list and the read marker. */
export type ScreenLoadDeps = Pick<ChatLoadDeps, 'chatId' | 'shownCount' | 'oldestShownAt' | 'scroll' | 'markRead'>;

const readRoles = (answer: unknown): ChatRole[] => readList(recordOrEmpty(answer).roles, (r) => readKeyed<ChatRole>(r, 'id'));

export function chatLoadDeps(screen: ScreenLoadDeps): ChatLoadDeps {
  return {
    ...screen,
    currentUserId,
    storedCount: (id) => get(messagesByChat)[id]?.length ?? 0,
    findChat,
    getChat: async (id) => readChatSummary(await api.getChat(id)),
    probeChat: (id) => api.getChat(id),
    listRoles: async (id) => readRoles(await api.listChatRoles(id)),
    listPins: async (id) => readPins(await api.listPinnedMessages(id)),
    setPins: setPinnedMessages,
    upsertChat,
    applyCallPresence: applyGroupCallPresenceFromChat,
    loadMessages,
    loadOlderMessages,
    afterTick: tick,
    isBannedError,
    isNetworkError,
    isRefusedError: (error) => isBannedError(error) || isNotFoundError(error) || asApiError(error)?.status === 403,
    bannedToast: (type) => showToast(bannedText(type), 'error'),
    reportError: showError,
  };
}
