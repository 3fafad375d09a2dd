// Group calls as a mesh: starting, joining from the chat's presence, ringing, accepting, declining,
// leaving, and the group signals that build and repair the links between every pair of members.
import { get } from 'svelte/store';
import { api } from '../../core/api';
import { clearGroupCallPresence, getGroupCallPresence, upsertGroupCallPresence, type GroupCallPresence } from '../../core/calls';
import { canJoinGroupCall, canStartGroupCall, type ChatRole } from '../../core/chats';
import { isRecord, type ChatMember, type ChatSummary, type User } from '../../core/model';
import { deviceIdentity, errorText, microphoneFailureText, showToast } from '../../core/platform';
import { currentUser } from '../../core/session';
import { hookCallStart } from '../callDiagnostics';
import { makeCallError } from '../callErrors';
import { reportCallMediaState } from '../mediaState';
import { closedDirectCalls, departedGroupMembers } from '../memories';
import { readVideoSource, setRemoteVideoSource } from '../peer/peerMedia';
import { acquireCallAudioStream, ensureMicrophoneForCall } from '../microphone';
import { reportRingingCall, ringingSession } from '../pathSignals';
import {
  callTimer,
  cleanupCall,
  descriptionPayload,
  dropMember,
  flushCandidates,
  keepEarlyCandidate,
  logPeer,
  peers,
  preferences,
  readCandidate,
  readDescription,
  session,
  updateSession,
} from '../peer/peerState';
import { callMedia, callMinimized, callSession, groupCallPeer, resolveCallUser, type ActiveCall } from '../session';
import { groupSignalFields, platformSignalFields, signalCallKind } from '../signalPayloads';
import { endTelecomCall, setTelecomCallActive, startOutgoingTelecom, stopIncomingCallAlert } from '../telecom';
import {
  addLocalTracks,
  addParticipant,
  applyMemberAnswer,
  isGroupSessionOf,
  localUserId,
  memberLink,
  scheduleMeshRepair,
  sendGroupOffer,
  sendGroupSignal,
  watchLinkStart,
} from './meshLinks';

export const MAX_CALL_MEMBERS = 10;
export const JOIN_PROMOTE_MS = 2500;
const DEFAULT_TITLE = 'Групповой звонок';
const GROUP_PEER_PREFIX = 'chat:';

const fail = (message: string, cause?: unknown) => makeCallError('mesh', message, cause);
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

async function loadChat(chatId: string): Promise<ChatSummary> {
  const reply = await api.getChat(chatId);
  if (!isRecord(reply) || !isRecord(reply.chat)) throw new Error('load_chat_failed');
  return reply as ChatSummary;
}

/** The chat's live call as a presence input, or null when it has none running. */
function liveCallOf(summary: ChatSummary): { callId: string; ids: string[]; input: Parameters<typeof upsertGroupCallPresence>[0] } | null {
  const call = summary.chat.active_group_call ?? summary.active_group_call;
  if (!isRecord(call) || call.active === false || call.active === 'false') return null;
  const callId = text(call.call_id);
  if (!callId) return null;
  const ids = Array.isArray(call.participant_ids) ? call.participant_ids.map((v) => String(v).trim()).filter(Boolean) : [];
  const count = typeof call.participant_count === 'number' ? Math.max(0, call.participant_count) : ids.length;
  const started = Number(call.started_at_ms);
  return {
    callId,
    ids,
    input: {
      callId,
      chatId: text(call.group_chat_id) || summary.chat.id,
      title: text(call.group_title) || text(summary.chat.title) || DEFAULT_TITLE,
      participantCount: count,
      fromUserId: text(call.host_user_id) || text(call.from_user_id) || undefined,
      participantIds: ids,
      startedAtMs: Number.isFinite(started) && started > 0 ? started : undefined,
    },
  };
}

const presenceLive = (p: GroupCallPresence | undefined): p is GroupCallPresence =>
  Boolean(p?.callId) && Math.max(p?.participantCount ?? 0, p?.participantIds.length ?? 0) > 0;

function myMember(summary: ChatSummary): ChatMember | undefined {
  const me = localUserId();
  return summary.members?.find((m) => (m.user?.id ?? m.user_id) === me);
}

