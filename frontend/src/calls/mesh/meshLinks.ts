// One peer connection per member of a group call: made on demand, offers serialised per member,
// remote tracks played and published, dead links dropped, and the repair of missing links.
import { get } from 'svelte/store';
import { api } from '../../core/api';
import { upsertGroupCallPresence, getGroupCallPresence } from '../../core/calls';
import { errorText } from '../../core/platform';
import { currentUser } from '../../core/session';
import { hookPcState } from '../callDiagnostics';
import { departedGroupMembers } from '../memories';
import { groupSignalFields } from '../signalPayloads';
import { callSession, groupCallMedia, resolveCallUser, type ActiveCall } from '../session';
import { remoteAudioElement, sendVideoOn, setRemoteVideoSource } from '../peer/peerMedia';
import { hasLiveVideo } from '../videoTiles';
import {
  callTimer,
  descriptionPayload,
  dropMember,
  flushCandidates,
  logPeer,
  logPeerNet,
  peers,
  refreshCallMedia,
  refreshIceConfig,
  session,
  takeEarlyCandidates,
  updateSession,
  type MemberLink,
} from '../peer/peerState';

export const OFFER_RETRY_MS = 250;
export const DEAD_PEER_MS = 8000;
/** How long a link this side answered may stay "new" before it is made again. */
export const LINK_START_MS = 6000;
export const REPAIR_MS = 350;
export const LATE_JOIN_REPAIR_MS = 900;
const GROUP_PEER_PREFIX = 'chat:';

export const localUserId = (): string => get(currentUser)?.id ?? '';
export const isGroupSessionOf = (s: ActiveCall | null, callId: string): s is ActiveCall => Boolean(s?.isGroup && s.id === callId);

export function sendGroupSignal(target: string, callId: string, type: string, payload: Record<string, unknown>): Promise<unknown> {
  return api.sendCallSignal(target, callId, type, payload);
}

/** Adds a member to the session and to the chat's presence; ignores pseudo-users and other calls. */
export async function addParticipant(callId: string, userId: string): Promise<void> {
  if (!userId || userId.startsWith(GROUP_PEER_PREFIX)) return;
  const s = session();
  if (!isGroupSessionOf(s, callId) || (s.participants ?? []).some((u) => u.id === userId)) return;
  const user = await resolveCallUser(userId);
  callSession.update((now) => {
    if (!isGroupSessionOf(now, callId) || (now.participants ?? []).some((u) => u.id === userId)) return now;
    return { ...now, participants: [...(now.participants ?? []), user] };
  });
  const chatId = s.groupChatId ?? '';
  const presence = getGroupCallPresence(chatId);
  const ids = [...new Set([...(presence?.callId === callId ? presence.participantIds : []), userId, localUserId()].filter(Boolean))];
  upsertGroupCallPresence({ chatId, callId, participantIds: ids, participantCount: ids.length });
}

function onRemoteTrack(callId: string, userId: string, link: MemberLink, event: RTCTrackEvent): void {
  const stream = event.streams[0] ?? link.stream ?? new MediaStream();
  if (!stream.getTracks().includes(event.track)) stream.addTrack(event.track);
  link.stream = stream;
  peers.firstRemote ??= stream;
  groupCallMedia.update((map) => ({ ...map, [userId]: stream }));
  void addParticipant(callId, userId);
  link.audio ??= remoteAudioElement(userId);
  if (link.audio.srcObject !== stream) link.audio.srcObject = stream;
  link.audio.play().catch((error: unknown) => logPeer('group remoteAudio.play FAIL', errorText(error)));
  refreshCallMedia();
  const s = session();
  if (isGroupSessionOf(s, callId) && (s.state === 'connecting' || s.state === 'outgoing')) {
    const presenceStart = getGroupCallPresence(s.groupChatId ?? '')?.startedAtMs;
    updateSession(callId, { state: 'active', startedAt: s.startedAt ?? presenceStart ?? Date.now() });
  }
  const refresh = () => {
    refreshCallMedia();
    if (!hasLiveVideo(link.stream)) setRemoteVideoSource(callId, userId, null);
  };
  event.track.addEventListener('ended', refresh);
  event.track.addEventListener('mute', refresh);
  event.track.addEventListener('unmute', refresh);
}

