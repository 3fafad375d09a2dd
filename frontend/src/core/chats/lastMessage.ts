// A chat row's last message, derived from the messages store's merge rather than patched by each event.
import { compareMessages } from '../messages/messageMerge';
import type { ChatMessage } from '../model/types';

/** What the messages store knows of one chat. */
export interface LoadedChat {
  /** The newest message of the loaded list, when any is loaded. */
  readonly newest: ChatMessage | undefined;
  /** Whether the server's newest page has been merged, so an empty list means the chat has no messages. */
  readonly complete: boolean;
}

export interface DerivedLast {
  readonly last: ChatMessage | undefined;
  /** The summary's message is gone and nothing loaded replaces it: the chat's newest page must be fetched. */
  readonly stale: boolean;
}

const sameMessage = (a: ChatMessage, b: ChatMessage) =>
  a.id === b.id || b.local_id === a.id || (a.local_id !== undefined && a.local_id === b.local_id);

/** A stand-in that shows "deleted" and carries none of the deleted text while the previous message is fetched. */
const deletedStandIn = (m: ChatMessage): ChatMessage => ({
  id: m.id,
  chat_id: m.chat_id,
  sender_id: m.sender_id,
  created_at: m.created_at,
  text: '',
  deleted_at: m.created_at ?? '',
});

/**
 * The summary's last message unless it is gone (deleted, or hidden on this device); the loaded list's own copy of
 * it when it holds one (so an edit shows); the loaded newest message when that is later or the summary's is gone.
 */
export function deriveLastMessage(current: ChatMessage | undefined, loaded: LoadedChat, isGone: (id: string) => boolean): DerivedLast {
  const { newest } = loaded;
  const kept = current !== undefined && !isGone(current.id) ? current : undefined;
  if (kept === undefined) {
    if (newest !== undefined || current === undefined || loaded.complete) return { last: newest, stale: false };
    return { last: current.deleted_at ? current : deletedStandIn(current), stale: true };
  }
  if (newest === undefined) return { last: kept, stale: false };
  if (sameMessage(kept, newest)) return { last: newest, stale: false };
  return { last: compareMessages(newest, kept) > 0 ? newest : kept, stale: false };
}