async function chatRoles(chatId: string): Promise<ChatRole[]> {
  try {
    const roles = await api.listChatRoles(chatId);
    return Array.isArray(roles) ? (roles as ChatRole[]) : [];
  } catch {
    return [];
  }
}

async function mayJoin(summary: ChatSummary): Promise<boolean> {
  return canJoinGroupCall(summary, myMember(summary), await chatRoles(summary.chat.id));
}

async function captureMicrophone(callId: string): Promise<MediaStream> {
  const capture = acquireCallAudioStream(callId, preferences().microphoneId);
  capture.catch(() => undefined);
  const check = await ensureMicrophoneForCall();
  if (!check.ok) {
    capture.then((s) => s.getTracks().forEach((t) => t.stop())).catch(() => undefined);
    throw fail(`mic_check_failed step=${check.step} reason=${check.reason}`);
  }
  return capture.catch((error: unknown) => {
    showToast(microphoneFailureText(error), 'error');
    throw error;
  });
}

/** A reply to a group signal that this device will not take part in: it names the signal's own call kind. */
function groupReply(p: Record<string, unknown>, chatId: string) {
  return { call_kind: signalCallKind(p), group_chat_id: chatId, group_title: text(p.group_title), ...platformSignalFields() };
}

function sendToAll(callId: string, targets: readonly string[], type: string, payload: Record<string, unknown>, failure: string): Promise<void> {
  return Promise.all(
    targets.map((target) => sendGroupSignal(target, callId, type, payload).catch((error: unknown) => logPeer(failure, `${target} ${errorText(error)}`))),
  ).then(() => undefined);
}

/** Starting a call of the group; a live call of the chat is joined instead. */
export async function startMeshGroupCall(summary: ChatSummary, members: readonly ChatMember[], retried = false): Promise<void> {
  const chatId = summary.chat.id;
  logPeer('startGroupVoiceCall guard', { chatId, retried });
  let fresh = summary;
  try {
    fresh = await loadChat(chatId);
    const live = liveCallOf(fresh);
    if (live) upsertGroupCallPresence(live.input);
    else clearGroupCallPresence(chatId);
  } catch (error) {
    logPeer('startGroupVoiceCall getChat FAIL', errorText(error));
  }
  const presence = getGroupCallPresence(chatId);
  if (presenceLive(presence)) {
    logPeer(`START NEW blocked because live=${presence.callId}`, { chatId, action: 'join_instead' });
    return joinMeshGroupCall(chatId);
  }
  if (presence) clearGroupCallPresence(chatId);
  if (!canStartGroupCall(fresh, myMember(fresh) ?? myMember(summary), [])) throw fail('no_start_calls_permission', 'forbidden');
  if (session()) throw fail('already_in_call');
  const me = get(currentUser);
  if (!me) throw fail('not_authenticated');
  const callId = crypto.randomUUID();
  const invitees = inviteList(me, members);
  const title = text(summary.chat.title) || DEFAULT_TITLE;
  peers.cleaned = false;
  callSession.set({
    id: callId,
    peer: groupCallPeer(chatId, title, text(summary.chat.username) || undefined),
    localUser: me,
    kind: 'voice',
    state: 'connecting',
    muted: false,
    speaker: true,
    localInitiated: true,
    isGroup: true,
    title,
    participants: [me],
    groupChatId: chatId,
  });
  hookCallStart(callId, { direction: 'outgoing', group: true, chatId });
  try {
    peers.local = await captureMicrophone(callId).catch((error: unknown) => {
      cleanupCall(`mic_failed_${errorText(error).match(/step=(\S+)/)?.[1] ?? 'capture'}`, 'startMeshGroupCall');
      throw error;
    });
    callMedia.set({ local: peers.local, remote: null });
    updateSession(callId, { state: 'outgoing' });
    upsertGroupCallPresence({ callId, chatId, title, participantCount: 1, fromUserId: me.id, participantIds: [me.id] });
    const others = invitees.filter((u) => u.id !== me.id);
    const outcomes = await Promise.allSettled(others.map((u) => sendGroupOffer(callId, u.id, false)));
    const failures = outcomes.filter((o): o is PromiseRejectedResult => o.status === 'rejected');
    if (failures.length > 0) {
      logPeer('PARTIAL_FAIL', `${failures.length}/${outcomes.length}`);
      if (!retried && failures.some((f) => /group_call_already_active|group call already active/i.test(errorText(f.reason)))) {
        logPeer('START NEW server ghost — retry mint');
        cleanupCall('group_call_already_active', 'startMeshGroupCall');
        clearGroupCallPresence(chatId);
        return startMeshGroupCall(summary, members, true);
      }
    }
    if (others.length === 0) {
      updateSession(callId, { state: 'active', startedAt: Date.now() });
      reportCallMediaState(callId, { mic_muted: false });
    }
  } catch (error) {
    peers.local?.getTracks().forEach((t) => t.stop());
    if (!peers.cleaned) cleanupCall(errorText(error).split('\n')[0] || 'group_start_failed', 'startMeshGroupCall');
    throw error instanceof Error && error.name === 'CallError' ? error : fail(errorText(error), error);
  }
}

