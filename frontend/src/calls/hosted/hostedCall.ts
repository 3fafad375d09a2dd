// Calls in the hosted conference: ringing and answering through signals marked `jitsi`, then everyone
// in the room that the token names, embedded in the container the call overlay registers.
import { get } from 'svelte/store';
import { api } from '../../core/api';
import type { User } from '../../core/model';
import { isRecord } from '../../core/model';
import { errorText, showToast } from '../../core/platform';
import { currentUser } from '../../core/session';
import { resetCallMediaState } from '../mediaReset';
import { closedHostedCalls } from '../memories';
import { ensureMicrophoneForCall } from '../microphone';
import { peerClosedCall, reportRingingCall, ringingSession, sendSignalQuietly } from '../pathSignals';
import { callMedia, callSession, conferencePaths, groupCallPeer, resolveCallUser, type ActiveCall } from '../session';
import { signalCallKind } from '../signalPayloads';
import { endTelecomCall, setTelecomCallActive, setTelecomMuted, startOutgoingTelecom, stopIncomingCallAlert } from '../telecom';
import { createHostedClient, logHosted, type HostedClient } from './hostedClient';

let client: HostedClient | null = null;
let container: HTMLElement | null = null;

const session = (): ActiveCall | null => get(callSession);
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

function updateSession(callId: string, patch: Partial<ActiveCall>): void {
  callSession.update((s) => (s && s.id === callId ? { ...s, ...patch } : s));
}

/** The call overlay hands its container over while it shows a hosted call. */
export function setHostedConferenceContainer(element: HTMLElement | null): void {
  container = element;
}

export const hostedConferenceActive = (): boolean => conferencePaths.hostedConferenceActive;

const sendQuietly = (target: string, callId: string, type: string, payload: Record<string, unknown>): Promise<void> =>
  sendSignalQuietly(target, callId, type, { ...payload, jitsi: true }, (error) => logHosted(`${type} signal FAIL`, error));

function displayName(user: User | null): string {
  const full = [user?.first_name, user?.last_name].filter(Boolean).join(' ').trim();
  return full || user?.username || 'User';
}

async function joinSessionConference(s: ActiveCall): Promise<void> {
  if (!container) throw new Error('jitsi_host_missing');
  const reply = await api.fetchJitsiToken(s.id, s.isGroup ? { groupChatId: s.groupChatId, moderator: true } : { peerUserId: s.peer.id, moderator: true });
  const token = isRecord(reply) ? reply : {};
  client ??= createHostedClient();
  await client.joinCall({
    domain: text(token.domain),
    room: text(token.room),
    jwt: text(token.jwt),
    displayName: displayName(get(currentUser)),
    parentNode: container,
    startWithAudioMuted: session()?.muted ?? s.muted,
    startWithVideoMuted: true,
  });
  logHosted('joined room', `callId=${s.id}`);
}

async function checkMicrophone(): Promise<void> {
  const check = await ensureMicrophoneForCall();
  if (!check.ok) throw new Error(`mic_failed_${check.step}`);
}

function begin(call: ActiveCall): void {
  callSession.set(call);
  conferencePaths.hostedConferenceActive = true;
}

export async function startHostedCall(peer: User): Promise<void> {
  if (session()) throw new Error('already_in_call');
  const callId = crypto.randomUUID();
  begin({ id: callId, peer, localUser: get(currentUser) ?? undefined, kind: 'voice', state: 'outgoing', muted: false, speaker: true, localInitiated: true });
  try {
    await checkMicrophone();
    await startOutgoingTelecom(callId, peer).catch((error: unknown) => logHosted('telecom outgoing FAIL', errorText(error)));
    await api.sendCallSignal(peer.id, callId, 'offer', { call_kind: 'voice', jitsi: true });
  } catch (error) {
    cleanupHostedCall('start_fail');
    logHosted('start FAIL', errorText(error));
    throw error;
  }
}

export async function startHostedGroupCall(chatId: string, title: string, participants: readonly User[], username = ''): Promise<void> {
  if (session()) throw new Error('already_in_call');
  const me = get(currentUser);
  if (!me) throw new Error('not_authenticated');
  const callId = crypto.randomUUID();
  begin({
    id: callId,
    peer: groupCallPeer(chatId, title, username || 'group'),
    localUser: me,
    kind: 'voice',
    state: 'outgoing',
    muted: false,
    speaker: true,
    localInitiated: true,
    isGroup: true,
    groupChatId: chatId,
    title,
    participants,
  });
  try {
    await checkMicrophone();
    for (const user of participants) {
      if (user.id !== me.id) await api.sendCallSignal(user.id, callId, 'offer', { call_kind: 'voice', jitsi: true, group_chat_id: chatId });
    }
    const s = session();
    if (s) await joinSessionConference(s);
    updateSession(callId, { state: 'active', startedAt: Date.now() });
  } catch (error) {
    cleanupHostedCall('group_start_fail');
    throw error;
  }
}

async function callerJoin(callId: string): Promise<void> {
  const s = session();
  if (!s || s.id !== callId) return;
  updateSession(callId, { state: 'connecting' });
  try {
    await joinSessionConference(s);
  } catch (error) {
    logHosted('caller join FAIL', errorText(error));
    await endHostedCall(true);
    throw error;
  }
  if (session()?.id !== callId) return;
  updateSession(callId, { state: 'active', startedAt: Date.now() });
  await setTelecomCallActive(callId).catch(() => undefined);
}

