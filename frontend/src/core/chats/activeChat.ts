// Which chat is open on screen, and a counter that tells the open chat to reload its roles.
import { writable, type Readable } from 'svelte/store';

/** Set by the chat screen when a chat opens or closes. */
export const activeChatId = writable<string | null>(null);

const roles = writable(0);
export const rolesVersion: Readable<number> = { subscribe: roles.subscribe };

export function bumpRolesVersion(): void {
  roles.update((n) => n + 1);
}
