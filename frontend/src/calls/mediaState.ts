// Who is muted and who shares sound, as the server relays it, and the local side's reports back.
import { get, writable } from 'svelte/store';
import { api } from '../core/api';
import { isRecord } from '../core/model';
import { errorText, logCall } from '../core/platform';
import { logCallUi } from './uiLog';

export interface ParticipantCallState {
  readonly mic_muted: boolean;
  readonly screen_sharing: boolean;
  readonly screen_share_audio: boolean;
}

export type ReportedFields = Partial<ParticipantCallState>;

export const REPORT_DELAY_MS = 180;

export const micMutedByUser = writable<Readonly<Record<string, boolean>>>({});
export const callStateByUser = writable<Readonly<Record<string, ParticipantCallState>>>({});
export const screenShareAudioByUser = writable<Readonly<Record<string, boolean>>>({});

export const normalizeUserId = (value: unknown): string =>
  value === undefined || value === null ? '' : String(value).trim().toLowerCase();

// "true" as text is a flag set; anything else that is not true is unset.
const flag = (value: unknown): boolean => value === true || value === 'true';

function readParticipants(raw: unknown): Record<string, ParticipantCallState> {
  const out: Record<string, ParticipantCallState> = {};
  if (!isRecord(raw)) return out;
  for (const [key, entry] of Object.entries(raw)) {
    const id = normalizeUserId(key);
    if (!id) continue;
    const e = isRecord(entry) ? entry : {};
    out[id] = { mic_muted: flag(e.mic_muted), screen_sharing: flag(e.screen_sharing), screen_share_audio: flag(e.screen_share_audio) };
  }
  return out;
}

export function setScreenShareAudio(userId: string, value: boolean, source: string): void {
  if (get(screenShareAudioByUser)[userId] === value) return;
  screenShareAudioByUser.update((map) => ({ ...map, [userId]: value }));
  logCallUi('screen-audio', { user: userId, audio: value, source });
}

export function clearScreenShareAudio(userId: string, source: string): void {
  if (!(userId in get(screenShareAudioByUser))) return;
  screenShareAudioByUser.update(({ [userId]: _, ...rest }) => rest);
  logCallUi('screen-audio', { user: userId, audio: undefined, source });
}

export function applyCallStateEvent(event: unknown, source = 'ws'): void {
  const participants = readParticipants(isRecord(event) ? event.participants : undefined);
  const ids = Object.keys(participants);
  if (ids.length === 0) return;
  callStateByUser.update((map) => ({ ...map, ...participants }));
  micMutedByUser.update((map) => ({ ...map, ...Object.fromEntries(ids.map((id) => [id, participants[id].mic_muted])) }));
  logCallUi('mute-sync', { source: `server:${source}`, users: ids.map((id) => `${id}:${participants[id].mic_muted}`).join(',') });
  for (const id of ids) {
    const p = participants[id];
    if (!p.screen_sharing) clearScreenShareAudio(id, 'server');
    else setScreenShareAudio(id, p.screen_share_audio, 'server');
  }
}

export function isParticipantMicMuted(
  userId: string,
  localUserId: string,
  sessionMuted: boolean,
  muteMap: Readonly<Record<string, boolean>>,
): boolean {
  if (normalizeUserId(userId) === normalizeUserId(localUserId)) return sessionMuted;
  return muteMap[normalizeUserId(userId)] === true;
}

export function isScreenShareAudible(userId: string): boolean {
  const state = get(callStateByUser)[normalizeUserId(userId)];
  return state?.screen_sharing === true && state.screen_share_audio === true;
}

export const isScreenShareSilent = (userId: string, map: Readonly<Record<string, boolean>>): boolean => map[userId] === false;

/** The mesh path's view of mute: the local user as set, the peer as its live audio track shows. */
export function applyMeshMuteUpdate(localUserId: string, muted: boolean, peerId: string, remote: MediaStream | null): void {
  const track = remote?.getAudioTracks().find((t) => t.readyState === 'live');
  micMutedByUser.update((map) => ({
    ...map,
    [normalizeUserId(localUserId)]: muted,
    ...(peerId ? { [normalizeUserId(peerId)]: track ? !track.enabled : false } : {}),
  }));
}

// Reporting: at most one pending report, for one call; a 403 stops every later report.
let pendingCallId = '';
let pendingPeer = '';
let pendingFields: ReportedFields = {};
let reportTimer: ReturnType<typeof setTimeout> | undefined;
let refused = false;

const isRefusal = (error: unknown): boolean => {
  const text = errorText(error).toLowerCase();
  const status = isRecord(error) ? error.status : undefined;
  return status === 403 || text.includes('forbidden') || text.includes('"status":403') || text.includes('403');
};

export async function reportCallMediaStateNow(callId: string, fields: ReportedFields, peerUserId = ''): Promise<void> {
  if (refused || !callId) return;
  const body: Record<string, unknown> = {};
  for (const key of ['mic_muted', 'screen_sharing', 'screen_share_audio'] as const) {
    if (typeof fields[key] === 'boolean') body[key] = fields[key];
  }
  if (Object.keys(body).length === 0) return;
  if (peerUserId.trim()) body.peer_user_id = peerUserId;
  try {
    await api.updateCallState(callId, body);
  } catch (error) {
    if (!isRefusal(error)) throw error;
    refused = true;
    logCall('update_call_state refused; reports stop until the call is cleaned up', error);
  }
}

export function flushCallMediaState(): Promise<void> {
  clearTimeout(reportTimer);
  reportTimer = undefined;
  const [callId, fields, peer] = [pendingCallId, pendingFields, pendingPeer];
  pendingCallId = '';
  pendingFields = {};
  pendingPeer = '';
  if (!callId) return Promise.resolve();
  return reportCallMediaStateNow(callId, fields, peer).catch((error: unknown) => logCall('update_call_state FAIL', error));
}

export function reportCallMediaState(callId: string, fields: ReportedFields, peerUserId = '', delayMs = REPORT_DELAY_MS): void {
  if (!callId) return;
  if (pendingCallId && pendingCallId !== callId) void flushCallMediaState();
  pendingCallId = callId;
  if (peerUserId.trim()) pendingPeer = peerUserId.trim();
  pendingFields = { ...pendingFields, ...fields };
  clearTimeout(reportTimer);
  reportTimer = setTimeout(() => void flushCallMediaState(), delayMs);
}

/** The conference and hosted cleanups forget every relayed state and the pending report. */
export function resetReportedMediaState(): void {
  clearTimeout(reportTimer);
  reportTimer = undefined;
  pendingCallId = '';
  pendingPeer = '';
  pendingFields = {};
  refused = false;
  micMutedByUser.set({});
  callStateByUser.set({});
  screenShareAudioByUser.set({});
}