export async function acceptHostedCall(): Promise<void> {
  const s = session();
  if (!s || s.state !== 'incoming') return;
  const callId = s.id;
  updateSession(callId, { state: 'accepting' });
  void stopIncomingCallAlert(callId);
  try {
    await checkMicrophone();
    await joinSessionConference(s);
    await api.sendCallSignal(s.peer.id, callId, 'answer', { call_kind: s.kind, jitsi: true, ...(s.isGroup ? { group_chat_id: s.groupChatId } : {}) });
    if (session()?.id !== callId) {
      cleanupHostedCall('accept_aborted');
      return;
    }
    updateSession(callId, { state: 'active', startedAt: Date.now() });
    await setTelecomCallActive(callId).catch(() => undefined);
    logHosted('accept SUCCESS', `callId=${callId}`);
  } catch (error) {
    logHosted('accept FAIL', errorText(error));
    showToast('Не удалось подключиться к звонку', 'error');
    if (!s.isGroup) await sendQuietly(s.peer.id, callId, 'end', { failed: true });
    cleanupHostedCall('accept_fail');
    throw error;
  }
}

export async function rejectHostedCall(): Promise<void> {
  const s = session();
  if (!s) return;
  if (!s.isGroup) {
    closedHostedCalls.mark(s.id);
    await sendQuietly(s.peer.id, s.id, 'reject', {});
  }
  cleanupHostedCall('reject');
}

export async function endHostedCall(signal = true): Promise<void> {
  const s = session();
  if (!s) return;
  closedHostedCalls.mark(s.id);
  if (signal) {
    const duration = s.startedAt ? Math.max(0, Date.now() - s.startedAt) : 0;
    if (s.isGroup) {
      const me = get(currentUser)?.id;
      for (const user of s.participants ?? []) {
        if (user.id !== me) await sendQuietly(user.id, s.id, 'end', { duration_ms: duration, group_chat_id: s.groupChatId });
      }
    } else await sendQuietly(s.peer.id, s.id, 'end', { duration_ms: duration });
  }
  cleanupHostedCall('end');
}

/** Before the conference loads only the session changes; the conference then starts muted. */
export async function setHostedMuted(muted: boolean, fromToggle = false): Promise<void> {
  const s = session();
  if (!s || (!fromToggle && s.muted === muted)) return;
  updateSession(s.id, { muted });
  await client?.setMicrophoneEnabled(!muted);
  if (fromToggle) await setTelecomMuted(s.id, muted).catch(() => undefined);
}

export const toggleHostedMute = (): Promise<void> => setHostedMuted(!(session()?.muted ?? false), true);
export const hostedCameraOn = (): Promise<void> => client?.setCameraEnabled(true) ?? Promise.resolve();
export const toggleHostedScreenShare = (): void => client?.startScreenShare();

export function cleanupHostedCall(reason: string): void {
  logHosted(`cleanup ${reason}`);
  const s = session();
  const held = client;
  client = null;
  if (held) queueMicrotask(() => held.leaveCall());
  callMedia.set({ local: null, remote: null });
  callSession.set(null);
  resetCallMediaState();
  conferencePaths.hostedConferenceActive = false;
  if (s) void endTelecomCall(s.id).catch(() => undefined);
}

/** The hosted share of the incoming signals; answers whether it took the signal. */
export async function handleHostedSignal(type: string, payload: unknown): Promise<boolean> {
  const p = isRecord(payload) ? payload : {};
  if (p.jitsi !== true && !text(p.group_chat_id)) return false;
  const callId = text(p.call_id);
  if (!callId) return false;
  const s = session();
  if (closedHostedCalls.has(callId) && s?.id !== callId) return true;
  if (type === 'call.offer') {
    const callerId = text(p.from_user_id);
    if (!callerId) return false;
    const caller = await resolveCallUser(callerId);
    const groupChatId = text(p.group_chat_id);
    if (s?.id === callId) return true;
    if (s && s.state !== 'incoming' && !groupChatId) {
      logHosted('incoming offer rejected: already in call', `callId=${callId}`);
      await sendQuietly(caller.id, callId, 'reject', { call_kind: signalCallKind(p), busy: true });
      return true;
    }
    if (s) cleanupHostedCall('offer_replace');
    begin(
      ringingSession(callId, groupChatId ? { ...caller, id: `chat:${groupChatId}`, first_name: 'Группа' } : caller, {
        isGroup: Boolean(groupChatId),
        ...(groupChatId ? { groupChatId } : {}),
      }),
    );
    await reportRingingCall(callId, caller, logHosted);
    return true;
  }
  if (s?.id !== callId) return false;
  switch (type) {
    case 'call.answer':
      await callerJoin(callId).catch((error: unknown) => logHosted('answer join FAIL', errorText(error)));
      return true;
    case 'call.reject':
    case 'call.end':
      peerClosedCall(type, p, closedHostedCalls, callId, (refused) => cleanupHostedCall(refused ? 'peer_reject' : 'peer_end'));
      return true;
    default:
      return false;
  }
}
