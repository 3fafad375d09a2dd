// The one route of every incoming call signal to its path, the answered-elsewhere and ended-elsewhere
// rules, and the server's group-call presence.
import { get } from 'svelte/store';
import { clearGroupCallPresence, getGroupCallPresence, upsertGroupCallPresence } from '../../core/calls';
import { isRecord } from '../../core/model';
import { deviceIdentity, logCall } from '../../core/platform';
import { handleConferenceSignal, endConferenceCall } from '../conference';
import { handleDirectSignal } from '../direct/directCall';
import { handleHostedSignal, endHostedCall } from '../hosted/hostedCall';
import { answeredElsewhereCalls } from '../memories';
import { endMeshCall } from '../mesh/meshCall';
import { scheduleMeshRepair } from '../mesh/meshLinks';
import { cleanupCall, peers } from '../peer/peerState';
import { callSession, conferencePaths } from '../session';
import { stopIncomingCallAlert } from '../telecom';
import { routeFlags } from './routeFlags';

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');
const ANSWERED_STATES: ReadonlySet<string> = new Set(['accepting', 'connecting', 'active']);

/** Ends the session here without telling the peer: another device of the user took or ended the call. */
export async function endLocallyWithoutSignal(): Promise<void> {
  const s = get(callSession);
  if (conferencePaths.hostedConferenceActive) return endHostedCall(false);
  if (s?.isGroup) return endMeshCall(false);
  if (conferencePaths.conferenceCallActive || routeFlags.conferenceAvailable === true) return endConferenceCall(false);
  // A ringing direct call: its prepared connection closes with the rest.
  cleanupCall('ended_elsewhere', 'endLocallyWithoutSignal');
}

export async function handleCallAcceptedOnAnotherDevice(callId: string, acceptingDeviceId = ''): Promise<boolean> {
  if (!callId) return false;
  const accepting = acceptingDeviceId.trim();
  const own = deviceIdentity().clientDeviceId;
  if (accepting && accepting === own) return false;
  const s = get(callSession);
  const ours = s?.id === callId;
  if (ours && ANSWERED_STATES.has(s.state) && (!accepting || !own)) return false;
  answeredElsewhereCalls.mark(callId);
  void stopIncomingCallAlert(callId);
  if (ours) {
    logCall(`call accepted on another device callId=${callId}`);
    await endLocallyWithoutSignal();
  }
  return true;
}

function applyGroupPresence(p: Record<string, unknown>): void {
  const chatId = text(p.group_chat_id);
  const callId = text(p.call_id);
  if (!chatId || !callId) return;
  const s = get(callSession);
  const ours = Boolean(s?.isGroup && s.id === callId);
  if (p.active === false || p.active === 'false') {
    if (ours && peers.members.size > 0) {
      logCall(`group_presence active:false ignored — mesh peers remain callId=${callId}`);
      return;
    }
    clearGroupCallPresence(chatId);
    clearGroupCallPresence(callId);
    return;
  }
  const ids = Array.isArray(p.participant_ids) ? p.participant_ids.filter((v): v is string => typeof v === 'string' && v.trim() !== '') : [];
  if (ours && s?.state === 'incoming' && !ids.includes(s.peer.id)) {
    logCall(`group caller left via presence callId=${callId}`);
    void stopIncomingCallAlert(callId);
    cleanupCall('group_caller_left_presence', 'handleCallSignal');
    clearGroupCallPresence(chatId);
    return;
  }
  // Only a number counts; a count sent as text gives way to the ids.
  const count = typeof p.participant_count === 'number' && Number.isFinite(p.participant_count) ? p.participant_count : ids.length;
  const started = Number(p.started_at_ms);
  upsertGroupCallPresence({
    callId,
    chatId,
    title: text(p.group_title) || 'Групповой звонок',
    participantCount: Math.max(0, count),
    fromUserId: text(p.host_user_id) || text(p.from_user_id),
    participantIds: ids,
    startedAtMs: Number.isFinite(started) && started > 0 ? started : undefined,
  });
  if (getGroupCallPresence(chatId)?.callId === callId) scheduleMeshRepair(chatId, callId, ids, 'presence');
}

/** Every incoming call signal takes this one route; the first rule that applies wins. */
export async function handleCallSignal(type: string, payload: unknown): Promise<void> {
  const p = isRecord(payload) ? payload : {};
  const callId = text(p.call_id);
  if (type === 'call.offer' && callId && answeredElsewhereCalls.has(callId)) {
    logCall(`late call offer ignored after answer on another device callId=${callId}`);
    void stopIncomingCallAlert(callId);
    return;
  }
  if (type === 'call.accepted') {
    await handleCallAcceptedOnAnotherDevice(callId, text(p.accepted_by_device_id) || text(p.client_device_id));
    return;
  }
  const s = get(callSession);
  if (type === 'call.local_end' && s && s.id === callId) {
    if (ANSWERED_STATES.has(s.state)) {
      logCall(`call.local_end ignored — already answered/active here callId=${callId}`);
      return;
    }
    logCall(`call ended on another device callId=${callId}`);
    void stopIncomingCallAlert(callId);
    await endLocallyWithoutSignal();
    return;
  }
  const hosted = conferencePaths.hostedConferenceActive;
  const jitsiProvider = routeFlags.provider === 'jitsi';
  if ((p.jitsi === true || hosted || jitsiProvider) && (p.jitsi === true || hosted || type === 'call.offer')) {
    if (await handleHostedSignal(type, p)) return;
  }
  if (type === 'call.group_presence') {
    applyGroupPresence(p);
    return;
  }
  if (type === 'call.group_join' || type === 'call.group_leave' || text(p.group_chat_id)) {
    if (jitsiProvider && (await handleHostedSignal(type, { ...p, jitsi: true }))) return;
    await handleDirectSignal(type, p);
    return;
  }
  const conferenceType = ['call.offer', 'call.answer', 'call.reject', 'call.end'].includes(type);
  const conferenceMarked = p.livekit === true || conferencePaths.conferenceCallActive;
  if ((conferenceType || conferenceMarked) && (conferenceMarked || (await routeFlags.conferenceProbe()))) {
    if (await handleConferenceSignal(type, { ...p, livekit: true })) return;
  }
  await handleDirectSignal(type, p);
}
