// Messages of one chat at fixed times, for the messages store's tests.
import type { ChatMessage } from '../src/core/model/types';

export const T0 = Date.parse('2026-05-01T10:00:00Z');

/** The time `s` seconds after the fixed start `T0`, as the server writes it. */
export const at = (s: number) => new Date(T0 + s * 1000).toISOString();

/** An own message of chat "c" whose text is its id, `s` seconds after the start. */
export const message = (id: string, s: number, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  chat_id: 'c',
  sender_id: 'me',
  text: id,
  created_at: at(s),
  ...extra,
});
