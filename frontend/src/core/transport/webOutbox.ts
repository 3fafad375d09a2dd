// Web mode's outbox of unsent messages, kept in local storage and flushed oldest first.
import { recordOrEmpty } from '../model/readers';
import { isTemporaryFailure } from '../platform/errors';
import { isRecord } from '../model/guards';
import { readJson, writeJson } from '../platform/storage';
import { pathOf } from './encoding';
import type { WebClient } from './webClient';

export interface WebOutboxItem {
  readonly local_id: string;
  readonly chat_id: string;
  readonly text: string;
  readonly reply_to_id?: string;
  readonly created_at: string;
  readonly sender_id?: string;
  readonly status: 'pending' | 'failed';
}

export interface FlushResult {
  readonly sent: ReadonlyArray<{ local_id: string; message: unknown }>;
  readonly failed: number;
}

const OUTBOX_KEY = 'brenvask.web.outbox';

/** Entries that are not items (a corrupt or foreign value) are skipped, never thrown on. */
export function readWebOutbox(): WebOutboxItem[] {
  const value = readJson(OUTBOX_KEY);
  if (!Array.isArray(value)) return [];
  return value.filter(
    (i: unknown): i is WebOutboxItem => isRecord(i) && typeof i.local_id === 'string' && typeof i.chat_id === 'string',
  );
}

export function writeWebOutbox(items: readonly WebOutboxItem[]): void {
  writeJson(OUTBOX_KEY, items);
}

const textOf = (v: unknown) => (v === undefined || v === null ? '' : String(v));

export function enqueueWebOutbox(args: Readonly<Record<string, unknown>>): void {
  const localId = textOf(args.localId);
  const item: Record<string, unknown> = {
    local_id: localId,
    chat_id: textOf(args.chatId),
    text: textOf(args.text),
  };
  if (args.replyToId !== undefined && args.replyToId !== null) item.reply_to_id = args.replyToId;
  item.created_at = args.createdAt === undefined ? new Date().toISOString() : String(args.createdAt);
  if (args.senderId !== undefined && args.senderId !== null) item.sender_id = args.senderId;
  item.status = 'pending';
  writeWebOutbox([...readWebOutbox().filter((i) => i.local_id !== localId), item as unknown as WebOutboxItem]);
}

export function removeWebOutboxItem(localId: unknown): void {
  writeWebOutbox(readWebOutbox().filter((i) => i.local_id !== localId));
}

/**
 * Merges a finished pass into what is stored now: items queued meanwhile are kept,
 * items removed meanwhile stay removed, sent items go, tried items take their new status.
 */
export function mergeFlushResult(
  current: readonly WebOutboxItem[],
  processed: ReadonlyMap<string, WebOutboxItem | null>,
): WebOutboxItem[] {
  const out: WebOutboxItem[] = [];
  for (const item of current) {
    if (!processed.has(item.local_id)) out.push(item);
    else {
      const updated = processed.get(item.local_id);
      if (updated) out.push(updated);
    }
  }
  return out;
}

export async function flushWebOutbox(client: Pick<WebClient, 'webRequest'>): Promise<FlushResult> {
  const items = readWebOutbox();
  const sent: Array<{ local_id: string; message: unknown }> = [];
  const processed = new Map<string, WebOutboxItem | null>();
  let failed = 0;
  for (const item of items) {
    try {
      const message = await client.webRequest('POST', `${pathOf('chats', item.chat_id)}/messages`, {
        text: item.text,
        reply_to_id: item.reply_to_id,
        client_local_id: item.local_id,
      });
      const record = recordOrEmpty(message);
      sent.push({ local_id: item.local_id, message: { ...record, local_id: item.local_id, send_status: 'sent' } });
      processed.set(item.local_id, null);
    } catch (error) {
      failed += 1;
      if (isTemporaryFailure(error)) {
        processed.set(item.local_id, { ...item, status: 'pending' });
        break;
      }
      processed.set(item.local_id, { ...item, status: 'failed' });
    }
  }
  writeWebOutbox(mergeFlushResult(readWebOutbox(), processed));
  return { sent, failed };
}