/** The user first, unique by id, at most ten; the ones left out are counted in a toast. */
export function inviteList(me: User, members: readonly ChatMember[]): User[] {
  const users: User[] = [me];
  for (const member of members) {
    const user = member.user;
    if (user?.id && !users.some((u) => u.id === user.id)) users.push(user);
  }
  if (users.length <= MAX_CALL_MEMBERS) return users;
  showToast(`В звонок можно позвать максимум ${MAX_CALL_MEMBERS} человек. Не приглашено: ${users.length - MAX_CALL_MEMBERS}.`, 'info');
  return users.slice(0, MAX_CALL_MEMBERS);
}

/** The chat's presence read from the server when none is held. */
async function resolveGroupCallPresence(chatId: string): Promise<GroupCallPresence | undefined> {
  const held = getGroupCallPresence(chatId);
  if (held?.callId) return held;
  try {
    const live = liveCallOf(await loadChat(chatId));
    if (live) upsertGroupCallPresence(live.input);
  } catch (error) {
    logPeer('resolveGroupCallPresence FAIL', errorText(error));
  }
  return getGroupCallPresence(chatId);
}

export async function joinMeshGroupCall(chatId: string): Promise<void> {
  const current = session();
  if (current) {
    if (current.isGroup && current.groupChatId === chatId) {
      if (current.state === 'incoming') return acceptGroupCall();
      callMinimized.set(false);
      return;
    }
    throw fail('already_in_call');
  }
  const presence = await resolveGroupCallPresence(chatId);
  if (!presence?.callId) throw fail('group_call_missing');
  let callId = presence.callId;
  closedDirectCalls.forget(callId);
  departedGroupMembers.forget(callId, localUserId());
  let summary: ChatSummary;
  let serverIds: string[] = [];
  try {
    summary = await loadChat(chatId);
    const call = summary.chat.active_group_call ?? summary.active_group_call;
    if (isRecord(call) && (call.active === false || call.active === 'false')) {
      clearGroupCallPresence(chatId);
      throw new Error('group_call_missing');
    }
    const live = liveCallOf(summary);
    if (live) {
      if (live.callId !== callId) {
        logPeer('server callId wins', { local: callId, server: live.callId });
        closedDirectCalls.forget(live.callId);
        callId = live.callId;
      }
      serverIds = live.ids;
      upsertGroupCallPresence(live.input);
    }
  } catch (error) {
    throw fail(errorText(error) === 'group_call_missing' ? 'group_call_missing' : 'load_chat_failed', error);
  }
  if (!(await mayJoin(summary))) throw fail('no_join_calls_permission', 'forbidden');
  const me = get(currentUser);
  if (!me) throw fail('not_authenticated');
  const held = getGroupCallPresence(chatId) ?? presence;
  const knownIds = (serverIds.length > 0 ? serverIds : [...held.participantIds]).filter((id) => id && id !== me.id);
  const memberUser = (id: string) => summary.members?.find((m) => (m.user?.id ?? m.user_id) === id)?.user;
  const participants: User[] = [me];
  for (const id of knownIds) {
    if (participants.length >= 10 || participants.some((u) => u.id === id) || id.startsWith(GROUP_PEER_PREFIX)) continue;
    participants.push(memberUser(id) ?? (await resolveCallUser(id)));
  }
  const hostId = held.fromUserId || knownIds[0] || '';
  const title = text(held.title) || text(summary.chat.title) || DEFAULT_TITLE;
  const peer = hostId && hostId !== me.id ? participants.find((u) => u.id === hostId) ?? (await resolveCallUser(hostId)) : groupCallPeer(chatId, title, text(summary.chat.username) || undefined);
  peers.cleaned = false;
  try {
    const stream = await captureMicrophone(callId);
    await startOutgoingTelecom(callId, peer)
      .then(() => setTelecomCallActive(callId))
      .catch((error: unknown) => logPeer('telecom join FAIL', errorText(error)));
    peers.local = stream;
    callSession.set({
      id: callId,
      peer,
      localUser: me,
      kind: 'voice',
      state: 'connecting',
      muted: false,
      speaker: true,
      localInitiated: false,
      isGroup: true,
      title,
      participants,
      groupChatId: chatId,
      startedAt: held.startedAtMs,
    });
    hookCallStart(callId, { direction: 'join', group: true, chatId });
    callMedia.set({ local: stream, remote: null });
    callMinimized.set(false);
    const allIds = [...new Set([...knownIds, me.id])];
    upsertGroupCallPresence({ callId, chatId, title, participantIds: allIds, participantCount: allIds.length, fromUserId: held.fromUserId });
    let targets = [...new Set([...knownIds, ...(hostId && hostId !== me.id ? [hostId] : [])])].filter((id) => !id.startsWith(GROUP_PEER_PREFIX));
    if (targets.length === 0 && (!hostId || hostId === me.id)) targets = [me.id];
    else if (targets.length === 0 && hostId) targets = [hostId];
    if (targets.length === 0) throw fail('group_call_no_peers');
    const s = session();
    if (!isGroupSessionOf(s, callId)) return;
    await sendToAll(callId, targets, 'group_join', groupSignalFields(s), 'late group_join FAIL');
    // A joiner's timer counts from the call's start, as everyone else's does.
    updateSession(callId, { state: 'connecting', startedAt: s.startedAt ?? Date.now() });
    reportCallMediaState(callId, { mic_muted: false });
    scheduleMeshRepair(chatId, callId, allIds, 'late_join');
    if (peers.members.size > 0 || peers.firstRemote) updateSession(callId, { state: 'active' });
    else
      callTimer(() => {
        if (session()?.id === callId && session()?.state === 'connecting') {
          logPeer('promote active (timeout)', `callId=${callId}`);
          updateSession(callId, { state: 'active' });
        }
      }, JOIN_PROMOTE_MS);
  } catch (error) {
    peers.local?.getTracks().forEach((t) => t.stop());
    cleanupCall('group_join_failed', 'joinMeshGroupCall');
    throw error instanceof Error && error.name === 'CallError' ? error : fail(errorText(error), error);
  }
}

