// What the mesh and direct paths hold between their flows: the local stream, one peer connection per
// member or the one direct connection, candidate queues, timers, and the one cleanup of both paths.
import { get } from 'svelte/store';
import { api } from '../../core/api';
import { errorText, logCall, logCallEngine, logWebrtc, platformKind, recentCallLogLines } from '../../core/platform';
import { appSettings } from '../../core/settings';
import { hookCallCleanup } from '../callDiagnostics';
import { loadWebrtcConfig, iceConfigHasTurn, FALLBACK_ICE_CONFIG, type IceConfig } from '../iceConfig';
import { resetCallMediaState } from '../mediaReset';
import { flushCallMediaState } from '../mediaState';
import { closedDirectCalls } from '../memories';
import { readCallPreferences, type CallPreferences } from '../preferences';
import { callMedia, callMinimized, callSession, groupCallMedia, type ActiveCall } from '../session';
import { endTelecomCall, stopIncomingCallAlert } from '../telecom';

const LOG_LINES = 400;

export interface MemberLink {
  readonly pc: RTCPeerConnection;
  stream: MediaStream | null;
  audio: HTMLAudioElement | null;
  videoSender: RTCRtpSender | null;
  /** Candidates that came before the member's remote description. */
  readonly queued: RTCIceCandidateInit[];
  deadTimer?: ReturnType<typeof setTimeout>;
  startTimer?: ReturnType<typeof setTimeout>;
  readonly detach: () => void;
}

export const peers = {
  local: null as MediaStream | null,
  members: new Map<string, MemberLink>(),
  offerChains: new Map<string, Promise<void>>(),
  repairTimers: new Map<string, ReturnType<typeof setTimeout>>(),
  firstRemote: null as MediaStream | null,
  cleaned: false,
  creation: 0,
  ice: FALLBACK_ICE_CONFIG as IceConfig,
  /** Timers of the call in progress: ICE restarts, playback retries, answer resends, statistics. */
  timers: new Set<ReturnType<typeof setTimeout>>(),
  /** Sends a renegotiating offer to everyone the call is linked with; set by the path that owns the call. */
  renegotiators: [] as ((session: ActiveCall) => Promise<void>)[],
  // The direct path.
  direct: null as RTCPeerConnection | null,
  directCreating: null as Promise<RTCPeerConnection> | null,
  directDetach: null as (() => void) | null,
  directPeerId: '',
  directQueued: [] as RTCIceCandidateInit[],
  directAudio: null as HTMLAudioElement | null,
  /** Android only: the remote audio also goes through Web Audio, which the web view keeps playing. */
  directAudioRoute: null as AudioContext | null,
  directRemote: null as MediaStream | null,
  directVideoSender: null as RTCRtpSender | null,
  primedCapture: null as Promise<MediaStream> | null,
  preparedOffers: new Map<string, Promise<RTCPeerConnection>>(),
  /** Candidates per call id and sender that came before any connection for them. */
  earlyCandidates: new Map<string, Map<string, RTCIceCandidateInit[]>>(),
  watchTimer: undefined as ReturnType<typeof setInterval> | undefined,
};

/** Every line goes to the call log and, prefixed, to the call engine's log. */
export function logPeer(message: string, detail?: unknown): void {
  logCall(message, detail);
  logCallEngine(`js | ${message}`, detail);
}

/** Connection, ICE and statistics lines. */
export function logPeerNet(message: string, detail?: unknown): void {
  logWebrtc(message, detail);
  logCallEngine(`js.webrtc | ${message}`, detail);
}

export const session = (): ActiveCall | null => get(callSession);
export const preferences = (): CallPreferences => readCallPreferences(get(appSettings).extra);

export function updateSession(callId: string, patch: Partial<ActiveCall>): void {
  callSession.update((s) => (s && s.id === callId ? { ...s, ...patch } : s));
}

/** A timer that the cleanup cancels with the call. */
export function callTimer(run: () => void, ms: number): ReturnType<typeof setTimeout> {
  const timer = setTimeout(() => {
    peers.timers.delete(timer);
    run();
  }, ms);
  peers.timers.add(timer);
  return timer;
}

export function cancelCallTimer(timer: ReturnType<typeof setTimeout> | undefined): void {
  if (timer === undefined) return;
  clearTimeout(timer);
  peers.timers.delete(timer);
}

