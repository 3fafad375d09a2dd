// A poll message that arrives without its options (a server that announced the message before it attached the
// poll) is asked for again, once, so its card draws the options and takes votes instead of a bare question; a
// later copy without them leaves the options the store holds.
import { get } from 'svelte/store';
import { api } from '../api/api';
import { isRecord } from '../model/guards';
import { readChatMessage, readList, recordOrEmpty } from '../model/readers';
import type { ChatMessage } from '../model/types';
import { registerReset } from '../session/resets';
import { POLL_PREFIX } from './content';
import { messagesByChat, updateMessage } from './messages';

/** The message has just arrived: the newest page of this size holds it. */
const NEWEST_PAGE = 20;

const asked = new Set<string>();
registerReset({ name: 'missing polls', on: 'account-change', phase: 'stores', run: () => asked.clear() });

const hasOptions = (poll: unknown) => isRecord(poll) && Array.isArray(poll.options) && poll.options.length > 0;
const lacksPoll = (m: ChatMessage | undefined) => m !== undefined && (m.text ?? '').startsWith(POLL_PREFIX) && !hasOptions(m.poll);

const storedCopy = (m: ChatMessage) => get(messagesByChat)[m.chat_id]?.find((s) => s.id === m.id);

/** The incoming copy as it may merge: a poll without options never replaces the options the store holds. */
export function keepStoredPoll(message: ChatMessage): ChatMessage {
  if (!lacksPoll(message) || !('poll' in message) || lacksPoll(storedCopy(message) ?? message)) return message;
  const { poll: _empty, ...rest } = message;
  return rest;
}

/** Asks for the message once when the copy the store keeps of it is a poll without options. */
export async function fetchPollIfMissing(message: ChatMessage): Promise<void> {
  if (!lacksPoll(message) || asked.has(message.id)) return;
  // The store may hold a copy with the poll already (the sender's own reply came first).
  if (!lacksPoll(storedCopy(message))) return;
  asked.add(message.id);
  try {
    const page = readList(recordOrEmpty(await api.listMessages(message.chat_id, undefined, NEWEST_PAGE)).messages, readChatMessage);
    const found = page.find((m) => m.id === message.id);
    if (found && !lacksPoll(found)) updateMessage(found);
  } catch {
    // the chat's next load brings the poll
  }
}
