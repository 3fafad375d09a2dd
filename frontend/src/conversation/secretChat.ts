// Secret chats on the chat screen: the request record, which side the user is on, and the pass that decrypts
// arriving texts on this device.
import type { ChatMessage, ChatSummary } from '../core/model';
import { isRecord } from '../core/model';
import { SECRET_MARKER } from '../core/secret';

export const UNDECRYPTABLE_TEXT = 'Не удалось расшифровать сообщение на этом устройстве';
export const NOT_CONFIRMED_TEXT = 'Секретный чат ещё не подтверждён';

export interface SecretRecord {
  readonly status: string;
  readonly initiatorId: string;
  readonly responderId: string;
  readonly initiatorPublicKey: string;
  readonly responderPublicKey: string;
}

const textField = (r: Record<string, unknown>, key: string) => (typeof r[key] === 'string' ? (r[key] as string) : '');

/** The summary's `secret` record; missing fields read as empty, a missing record as null. */
export function secretRecord(summary: ChatSummary | null | undefined): SecretRecord | null {
  const raw = summary?.secret;
  if (!isRecord(raw)) return null;
  return {
    status: textField(raw, 'status'),
    initiatorId: textField(raw, 'initiator_id'),
    responderId: textField(raw, 'responder_id'),
    initiatorPublicKey: textField(raw, 'initiator_public_key'),
    responderPublicKey: textField(raw, 'responder_public_key'),
  };
}

export const isSecretActive = (summary: ChatSummary | null | undefined) => secretRecord(summary)?.status === 'active';

/** The other side's public key as this user needs it. */
export function peerPublicKey(record: SecretRecord | null, ownId: string): string {
  if (!record) return '';
  return ownId === record.initiatorId ? record.responderPublicKey : record.initiatorPublicKey;
}

export type RequestSide = 'invited' | 'initiator' | null;

/** Which request block the user sees while the chat waits for its answer. */
export function requestSide(summary: ChatSummary | null | undefined, ownId: string, searching: boolean): RequestSide {
  if (summary?.chat.type !== 'secret' || searching) return null;
  const record = secretRecord(summary);
  if (record?.status !== 'pending' || !ownId) return null;
  return ownId === record.responderId ? 'invited' : 'initiator';
}

export type Decrypt = (own: string, peer: string, peerKey: string, text: string) => Promise<string>;

export interface PassInputs {
  readonly summary: ChatSummary | null | undefined;
  readonly ownId: string;
  readonly peerId: string;
  readonly messages: readonly ChatMessage[];
  readonly known: ReadonlyMap<string, string>;
}

/** Decrypts the marked messages that have no entry yet; answers the new map, or null when nothing was added. */
export async function decryptionPass(input: PassInputs, decrypt: Decrypt): Promise<Map<string, string> | null> {
  if (input.summary?.chat.type !== 'secret' || !input.ownId || !input.peerId) return null;
  const record = secretRecord(input.summary);
  if (record?.status !== 'active') return null;
  const key = peerPublicKey(record, input.ownId);
  if (!key) return null;
  const pending = input.messages.filter((m) => !input.known.has(m.id) && (m.text ?? '').startsWith(SECRET_MARKER));
  if (pending.length === 0) return null;
  const found = await Promise.all(
    pending.map((m) => decrypt(input.ownId, input.peerId, key, m.text ?? '').catch(() => UNDECRYPTABLE_TEXT)),
  );
  const next = new Map(input.known);
  pending.forEach((m, i) => next.set(m.id, found[i]));
  return next;
}

/** The text that decides when the pass runs again: chat, status and every message's id and text. */
export function decryptionKey(chatId: string, summary: ChatSummary | null | undefined, messages: readonly ChatMessage[]): string {
  let key = `${chatId}|${secretRecord(summary)?.status ?? ''}`;
  for (const m of messages) key += `|${m.id}:${m.text ?? ''}`;
  return key;
}

/** Runs one request at a time: a second press while one runs is ignored. */
export function singleFlight(onBusy: (busy: boolean) => void): (work: () => Promise<void>) => Promise<void> {
  let busy = false;
  return async (work) => {
    if (busy) return;
    busy = true;
    onBusy(true);
    try {
      await work();
    } finally {
      busy = false;
      onBusy(false);
    }
  };
}