/** The ICE configuration read again before each new connection, as an RTCPeerConnection takes it. */
export async function refreshIceConfig(): Promise<RTCConfiguration> {
  peers.ice = await loadWebrtcConfig();
  logPeerNet(`ICE config ready ${iceConfigHasTurn(peers.ice) ? 'turn=yes' : 'turn=no (STUN only)'}`);
  return {
    iceServers: peers.ice.iceServers.map((s) => ({ ...s, urls: typeof s.urls === 'string' ? s.urls : [...s.urls] })),
    iceCandidatePoolSize: peers.ice.iceCandidatePoolSize,
  };
}

/** Adds the candidate now, or keeps it until the connection has its remote description. */
export async function addOrQueueCandidate(pc: RTCPeerConnection, queue: RTCIceCandidateInit[], candidate: RTCIceCandidateInit): Promise<void> {
  if (!pc.remoteDescription) {
    queue.push(candidate);
    return;
  }
  await pc.addIceCandidate(candidate).catch((error: unknown) => logPeerNet('addIceCandidate FAIL', errorText(error)));
}

export async function flushCandidates(pc: RTCPeerConnection, queue: RTCIceCandidateInit[]): Promise<void> {
  const pending = queue.splice(0);
  for (const candidate of pending) await addOrQueueCandidate(pc, queue, candidate);
}

export function keepEarlyCandidate(callId: string, senderId: string, candidate: RTCIceCandidateInit): void {
  const bySender = peers.earlyCandidates.get(callId) ?? new Map<string, RTCIceCandidateInit[]>();
  bySender.set(senderId, [...(bySender.get(senderId) ?? []), candidate]);
  peers.earlyCandidates.set(callId, bySender);
}

export function takeEarlyCandidates(callId: string, senderId: string): RTCIceCandidateInit[] {
  const bySender = peers.earlyCandidates.get(callId);
  const taken = bySender?.get(senderId) ?? [];
  bySender?.delete(senderId);
  if (bySender?.size === 0) peers.earlyCandidates.delete(callId);
  return taken;
}

/** A candidate from a signal payload, or null when it carries none. */
export function readCandidate(raw: unknown): RTCIceCandidateInit | null {
  if (typeof raw === 'string' && raw.trim()) return { candidate: raw, sdpMid: '0', sdpMLineIndex: 0 };
  if (raw === null || typeof raw !== 'object') return null;
  const c = raw as Record<string, unknown>;
  if (typeof c.candidate !== 'string') return null;
  return {
    candidate: c.candidate,
    sdpMid: typeof c.sdpMid === 'string' ? c.sdpMid : null,
    sdpMLineIndex: typeof c.sdpMLineIndex === 'number' ? c.sdpMLineIndex : null,
  };
}

/** A description from a signal payload: an object {type, sdp} or the SDP text alone. */
export function readDescription(raw: unknown, fallbackType: RTCSdpType): RTCSessionDescriptionInit | null {
  if (typeof raw === 'string' && raw.trim()) return { type: fallbackType, sdp: raw };
  if (raw === null || typeof raw !== 'object') return null;
  const d = raw as Record<string, unknown>;
  if (typeof d.sdp !== 'string' || !d.sdp.trim()) return null;
  const type = d.type === 'offer' || d.type === 'answer' ? d.type : fallbackType;
  return { type, sdp: d.sdp };
}

export const descriptionPayload = (d: RTCSessionDescription | RTCSessionDescriptionInit | null) => (d ? { type: d.type, sdp: d.sdp } : null);

const watchedMicrophones = new WeakSet<MediaStreamTrack>();
let localMicrophoneEnded: (track: MediaStreamTrack) => void = () => undefined;

/** What the media side does when a local microphone of the call ends (unplugged, taken by the system). */
export function onLocalMicrophoneEnded(handler: (track: MediaStreamTrack) => void): void {
  localMicrophoneEnded = handler;
}

/** Refreshes the `callMedia` store from the local stream and the first remote stream. */
export function refreshCallMedia(): void {
  for (const track of peers.local?.getAudioTracks() ?? []) {
    if (watchedMicrophones.has(track)) continue;
    watchedMicrophones.add(track);
    track.addEventListener('ended', () => localMicrophoneEnded(track));
  }
  const first = peers.firstRemote ?? [...peers.members.values()].find((m) => m.stream)?.stream ?? peers.directRemote;
  callMedia.set({ local: peers.local, remote: first ?? null });
}

