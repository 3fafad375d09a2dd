// The snapshot a sync or the local store answers, read member by member; a malformed member reads as absent.
import type { BlockEntry } from '../chats/blocks';
import type { ChatDraft } from '../messages/drafts';
import { isRecord } from '../model/guards';
import { readChatMessage, readChatSummary, readKeyed, readList, readUser } from '../model/readers';
import type { ChatMessage, ChatSummary, User } from '../model/types';

export interface Snapshot {
  readonly profile?: User;
  readonly settings?: unknown;
  readonly blocks?: readonly BlockEntry[];
  readonly drafts?: readonly ChatDraft[];
  readonly chats?: readonly ChatSummary[];
  readonly messages?: readonly ChatMessage[];
  readonly reads?: ReadonlyArray<{ chat_id: string; message_id: string }>;
  /** Messages deleted since the cursor the sync was asked from. */
  readonly deletedMessages?: ReadonlyArray<{ id: string; chat_id: string }>;
  readonly offline?: boolean;
  /** The host asked from its stored cursor: the chats and messages are those changed since, not the whole list. */
  readonly changesOnly?: boolean;
}

const listOrAbsent = <T>(value: unknown, reader: (item: unknown) => T | null): T[] | undefined =>
  Array.isArray(value) ? readList(value, reader) : undefined;

export function readSnapshot(value: unknown): Snapshot {
  if (!isRecord(value)) return {};
  return {
    profile: readUser(value.profile) ?? undefined,
    settings: isRecord(value.settings) ? value.settings : undefined,
    blocks: listOrAbsent(value.blocks, (x) => readKeyed<BlockEntry>(x, 'blocked_id')),
    drafts: listOrAbsent(value.drafts, (x) => readKeyed<ChatDraft>(x, 'chat_id')),
    chats: listOrAbsent(value.chats, readChatSummary),
    messages: listOrAbsent(value.messages, readChatMessage),
    reads: listOrAbsent(value.reads, (x) => readKeyed<{ chat_id: string; message_id: string }>(x, 'chat_id', 'message_id')),
    deletedMessages: listOrAbsent(value.deleted_messages, (x) => readKeyed<{ id: string; chat_id: string }>(x, 'id', 'chat_id')),
    offline: value.offline === true,
    changesOnly: value.changes_only === true,
  };
}
