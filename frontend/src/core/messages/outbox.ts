// Optimistic sending: the message shows at once, and a network failure leaves it queued in the host's outbox.
import { readChatMessage, readKeyed, readList, recordOrEmpty } from '../model/readers';
import { api, type SendAnswer } from '../api/api';
import type { ChatMessage } from '../model/types';
import { createBackoff } from '../platform/backoff';
import { asApiError, isTemporaryFailure } from '../platform/errors';
import { logTagged } from '../platform/devLog';
import { registerReset } from '../session/resets';
import { appendMessage, removeMessage, replaceLocalMessage } from './messages';

type Status = NonNullable<ChatMessage['send_status']>;

export interface PendingInput {
  readonly chatId: string;
  readonly text: string;
  readonly senderId: string;
  readonly replyToId?: string | null;
  readonly localId?: string;
  readonly status?: Status;
}

interface OutboxItem {
  readonly local_id: string;
  readonly chat_id: string;
  readonly text: string;
  readonly reply_to_id?: string | null;
  readonly status?: string;
}


export const makeLocalMessageId = () => `local:${crypto.randomUUID()}`;

export function buildPendingMessage(input: PendingInput): ChatMessage {
  const id = input.localId ?? makeLocalMessageId();
  const now = new Date().toISOString();
  return {
    id,
    local_id: id,
    chat_id: input.chatId,
    sender_id: input.senderId,
    text: input.text,
    reply_to_id: input.replyToId ?? null,
    created_at: now,
    updated_at: now,
    is_read: false,
    send_status: input.status ?? 'pending',
  };
}

const dropOutboxItem = (localId: string) => api.removeOutboxItem(localId).catch(() => undefined);

/** The host reached the server but could not write its local copy: the message exists on the server. */
const isCacheWriteError = (error: unknown) => asApiError(error)?.kind === 'cache';

export async function sendMessageWithOutbox(
  chatId: string,
  text: string,
  senderId: string,
  replyToId?: string | null,
  onLocal?: (local: ChatMessage) => void,
): Promise<ChatMessage> {
  const local = buildPendingMessage({ chatId, text, senderId, replyToId, status: 'sending' });
  const localId = local.id;
  onLocal?.(local);
  // The server has the message but answered without it: the local copy stands as sent, and never offers a resend;
  // the realtime copy takes its place by the local id.
  const sentWithoutCopy = (): ChatMessage => {
    const sent: ChatMessage = { ...local, send_status: 'sent' };
    replaceLocalMessage(localId, sent);
    void dropOutboxItem(localId);
    return sent;
  };
  let answer: SendAnswer;
  try {
    // The local id goes along as client_local_id, so a retried send is never duplicated.
    answer = await api.sendMessage(chatId, text, replyToId ?? undefined, localId);
  } catch (error) {
    if (isCacheWriteError(error)) return sentWithoutCopy();
    if (!isTemporaryFailure(error)) {
      removeMessage(chatId, localId);
      throw error;
    }
    const pending: ChatMessage = { ...local, send_status: 'pending' };
    replaceLocalMessage(localId, pending);
    await enqueueOfflineMessage(pending);
    logTagged('outbox.enqueue', `chatId=${chatId}`);
    retry.waiting();
    return pending;
  }
  if (answer.kind === 'acknowledged') return sentWithoutCopy();
  const server = answer.message;
  const confirmed: ChatMessage = { ...server, send_status: server.send_status ?? 'sent', local_id: localId };
  replaceLocalMessage(localId, confirmed);
  void dropOutboxItem(localId);
  return confirmed;
}

export async function enqueueOfflineMessage(m: ChatMessage): Promise<void> {
  await api.enqueueOutbox({
    localId: m.local_id ?? m.id,
    chatId: m.chat_id,
    text: m.text,
    replyToId: m.reply_to_id,
    createdAt: m.created_at,
    senderId: m.sender_id,
  });
}

const readOutbox = async () => readList(await api.listOutbox(), (x) => readKeyed<OutboxItem>(x, 'local_id', 'chat_id'));

/** Every pass, wherever it was started, tells the retries whether sends still wait for the server. */
export async function flushOutboxQueue(): Promise<void> {
  let stillWaiting = true;
  try {
    const result = recordOrEmpty(await api.flushOutbox());
    for (const entry of readList(result.sent, (x) => readKeyed<{ local_id: string }>(x, 'local_id'))) {
      const message = readChatMessage(recordOrEmpty(entry).message);
      if (message) replaceLocalMessage(entry.local_id, { ...message, send_status: 'sent', local_id: entry.local_id });
    }
    // A row the server refused is "failed" and waits for a reconnect; only a temporary failure is retried.
    stillWaiting = typeof result.failed === 'number' && result.failed > 0 && (await readOutbox()).some((item) => item.status !== 'failed');
  } finally {
    retry.settled(stillWaiting);
  }
}

const retry = createBackoff({ pass: () => void flushOutboxQueue().catch(() => undefined) });

registerReset({ name: 'outbox retries', on: 'sign-out', phase: 'stores', run: () => retry.stop() });

const outboxStatus = (s: string | undefined): Status => (s === 'sending' ? 'sending' : s === 'failed' ? 'failed' : 'pending');

export async function hydrateOutboxMessages(userId: string): Promise<void> {
  const items = await readOutbox();
  for (const item of items) {
    appendMessage(
      buildPendingMessage({
        chatId: item.chat_id,
        text: item.text,
        senderId: userId,
        replyToId: item.reply_to_id,
        localId: item.local_id,
        status: outboxStatus(item.status),
      }),
    );
  }
}
