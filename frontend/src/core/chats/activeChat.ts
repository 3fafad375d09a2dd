// Which chat is open on screen, whether its newest messages are being read, and a counter that tells the open chat
// to reload its roles.
import { writable, type Readable } from 'svelte/store';

/** Set by the chat screen when a chat opens or closes. */
export const activeChatId = writable<string | null>(null);

/**
 * The open chat while the user reads its newest messages: the app active and the list at its end. Set by the chat
 * screen; messages arriving then count as read, at any other time they count as unread.
 */
export const readingChatId = writable<string | null>(null);

const roles = writable(0);
export const rolesVersion: Readable<number> = { subscribe: roles.subscribe };

export function bumpRolesVersion(): void {
  roles.update((n) => n + 1);
}