let accepting: { callId: string; done: Promise<void> } | null = null;

/** A second accept of the same ringing call (a double click) waits for the first. */
export function acceptGroupCall(): Promise<void> {
  const s = session();
  if (!s?.isGroup || s.state !== 'incoming') return Promise.resolve();
  if (accepting?.callId === s.id) return accepting.done;
  const done = answerGroupCall(s);
  accepting = { callId: s.id, done };
  void done.finally(() => {
    if (accepting?.done === done) accepting = null;
  }).catch(() => undefined);
  return done;
}

async function answerGroupCall(s: ActiveCall): Promise<void> {
  const callId = s.id;
  peers.cleaned = false;
  void stopIncomingCallAlert(callId);
  try {
    peers.local = await captureMicrophone(callId);
    callMedia.set({ local: peers.local, remote: null });
    const link = await memberLink(callId, s.peer.id);
    if (!link.pc.remoteDescription || link.pc.signalingState !== 'have-remote-offer') throw fail('group_remote_offer_missing');
    addLocalTracks(link);
    await link.pc.setLocalDescription(await link.pc.createAnswer());
    const presenceStart = getGroupCallPresence(s.groupChatId ?? '')?.startedAtMs;
    updateSession(callId, { state: 'active', startedAt: s.startedAt ?? presenceStart ?? Date.now() });
    reportCallMediaState(callId, { mic_muted: s.muted });
    const now = session();
    if (!isGroupSessionOf(now, callId)) return;
    await sendGroupSignal(s.peer.id, callId, 'answer', { ...groupSignalFields(now), sdp: descriptionPayload(link.pc.localDescription), media_source: null });
    const others = (now.participants ?? []).map((u) => u.id).filter((id) => id !== s.peer.id && id !== localUserId() && !id.startsWith(GROUP_PEER_PREFIX));
    await sendToAll(callId, others, 'group_join', groupSignalFields(now), 'group_join FAIL');
    await setTelecomCallActive(callId).catch((error: unknown) => logPeer('telecom active FAIL', errorText(error)));
  } catch (error) {
    peers.local?.getTracks().forEach((t) => t.stop());
    cleanupCall('group_accept_failed', 'acceptGroupCall');
    throw error instanceof Error && error.name === 'CallError' ? error : fail(errorText(error), error);
  }
}

