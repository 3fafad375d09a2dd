// Local notices "… закрепил сообщение" per chat, kept for the life of the page.
import { writable, type Readable } from 'svelte/store';

export interface PinLogEntry {
  readonly id: string;
  readonly chat_id: string;
  readonly text: string;
  readonly created_at: string;
}

const state = writable<Readonly<Record<string, readonly PinLogEntry[]>>>({});
export const pinLog: Readable<Readonly<Record<string, readonly PinLogEntry[]>>> = { subscribe: state.subscribe };

export const pinLogEntryId = (messageId: string, pinnedAt: string) => `pin-log:${messageId}:${pinnedAt}`;

export function addPinLogEntry(chatId: string, entry: PinLogEntry): void {
  state.update((map) => {
    const list = map[chatId] ?? [];
    return list.some((e) => e.id === entry.id) ? map : { ...map, [chatId]: [...list, entry] };
  });
}