function watchConnection(callId: string, userId: string, link: MemberLink): void {
  const pc = link.pc;
  const state = pc.connectionState;
  hookPcState(callId, 'connection', state);
  logPeerNet(`group pc state ${userId} ${state}`);
  if (state === 'failed') {
    try {
      pc.restartIce();
    } catch (error) {
      logPeerNet('group restartIce FAIL', errorText(error));
    }
    // A link can fail while both ends stay in the call (a network that went and came back, a frozen
    // process): the server still lists the member, so no presence event will ask for a repair.
    const offerer = offersTo(localUserId(), userId);
    if (offerer && stillInCall(callId, userId)) {
      logPeerNet('group link failed — ICE restart offer', `userId=${userId}`);
      void sendGroupOffer(callId, userId, true).catch((error: unknown) => logPeer('group restart offer FAIL', errorText(error)));
    }
    clearTimeout(link.deadTimer);
    link.deadTimer = callTimer(() => {
      if (peers.members.get(userId) !== link) return;
      if (pc.connectionState === 'failed' || pc.connectionState === 'disconnected') {
        logPeer('group peer dead after ICE fail', `userId=${userId}`);
        dropMember(userId);
        // The answering side asks for a fresh offer; the offerer's restart may have gone to a member
        // that could not take it then.
        if (!offerer && stillInCall(callId, userId)) askForOffer(callId, userId);
      }
    }, DEAD_PEER_MS);
  } else if (state === 'closed') {
    dropMember(userId);
  }
}

/** Once offer and answer are both set, whichever side made the offer. A connection that never starts (one side
 * gathered no candidate at all, seen under load) stays "new" for good, and no repair takes a link that has a
 * stream: the side with the higher id drops it and asks the member, with a fresh `group_join`, for a new offer.
 * One side acts, so no two offers cross. */
export function watchLinkStart(callId: string, userId: string, link: MemberLink): void {
  if (offersTo(localUserId(), userId)) return;
  clearTimeout(link.startTimer);
  link.startTimer = callTimer(() => {
    const s = session();
    if (peers.members.get(userId) !== link || link.pc.connectionState !== 'new' || !isGroupSessionOf(s, callId)) return;
    logPeer('group link never started — asking for a new offer', `userId=${userId}`);
    dropMember(userId);
    askForOffer(callId, userId);
  }, LINK_START_MS);
}

/** This session is the call and the member has not left it. */
const stillInCall = (callId: string, userId: string): boolean => isGroupSessionOf(session(), callId) && !departedGroupMembers.has(callId, userId);

/** A `group_join` makes the member drop its link to this side and offer a new one. */
function askForOffer(callId: string, userId: string): void {
  const s = session();
  if (!isGroupSessionOf(s, callId)) return;
  void sendGroupSignal(userId, callId, 'group_join', groupSignalFields(s)).catch((error: unknown) => logPeer('group_join FAIL', errorText(error)));
}

/** The member's connection, made with the current ICE configuration when there is none. */
export async function memberLink(callId: string, userId: string): Promise<MemberLink> {
  const known = peers.members.get(userId);
  if (known) return known;
  const creation = peers.creation;
  const config = await refreshIceConfig();
  const raced = peers.members.get(userId);
  if (raced) return raced;
  const pc = new RTCPeerConnection(config);
  if (creation !== peers.creation) {
    pc.close();
    throw new Error(`cancelled_creation callId=${callId}`);
  }
  const onCandidate = (event: RTCPeerConnectionIceEvent) => {
    const s = session();
    if (!event.candidate || !isGroupSessionOf(s, callId)) return;
    void sendGroupSignal(userId, callId, 'ice', { ...groupSignalFields(s), candidate: event.candidate.toJSON() }).catch((error: unknown) =>
      logPeerNet('group ice FAIL', errorText(error)),
    );
  };
  const onTrack = (event: RTCTrackEvent) => onRemoteTrack(callId, userId, link, event);
  const onState = () => watchConnection(callId, userId, link);
  const onIce = () => hookPcState(callId, 'ice', pc.iceConnectionState);
  const link: MemberLink = {
    pc,
    stream: null,
    audio: null,
    videoSender: null,
    queued: takeEarlyCandidates(callId, userId),
    detach: () => {
      pc.removeEventListener('icecandidate', onCandidate);
      pc.removeEventListener('track', onTrack);
      pc.removeEventListener('connectionstatechange', onState);
      pc.removeEventListener('iceconnectionstatechange', onIce);
    },
  };
  pc.addEventListener('icecandidate', onCandidate);
  pc.addEventListener('track', onTrack);
  pc.addEventListener('connectionstatechange', onState);
  pc.addEventListener('iceconnectionstatechange', onIce);
  peers.members.set(userId, link);
  return link;
}

/** Adds every local track whose kind has no sender on this connection yet. */
export function addLocalTracks(link: MemberLink): void {
  const local = peers.local;
  if (!local) return;
  const senders = link.pc.getSenders();
  for (const track of local.getTracks()) {
    if (senders.some((s) => s.track?.kind === track.kind)) continue;
    if (track.kind === 'video' && link.videoSender) void sendVideoOn(link.pc, link.videoSender, track);
    else if (track.kind === 'video') link.videoSender = link.pc.addTrack(track, local);
    else link.pc.addTrack(track, local);
  }
}