export async function rejectMeshCall(): Promise<void> {
  const s = session();
  if (!s?.isGroup) return;
  const chatId = s.groupChatId ?? '';
  const restore = { callId: s.id, chatId, title: s.title || DEFAULT_TITLE, participantIds: [s.peer.id], participantCount: 1, fromUserId: s.peer.id };
  await sendGroupSignal(s.peer.id, s.id, 'reject', { call_kind: s.kind, group_chat_id: chatId, group_title: s.title ?? '' });
  logPeer(`call rejected callId=${s.id}`);
  cleanupCall('reject_call', 'rejectMeshCall');
  if (chatId) upsertGroupCallPresence(restore);
}

export async function endMeshCall(signal = true): Promise<void> {
  const s = session();
  if (!s) return;
  const me = localUserId();
  departedGroupMembers.mark(s.id, me);
  if (signal) {
    const duration = s.startedAt ? Math.max(0, Date.now() - s.startedAt) : 0;
    const linked = [...peers.members.keys()];
    const targets = linked.length > 0 ? linked : [s.peer.id.startsWith(GROUP_PEER_PREFIX) ? me : s.peer.id];
    await sendToAll(s.id, targets, 'group_leave', { ...groupSignalFields(s), duration_ms: duration }, 'group_leave FAIL');
  }
  const chatId = s.groupChatId ?? '';
  const remaining = [...peers.members.entries()].filter(([, link]) => link.pc.connectionState === 'connected').map(([id]) => id);
  if (chatId) {
    if (remaining.length === 0) clearGroupCallPresence(chatId);
    else
      upsertGroupCallPresence({
        callId: s.id,
        chatId,
        title: s.title,
        participantIds: remaining,
        participantCount: remaining.length,
        fromUserId: s.localInitiated ? me : s.peer.id,
      });
  }
  cleanupCall(signal ? 'end_call_signal' : 'end_call_local', 'endMeshCall');
}

/**
 * Back after a realtime gap. The server takes a member whose socket closed out of the call and may have ended it
 * meanwhile: a member still in tells it so, as its join did; a call that the server's record no longer runs, or
 * runs without this member, ends here too. A call still ringing here ends when the server's call is over.
 */
export async function confirmGroupCallAfterReconnect(): Promise<void> {
  const s = session();
  if (!s?.isGroup || !s.groupChatId) return;
  const callId = s.id;
  const me = localUserId();
  const ringing = s.state === 'incoming';
  if (!ringing) await sendGroupSignal(me, callId, 'group_join', groupSignalFields(s)).catch((error: unknown) => logPeer('rejoin group_join FAIL', errorText(error)));
  let live: ReturnType<typeof liveCallOf>;
  try {
    live = liveCallOf(await loadChat(s.groupChatId));
  } catch (error) {
    logPeer('rejoin getChat FAIL', errorText(error));
    return;
  }
  if (!isGroupSessionOf(session(), callId)) return;
  const running = live?.callId === callId;
  if (running && (ringing || (live?.ids.includes(me) ?? false))) return;
  logPeer('group call over on the server — ending here', { callId, running });
  if (ringing) cleanupCall('group_call_over_on_server', 'confirmGroupCallAfterReconnect');
  else await endMeshCall();
}

