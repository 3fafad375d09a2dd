// Group calls running in the user's groups, fed by chat summaries and by the calls front end.
import { get, writable, type Readable } from 'svelte/store';
import { isRecord } from '../model/guards';

export interface GroupCallPresence {
  readonly callId: string;
  readonly chatId: string;
  readonly title: string;
  readonly participantCount: number;
  readonly fromUserId?: string;
  readonly participantIds: readonly string[];
  readonly updatedAt: number;
  readonly startedAtMs?: number;
}

export interface GroupCallPresenceInput {
  readonly chatId: string;
  readonly callId: string;
  readonly title?: string;
  readonly participantCount?: unknown;
  readonly participantIds?: readonly unknown[] | null;
  readonly fromUserId?: string;
  readonly updatedAt?: number;
  readonly startedAtMs?: number;
}

const DEFAULT_TITLE = 'Групповой звонок';
const MAX_PARTICIPANTS = 10;

const state = writable<Readonly<Record<string, GroupCallPresence>>>({});
export const groupCallPresenceByChat: Readable<Readonly<Record<string, GroupCallPresence>>> = {
  subscribe: state.subscribe,
};

function uniqueIds(ids: readonly unknown[]): string[] {
  const out: string[] = [];
  for (const raw of ids) {
    const id = String(raw ?? '').trim();
    if (id && !out.includes(id)) out.push(id);
  }
  return out;
}

export function upsertGroupCallPresence(input: GroupCallPresenceInput): void {
  const chatId = input.chatId.trim();
  const callId = input.callId.trim();
  if (!chatId || !callId) return;
  const prev = get(state)[chatId];
  const startedAtMs =
    typeof input.startedAtMs === 'number' && Number.isFinite(input.startedAtMs) && input.startedAtMs !== 0
      ? input.startedAtMs
      : prev?.callId === callId
        ? prev.startedAtMs
        : undefined;
  const hasIds = input.participantIds !== undefined;
  const participantIds = uniqueIds(
    hasIds ? (input.participantIds ?? []) : [...(prev?.participantIds ?? []), input.fromUserId],
  );
  const given = Number(input.participantCount);
  let count: number;
  if (input.participantCount !== undefined && input.participantCount !== null && Number.isFinite(given)) count = given;
  else if (hasIds) count = participantIds.length;
  else count = prev?.participantCount || participantIds.length || 0;
  const entry: GroupCallPresence = {
    callId,
    chatId,
    title: input.title ?? prev?.title ?? DEFAULT_TITLE,
    participantCount: Math.min(MAX_PARTICIPANTS, Math.max(0, count)),
    fromUserId: input.fromUserId ?? prev?.fromUserId,
    participantIds,
    updatedAt: input.updatedAt ?? Date.now(),
    startedAtMs,
  };
  state.update((map) => ({ ...map, [chatId]: entry }));
}

export function clearGroupCallPresence(chatOrCallId: string): void {
  const id = chatOrCallId.trim();
  if (!id) return;
  const map = get(state);
  const kept = Object.fromEntries(Object.entries(map).filter(([key, p]) => key !== id && p.callId !== id));
  if (Object.keys(kept).length !== Object.keys(map).length) state.set(kept);
}

export function getGroupCallPresence(chatId: string): GroupCallPresence | undefined {
  return get(state)[chatId];
}

export function isGroupCallLive(p: GroupCallPresence | null | undefined): boolean {
  if (!p || !p.callId.trim()) return false;
  return Math.max(p.participantCount, p.participantIds.filter((id) => id !== '').length) > 0;
}

const nonBlank = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : undefined);

export function applyGroupCallPresenceFromChat(summary: unknown): void {
  if (!isRecord(summary) || !isRecord(summary.chat)) return;
  const chat = summary.chat;
  const chatId = nonBlank(chat.id);
  if (!chatId || chat.type !== 'group') return;
  const call = chat.active_group_call ?? summary.active_group_call;
  if (!isRecord(call)) {
    if (getGroupCallPresence(chatId)) clearGroupCallPresence(chatId);
    return;
  }
  const callId = typeof call.call_id === 'string' ? call.call_id.trim() : '';
  if (call.active === false || call.active === 'false' || !callId) {
    clearGroupCallPresence(chatId);
    return;
  }
  const ids = Array.isArray(call.participant_ids)
    ? call.participant_ids.map((v) => String(v)).filter((v) => v !== '')
    : undefined;
  const rawCount = Number(call.participant_count);
  const count = call.participant_count !== null && Number.isFinite(rawCount) ? Math.max(0, rawCount) : (ids?.length ?? 0);
  const started = Number(call.started_at_ms);
  upsertGroupCallPresence({
    callId,
    chatId: nonBlank(call.group_chat_id)?.trim() ?? chatId,
    title: nonBlank(call.group_title) ?? nonBlank(chat.title) ?? DEFAULT_TITLE,
    fromUserId: nonBlank(call.host_user_id) ?? nonBlank(call.from_user_id),
    participantIds: ids,
    participantCount: count,
    startedAtMs: Number.isFinite(started) && started > 0 ? started : undefined,
  });
}

export function applyGroupCallPresenceFromChats(summaries: readonly unknown[] | null | undefined): void {
  for (const s of summaries ?? []) applyGroupCallPresenceFromChat(s);
}
