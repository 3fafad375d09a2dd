// Messages with files leave through this queue: the message shows at once from local copies, the files
// upload one after another, then the message is sent. A failed message stays for a retry from its bubble.
// The queue lives as long as the page; a reload forgets what was pending.
import { api, sentMessageOf } from '../core/api';
import { applyIncomingMessage, findChat, upsertChat } from '../core/chats';
import {
  applySentMessage,
  buildAttachmentText,
  itemKindOf,
  replaceLocalMessage,
  updateMessageStatus,
  type AttachmentItem,
  type AttachmentPayload,
} from '../core/messages';
import { isRecord, textOr, type ChatMessage, type ChatSummary } from '../core/model';
import { primeMediaUrl } from '../core/platform';

export interface QueuedItem {
  readonly blob: Blob;
  readonly name: string;
  readonly mime: string;
  readonly voice?: boolean;
}

export interface QueueRequest {
  readonly chatId: string;
  readonly senderId: string;
  readonly replyToId?: string | null;
  readonly caption: string;
  readonly items: readonly QueuedItem[];
  readonly summary?: ChatSummary | null;
}

interface PendingAttachmentUpload {
  readonly chatId: string;
  readonly senderId: string;
  readonly replyToId: string | null;
  readonly caption: string;
  readonly items: readonly QueuedItem[];
  readonly blobUrls: readonly string[];
  readonly summary: ChatSummary | null;
}

const pending = new Map<string, PendingAttachmentUpload>();
const running = new Set<string>();

const isVoiceName = (name: string) => /^voice[-.]/.test(name.toLowerCase());

export interface PictureSize {
  readonly width: number;
  readonly height: number;
}

/** A photo's size as shown (its orientation applied), so that receivers reserve its place before it loads. */
export async function pictureSize(item: QueuedItem): Promise<PictureSize | null> {
  if (itemKindOf(item.mime, item.name) !== 'image' || typeof createImageBitmap === 'undefined') return null;
  try {
    const bitmap = await createImageBitmap(item.blob);
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size.width > 0 && size.height > 0 ? size : null;
  } catch {
    return null;
  }
}

/** The payload of a message: each item with the given URL (and a photo's size when known), the caption only when
 * it has text. */
export function attachmentPayload(
  items: readonly QueuedItem[],
  urls: readonly string[],
  caption: string,
  sizes: readonly (PictureSize | null)[] = [],
): AttachmentPayload {
  const list: AttachmentItem[] = items.map((item, i) => ({
    kind: itemKindOf(item.mime, item.name),
    url: urls[i] ?? '',
    name: item.name,
    size: item.blob.size,
    mime: item.mime,
    ...(item.voice === true || isVoiceName(item.name) ? { voice: true as const } : {}),
    ...(sizes[i] ?? {}),
  }));
  const trimmed = caption.trim();
  return trimmed === '' ? { v: 1, items: list } : { v: 1, items: list, caption: trimmed };
}

function addChatIfUnknown(entry: PendingAttachmentUpload, last: ChatMessage): void {
  if (entry.summary && !findChat(entry.chatId)) upsertChat({ ...entry.summary, last_message: last, unread_count: 0 });
}

export function queueAttachmentMessage(request: QueueRequest): ChatMessage {
  const localId = `local:${crypto.randomUUID()}`;
  const blobUrls = request.items.map((item) => URL.createObjectURL(item.blob));
  const entry: PendingAttachmentUpload = {
    chatId: request.chatId,
    senderId: request.senderId,
    replyToId: request.replyToId ?? null,
    caption: request.caption.trim(),
    items: request.items,
    blobUrls,
    summary: request.summary ?? null,
  };
  const now = new Date().toISOString();
  const local: ChatMessage = {
    id: localId,
    local_id: localId,
    chat_id: entry.chatId,
    sender_id: entry.senderId,
    text: buildAttachmentText(attachmentPayload(entry.items, blobUrls, entry.caption)),
    reply_to_id: entry.replyToId,
    created_at: now,
    updated_at: now,
    is_read: false,
    send_status: 'sending',
  };
  pending.set(localId, entry);
  applySentMessage(local);
  addChatIfUnknown(entry, local);
  void uploadQueuedAttachments(localId);
  return local;
}

/** Uploads and sends one queued message. Never throws: a failure leaves the message "failed" for a retry. */
export async function uploadQueuedAttachments(localId: string): Promise<void> {
  const entry = pending.get(localId);
  if (!entry || running.has(localId)) return;
  running.add(localId);
  try {
    const sizes = await Promise.all(entry.items.map(pictureSize));
    const urls: string[] = [];
    for (const [i, item] of entry.items.entries()) {
      const bytes = new Uint8Array(await item.blob.arrayBuffer());
      const answer = await api.uploadFile(bytes, item.name);
      const url = isRecord(answer) ? textOr(answer.url).trim() : '';
      if (url === '') throw new Error('upload answered without an address');
      urls.push(url);
      primeMediaUrl(url, entry.blobUrls[i]);
    }
    const text = buildAttachmentText(attachmentPayload(entry.items, urls, entry.caption, sizes));
    const server = sentMessageOf(await api.sendMessage(entry.chatId, text, entry.replyToId, localId));
    // A bare acknowledgement means the server has the message: its realtime copy takes the local one's place.
    const final: ChatMessage = server
      ? { ...server, send_status: server.send_status ?? 'sent', local_id: localId }
      : { id: localId, local_id: localId, chat_id: entry.chatId, sender_id: entry.senderId, text, reply_to_id: entry.replyToId, send_status: 'sent' };
    pending.delete(localId);
    replaceLocalMessage(localId, final);
    addChatIfUnknown(entry, final);
    if (server) applyIncomingMessage(final, entry.senderId, true);
  } catch {
    updateMessageStatus(entry.chatId, localId, 'failed');
  } finally {
    running.delete(localId);
  }
}

export function retryAttachmentMessage(localId: string): boolean {
  const entry = pending.get(localId);
  if (!entry) return false;
  if (running.has(localId)) return true;
  updateMessageStatus(entry.chatId, localId, 'sending');
  void uploadQueuedAttachments(localId);
  return true;
}