function memberDeparts(s: ActiveCall, senderId: string, kind: 'leave' | 'reject' | 'end'): void {
  if (kind === 'reject') logPeer('group reject (invite decline) — departed NOT set', `userId=${senderId}`);
  else departedGroupMembers.mark(s.id, senderId);
  dropMember(senderId);
  if (s.state === 'incoming' && kind !== 'reject' && senderId === s.peer.id) {
    logPeer('group caller left while incoming — dismiss ring');
    cleanupCall(`group_${kind}_caller_left`, 'handleGroupSignal');
    return;
  }
  logPeer(`group peer departed (${kind}) — staying in call`, `userId=${senderId}`);
  if (peers.members.size === 0) logPeer('group call empty after peer left — staying alone');
}

async function ringGroupOffer(callId: string, p: Record<string, unknown>, sender: User): Promise<boolean> {
  const chatId = text(p.group_chat_id);
  const summary = await loadChat(chatId).catch(() => null);
  if (summary && !(await mayJoin(summary))) {
    logPeer('incoming group offer rejected: no join_calls', `callId=${callId}`);
    await sendGroupSignal(sender.id, callId, 'end', groupReply(p, chatId)).catch(() => undefined);
    return false;
  }
  const me = get(currentUser);
  const title = text(p.group_title) || DEFAULT_TITLE;
  const source = readVideoSource(p.media_source);
  peers.cleaned = false;
  callSession.set(
    ringingSession(callId, sender, {
      isGroup: true,
      title,
      participants: me ? [sender, me] : [sender],
      groupChatId: chatId,
      videoSource: null,
      remoteVideoSource: source,
      remoteVideoSources: { [sender.id]: source },
    }),
  );
  hookCallStart(callId, { direction: 'incoming', group: true, chatId });
  await reportRingingCall(callId, sender, logPeer, { sdp: JSON.stringify(p.sdp ?? ''), name: title });
  return true;
}

async function applyGroupOffer(callId: string, senderId: string, p: Record<string, unknown>, offer: RTCSessionDescriptionInit): Promise<void> {
  let link = await memberLink(callId, senderId);
  if (link.pc.signalingState === 'have-local-offer') {
    try {
      await link.pc.setLocalDescription({ type: 'rollback' });
    } catch (error) {
      logPeer('group offer rollback FAIL — recreating peer', errorText(error));
      dropMember(senderId);
      link = await memberLink(callId, senderId);
    }
  }
  await link.pc.setRemoteDescription(offer);
  await flushCandidates(link.pc, link.queued);
  void addParticipant(callId, senderId);
  setRemoteVideoSource(callId, senderId, readVideoSource(p.media_source));
  const s = session();
  if (!isGroupSessionOf(s, callId) || (s.state !== 'active' && s.state !== 'connecting')) return;
  addLocalTracks(link);
  await link.pc.setLocalDescription(await link.pc.createAnswer());
  const now = session();
  if (!isGroupSessionOf(now, callId)) return;
  await sendGroupSignal(senderId, callId, 'answer', {
    ...groupSignalFields(now),
    sdp: descriptionPayload(link.pc.localDescription),
    media_source: now.videoSource ?? null,
    renegotiate: p.renegotiate === true,
  });
  watchLinkStart(callId, senderId, link);
}