const isMLineFailure = (error: unknown) => /m-line|order of m-lines/i.test(errorText(error));

async function offerNow(callId: string, userId: string, renegotiate: boolean, resetOnce = true): Promise<void> {
  const s = session();
  if (!isGroupSessionOf(s, callId)) return;
  departedGroupMembers.forget(callId, userId);
  const link = await memberLink(callId, userId);
  addLocalTracks(link);
  if (link.pc.signalingState !== 'stable') {
    callTimer(() => void sendGroupOffer(callId, userId, renegotiate), OFFER_RETRY_MS);
    return;
  }
  try {
    await link.pc.setLocalDescription(await link.pc.createOffer());
  } catch (error) {
    if (!resetOnce || !isMLineFailure(error)) throw error;
    logPeer('group offer m-line FAIL — reset peer', errorText(error));
    dropMember(userId);
    return offerNow(callId, userId, renegotiate, false);
  }
  const now = session();
  if (!isGroupSessionOf(now, callId)) return;
  await sendGroupSignal(userId, callId, 'offer', {
    ...groupSignalFields(now),
    sdp: descriptionPayload(link.pc.localDescription),
    media_source: now.videoSource ?? null,
    renegotiate,
  });
  logPeer('group offer sent', `to=${userId} renegotiate=${renegotiate}`);
}

/** Offers to one member run one after another. */
export function sendGroupOffer(callId: string, userId: string, renegotiate: boolean): Promise<void> {
  const key = `${callId}:${userId}`;
  const previous = peers.offerChains.get(key) ?? Promise.resolve();
  const next = previous.catch(() => undefined).then(() => offerNow(callId, userId, renegotiate));
  peers.offerChains.set(key, next);
  void next.finally(() => {
    if (peers.offerChains.get(key) === next) peers.offerChains.delete(key);
  }).catch(() => undefined);
  return next;
}

/** Applies a member's answer to the offer this side sent. */
export async function applyMemberAnswer(callId: string, userId: string, sdp: RTCSessionDescriptionInit): Promise<void> {
  const link = peers.members.get(userId);
  if (link?.pc.signalingState !== 'have-local-offer') return;
  await link.pc.setRemoteDescription(sdp);
  await flushCandidates(link.pc, link.queued);
  watchLinkStart(callId, userId, link);
}

/** Whether this side still needs a working link to the member. */
function needsLink(userId: string): boolean {
  const link = peers.members.get(userId);
  if (!link) return true;
  const state = link.pc.connectionState;
  if (state === 'closed' || state === 'failed' || state === 'disconnected') return true;
  if (link.pc.signalingState !== 'stable') return false;
  return !link.stream && state !== 'connected';
}

/** The lower id offers; an empty local id or equal ids count as lower. */
export const offersTo = (localId: string, otherId: string): boolean => !localId || localId.localeCompare(otherId) <= 0;

export function meshRepairTargets(localId: string, callId: string, presenceIds: readonly string[], need: (id: string) => boolean = needsLink): string[] {
  const candidates = [...new Set(presenceIds.map((id) => id.trim()))].filter(
    (id) => id && id !== localId && !id.startsWith(GROUP_PEER_PREFIX) && !departedGroupMembers.has(callId, id),
  );
  return candidates.filter((id) => need(id) && offersTo(localId, id));
}

function repairMesh(chatId: string, callId: string, presenceIds: readonly string[], reason: string): void {
  const s = session();
  if (!isGroupSessionOf(s, callId) || !['outgoing', 'accepting', 'connecting', 'active'].includes(s.state)) return;
  const localId = localUserId();
  for (const id of presenceIds) if (id && id !== localId) void addParticipant(callId, id.trim());
  const targets = meshRepairTargets(localId, callId, presenceIds);
  logPeer('group presence mesh repair', { chatId, callId, reason, targets });
  for (const target of targets) void sendGroupOffer(callId, target, true).catch((error: unknown) => logPeer('group repair offer FAIL', errorText(error)));
}

/** A new request replaces a pending one of the same call and reason. */
export function scheduleMeshRepair(chatId: string, callId: string, presenceIds: readonly string[], reason: string): void {
  const key = `${callId}:${reason}`;
  clearTimeout(peers.repairTimers.get(key));
  const timer = setTimeout(() => {
    peers.repairTimers.delete(key);
    const latest = getGroupCallPresence(chatId);
    repairMesh(chatId, callId, latest?.callId === callId ? latest.participantIds : presenceIds, reason);
  }, reason === 'late_join' ? LATE_JOIN_REPAIR_MS : REPAIR_MS);
  peers.repairTimers.set(key, timer);
}