export function dropMember(userId: string): void {
  const link = peers.members.get(userId);
  if (!link) return;
  peers.members.delete(userId);
  link.detach();
  clearTimeout(link.deadTimer);
  clearTimeout(link.startTimer);
  try {
    link.pc.close();
  } catch {
    // already closed
  }
  if (link.audio) {
    link.audio.pause();
    link.audio.srcObject = null;
    link.audio.remove();
  }
  link.stream?.getTracks().forEach((t) => t.stop());
  if (peers.firstRemote === link.stream) peers.firstRemote = null;
  groupCallMedia.update((map) => Object.fromEntries(Object.entries(map).filter(([id]) => id !== userId)));
  callSession.update((s) => {
    if (!s?.isGroup) return s;
    const sources = { ...(s.remoteVideoSources ?? {}) };
    delete sources[userId];
    return { ...s, remoteVideoSources: sources, participants: (s.participants ?? []).filter((u) => u.id !== userId || u.id === s.localUser?.id) };
  });
  refreshCallMedia();
}

export function closeDirectConnection(): void {
  peers.directDetach?.();
  peers.directDetach = null;
  try {
    peers.direct?.close();
  } catch {
    // already closed
  }
  peers.direct = null;
  peers.directCreating = null;
  peers.directQueued = [];
  peers.directVideoSender = null;
}

async function uploadCallLog(callId: string, reason: string): Promise<void> {
  const lines = recentCallLogLines(callId, LOG_LINES);
  if (lines.length === 0) return;
  logPeer('uploadCallLogs START', `callId=${callId} lines=${lines.length}`);
  try {
    await api.uploadCallClientLog({ callId, reason, clientPlatform: platformKind(), lines });
    logPeer('uploadCallLogs OK', `callId=${callId}`);
  } catch (error) {
    logPeer('uploadCallLogs FAIL', errorText(error));
  }
}

function stopPrimedCapture(): void {
  const primed = peers.primedCapture;
  peers.primedCapture = null;
  primed?.then((s) => s.getTracks().forEach((t) => t.stop())).catch(() => undefined);
}

/** The one cleanup of the mesh and direct paths; runs once per call when it resets the session. */
export function cleanupCall(reason: string, source = 'cleanupCall', resetSession = true): void {
  const s = session();
  if (resetSession && peers.cleaned) {
    logPeer('cleanupCall SKIP', `reason=${reason} source=${source}`);
    return;
  }
  peers.cleaned = true;
  peers.creation += 1;
  for (const timer of peers.timers) clearTimeout(timer);
  peers.timers.clear();
  clearInterval(peers.watchTimer);
  peers.watchTimer = undefined;
  for (const timer of peers.repairTimers.values()) clearTimeout(timer);
  peers.repairTimers.clear();
  peers.offerChains.clear();
  peers.preparedOffers.clear();
  peers.earlyCandidates.clear();
  stopPrimedCapture();
  logPeer(`cleanupCall reason=${reason}`, { source, callId: s?.id ?? null, resetSession });
  if (s) {
    closedDirectCalls.mark(s.id);
    logPeer(`call cleanup reason=${reason} callId=${s.id}`);
    void flushCallMediaState();
    void uploadCallLog(s.id, reason);
    void stopIncomingCallAlert(s.id);
    void endTelecomCall(s.id).catch((error: unknown) => logPeer('endTelecomCall FAIL', errorText(error)));
  }
  closeDirectConnection();
  for (const id of [...peers.members.keys()]) dropMember(id);
  peers.local?.getTracks().forEach((t) => t.stop());
  peers.local = null;
  if (peers.directAudio) {
    peers.directAudio.pause();
    peers.directAudio.srcObject = null;
    peers.directAudio.remove();
    peers.directAudio = null;
  }
  void peers.directAudioRoute?.close().catch(() => undefined);
  peers.directAudioRoute = null;
  peers.directRemote?.getTracks().forEach((t) => t.stop());
  peers.directRemote = null;
  peers.directPeerId = '';
  peers.firstRemote = null;
  callMedia.set({ local: null, remote: null });
  groupCallMedia.set({});
  if (resetSession) {
    callSession.set(null);
    callMinimized.set(false);
    // A refused state report or a mute map of this call must not carry into the next one.
    resetCallMediaState();
  }
  if (s) hookCallCleanup(s.id, reason);
  logPeer('cleanupCall DONE', `reason=${reason}`);
}