/** The group share of the incoming signals; answers whether it took the signal. */
export async function handleGroupSignal(type: string, payload: unknown): Promise<boolean> {
  const p = isRecord(payload) ? payload : {};
  const callId = text(p.call_id);
  const senderId = text(p.from_user_id);
  const s = session();
  const ours = isGroupSessionOf(s, callId);
  if (!callId || (!text(p.group_chat_id) && !ours)) return false;
  if (!senderId) {
    logPeer('group signal without sender ignored', `type=${type}`);
    return true;
  }
  const ownDevice = deviceIdentity().clientDeviceId;
  if (ownDevice && text(p.from_device_id) === ownDevice) {
    logPeer('group signal echo ignored', `type=${type}`);
    return true;
  }
  const candidate = type === 'call.ice' ? readCandidate(p.candidate) : null;
  if (type === 'call.ice' && !ours) {
    if (candidate) keepEarlyCandidate(callId, senderId, candidate);
    return true;
  }
  const chatId = text(p.group_chat_id) || s?.groupChatId || '';
  if (type === 'call.offer' && departedGroupMembers.has(callId, localUserId()) && !ours) {
    logPeer('stale group offer ignored after local leave', `callId=${callId}`);
    void stopIncomingCallAlert(callId);
    void endTelecomCall(callId).catch(() => undefined);
    await sendGroupSignal(senderId, callId, 'group_leave', groupReply(p, chatId)).catch(() => undefined);
    return true;
  }
  if (type === 'call.group_join') departedGroupMembers.forget(callId, senderId);
  if ((type === 'call.offer' || type === 'call.ice') && departedGroupMembers.has(callId, senderId)) {
    if (!ours) {
      logPeer('group signal ignored for departed participant', `userId=${senderId}`);
      return true;
    }
    departedGroupMembers.forget(callId, senderId);
    logPeer('group rejoin signal accepted (was departed)', `userId=${senderId}`);
  }
  if (type === 'call.offer') {
    const offer = readDescription(p.sdp, 'offer');
    if (!offer || !text(p.group_chat_id)) {
      logPeer('group offer without sdp ignored', `callId=${callId}`);
      return true;
    }
    upsertGroupCallPresence({ callId, chatId, title: text(p.group_title) || DEFAULT_TITLE, participantIds: [senderId], fromUserId: senderId });
    const sender = await resolveCallUser(senderId);
    const current = session();
    if (current && current.id !== callId) {
      logPeer('incoming group offer ignored: already in another call', `callId=${callId}`);
      await sendGroupSignal(senderId, callId, 'end', groupReply(p, chatId)).catch(() => undefined);
      return true;
    }
    if (!current && !(await ringGroupOffer(callId, p, sender))) return true;
    await applyGroupOffer(callId, senderId, p, offer);
    return true;
  }
  if (!ours) return false;
  switch (type) {
    case 'call.group_join': {
      if (!['active', 'outgoing', 'connecting'].includes(s.state)) {
        logPeer('group_join ignored (bad state)', `state=${s.state}`);
        return true;
      }
      await addParticipant(callId, senderId);
      if (s.state !== 'active') updateSession(callId, { state: 'active', startedAt: s.startedAt ?? Date.now() });
      logPeer('group_join → sendGroupOffer', `to=${senderId}`);
      dropMember(senderId);
      await sendGroupOffer(callId, senderId, true);
      return true;
    }
    case 'call.answer': {
      const answer = readDescription(p.sdp, 'answer');
      if (!answer) return true;
      await applyMemberAnswer(callId, senderId, answer);
      await addParticipant(callId, senderId);
      const source = readVideoSource(p.media_source) ?? s.remoteVideoSources?.[senderId] ?? null;
      setRemoteVideoSource(callId, senderId, source);
      updateSession(callId, { state: 'active', startedAt: session()?.startedAt ?? Date.now() });
      return true;
    }
    case 'call.ice': {
      if (!candidate) return true;
      const link = await memberLink(callId, senderId);
      if (!link.pc.remoteDescription) link.queued.push(candidate);
      else await link.pc.addIceCandidate(candidate).catch((error: unknown) => logPeer('group addIceCandidate FAIL', errorText(error)));
      return true;
    }
    case 'call.group_leave':
      memberDeparts(s, senderId, 'leave');
      return true;
    case 'call.end':
      if (p.end_for_all === true) {
        departedGroupMembers.mark(callId, senderId);
        dropMember(senderId);
        cleanupCall('group_end_for_all', 'handleGroupSignal');
      } else memberDeparts(s, senderId, 'end');
      return true;
    case 'call.reject':
      memberDeparts(s, senderId, 'reject');
      return true;
    default:
      return true;
  }
}

/** Every change of the local video renegotiates with each linked member. */
peers.renegotiators.push(async (s) => {
  if (!s.isGroup) return;
  await Promise.all([...peers.members.keys()].map((id) => sendGroupOffer(s.id, id, true).catch((error: unknown) => logPeer('group screen renegotiate FAIL', errorText(error)))));
});
