// One-to-one calls over a single peer connection, for offers that come while no conference server is
// configured: the offer rings with its description already applied, and the user may answer, decline
// or end it. Group signals go to the mesh first.
import { api } from '../../core/api';
import { isRecord } from '../../core/model';
import { errorText, isAndroid, microphoneFailureText, showToast } from '../../core/platform';
import { hookCallStart, hookPcState } from '../callDiagnostics';
import { iceConfigHasTurn, invalidateWebrtcConfig } from '../iceConfig';
import { reportCallMediaState } from '../mediaState';
import { closedDirectCalls } from '../memories';
import { acquireCallAudioStream, ensureMicrophoneForCall } from '../microphone';
import { peerClosedCall, reportRingingCall, ringingSession } from '../pathSignals';
import { handleGroupSignal } from '../mesh/meshCall';
import { readVideoSource, remoteAudioElement, startMeshScreenShare, stopVideo } from '../peer/peerMedia';
import {
  addOrQueueCandidate,
  callTimer,
  cancelCallTimer,
  cleanupCall,
  descriptionPayload,
  flushCandidates,
  keepEarlyCandidate,
  logPeer,
  logPeerNet,
  peers,
  preferences,
  readCandidate,
  readDescription,
  refreshCallMedia,
  refreshIceConfig,
  session,
  takeEarlyCandidates,
  updateSession,
} from '../peer/peerState';
import type { ScreenShareOptions } from '../desktopCapture';
import { callSession, resolveCallUser, type ActiveCall } from '../session';
import { platformSignalFields, signalCallKind } from '../signalPayloads';
import { endTelecomCall, setTelecomCallActive, stopIncomingCallAlert } from '../telecom';

export const WATCH_MS = 2500;
export const PREPARED_WAIT_MS = 30_000;
export const ANSWER_RESEND_MS = 3000;
export const ANSWER_RESENDS = 8;
export const DISCONNECTED_RESTART_MS = 2500;
export const STATS_CHECK_MS = 2000;
const STATS_CHECKS = 25;
const STATS_GRACE_CHECKS = 4;
export const KEEP_ALIVE_MS = 2000;
const RECOVERIES = 2;
const WATCHED: ReadonlySet<string> = new Set(['outgoing', 'incoming', 'accepting', 'connecting', 'active']);

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

function send(target: string, callId: string, type: string, payload: Record<string, unknown>): Promise<unknown> {
  return api.sendCallSignal(target, callId, type, payload);
}

function startWatch(): void {
  clearInterval(peers.watchTimer);
  peers.watchTimer = setInterval(() => {
    const s = session();
    if (!s || !WATCHED.has(s.state)) {
      clearInterval(peers.watchTimer);
      peers.watchTimer = undefined;
      return;
    }
    api.connectRealtime().catch((error: unknown) => logPeerNet('connectRealtime WARN', errorText(error)));
  }, WATCH_MS);
}

let recoveries = 0;
let disconnectTimer: ReturnType<typeof setTimeout> | undefined;

function iceFailedToast(): void {
  const withTurn = iceConfigHasTurn(peers.ice);
  showToast(
    withTurn
      ? 'Аудио не проходит. Проверьте интернет и разрешение микрофона.'
      : 'Нет медиа-соединения. На сервере не настроен TURN, звонки между разными сетями не работают.',
    'error',
    'call:ice-failed',
  );
}

/** At most two per call: a fresh ICE configuration and an ICE-restart offer, or restartIce mid-negotiation. */
async function recoverIce(callId: string, pc: RTCPeerConnection): Promise<void> {
  if (recoveries >= RECOVERIES) return iceFailedToast();
  recoveries += 1;
  try {
    invalidateWebrtcConfig();
    pc.setConfiguration(await refreshIceConfig());
    if (pc.signalingState === 'stable') await sendDirectOffer(callId, pc, { iceRestart: true });
    else pc.restartIce();
  } catch (error) {
    logPeerNet('ice recovery FAIL', errorText(error));
    iceFailedToast();
    return;
  }
  if (recoveries >= RECOVERIES) iceFailedToast();
}

function onIceState(callId: string, pc: RTCPeerConnection): void {
  const state = pc.iceConnectionState;
  hookPcState(callId, 'ice', state);
  logPeerNet(`direct ice state ${state}`);
  cancelCallTimer(disconnectTimer);
  disconnectTimer = undefined;
  if (state === 'disconnected') disconnectTimer = callTimer(() => pc.iceConnectionState === 'disconnected' && pc.restartIce(), DISCONNECTED_RESTART_MS);
  if (state === 'failed') void recoverIce(callId, pc);
}

function onRemoteTrack(event: RTCTrackEvent): void {
  const stream = event.streams[0] ?? peers.directRemote ?? new MediaStream();
  if (!stream.getTracks().includes(event.track)) stream.addTrack(event.track);
  peers.directRemote = stream;
  if (event.track.kind === 'audio') {
    peers.directAudio ??= remoteAudioElement(peers.directPeerId);
    peers.directAudio.srcObject = stream;
    peers.directAudio.play().catch((error: unknown) => {
      logPeer('direct remoteAudio.play FAIL', errorText(error));
      callTimer(() => void peers.directAudio?.play().catch(() => undefined), 500);
    });
  }
  refreshCallMedia();
}

/** The direct connection: an open one is reused and a creation in progress shared. */
export function ensurePeerConnectionReady(callId: string): Promise<RTCPeerConnection> {
  if (peers.direct && peers.direct.connectionState !== 'closed') return Promise.resolve(peers.direct);
  if (peers.directCreating) return peers.directCreating;
  const creation = peers.creation;
  const making = (async () => {
    const config = await refreshIceConfig();
    if (creation !== peers.creation) throw new Error(`stale_creation callId=${callId}`);
    const pc = new RTCPeerConnection(config);
    if (creation !== peers.creation) {
      pc.close();
      throw new Error(`cancelled_creation callId=${callId}`);
    }
    const onCandidate = (event: RTCPeerConnectionIceEvent) => {
      if (!event.candidate || session()?.id !== callId) return;
      send(peers.directPeerId, callId, 'ice', { candidate: event.candidate.toJSON() }).catch((error: unknown) => logPeerNet('direct ice send FAIL', errorText(error)));
    };
    const onIce = () => onIceState(callId, pc);
    const onConnection = () => {
      hookPcState(callId, 'connection', pc.connectionState);
      logPeerNet(`direct pc state ${pc.connectionState}`);
    };
    const onSignaling = () => hookPcState(callId, 'signaling', pc.signalingState);
    pc.addEventListener('icecandidate', onCandidate);
    pc.addEventListener('track', onRemoteTrack);
    pc.addEventListener('iceconnectionstatechange', onIce);
    pc.addEventListener('connectionstatechange', onConnection);
    pc.addEventListener('signalingstatechange', onSignaling);
    peers.direct = pc;
    peers.directDetach = () => {
      pc.removeEventListener('icecandidate', onCandidate);
      pc.removeEventListener('track', onRemoteTrack);
      pc.removeEventListener('iceconnectionstatechange', onIce);
      pc.removeEventListener('connectionstatechange', onConnection);
      pc.removeEventListener('signalingstatechange', onSignaling);
    };
    return pc;
  })();
  peers.directCreating = making;
  void making.finally(() => {
    if (peers.directCreating === making) peers.directCreating = null;
  }).catch(() => undefined);
  return making;
}

/** One task per call: the caller's offer set on the direct connection with every early candidate. */
export function prepareIncomingOffer(callId: string, offer: RTCSessionDescriptionInit | null): Promise<RTCPeerConnection> {
  const known = peers.preparedOffers.get(callId);
  if (known) return known;
  const task = (async () => {
    const pc = await ensurePeerConnectionReady(callId);
    if (!offer) throw new Error(`incoming_offer_missing_sdp callId=${callId}`);
    if (pc.remoteDescription?.type === 'offer') {
      logPeer('incoming offer already prepared', `callId=${callId}`);
      return pc;
    }
    if (pc.signalingState !== 'stable') throw new Error(`unexpected_signaling_state state=${pc.signalingState} callId=${callId}`);
    await pc.setRemoteDescription(offer);
    for (const candidate of takeEarlyCandidates(callId, peers.directPeerId)) await addOrQueueCandidate(pc, peers.directQueued, candidate);
    await flushCandidates(pc, peers.directQueued);
    logPeer('setRemoteDescription SUCCESS', `callId=${callId}`);
    return pc;
  })();
  peers.preparedOffers.set(callId, task);
  task.catch(() => {
    if (peers.preparedOffers.get(callId) === task) peers.preparedOffers.delete(callId);
  });
  return task;
}

async function sendDirectOffer(callId: string, pc: RTCPeerConnection, options: RTCOfferOptions = {}): Promise<void> {
  const s = session();
  if (s?.id !== callId) return;
  await pc.setLocalDescription(await pc.createOffer(options));
  await send(peers.directPeerId, callId, 'offer', {
    sdp: descriptionPayload(pc.localDescription),
    call_kind: s.kind,
    media_source: s.videoSource ?? null,
    renegotiate: true,
    ...platformSignalFields(),
  });
}

function primeIncomingCalleeMedia(callId: string): void {
  const primed = acquireCallAudioStream(callId, preferences().microphoneId);
  primed.catch((error: unknown) => logPeer('primeIncomingCalleeMedia FAIL', errorText(error)));
  peers.primedCapture = primed;
}

async function takePrimedMicrophone(callId: string): Promise<MediaStream> {
  const primed = peers.primedCapture;
  peers.primedCapture = null;
  const stream = await (primed ?? acquireCallAudioStream(callId, preferences().microphoneId)).catch(() => acquireCallAudioStream(callId, ''));
  if (stream.getAudioTracks()[0]?.readyState === 'live') return stream;
  stream.getTracks().forEach((t) => t.stop());
  return acquireCallAudioStream(callId, '');
}

async function ringDirectOffer(callId: string, p: Record<string, unknown>, callerId: string): Promise<void> {
  const caller = await resolveCallUser(callerId);
  const source = readVideoSource(p.media_source);
  peers.cleaned = false;
  peers.directPeerId = caller.id;
  recoveries = 0;
  logPeer(`incoming call callId=${callId} from=${caller.id}`);
  api.connectRealtime().catch((error: unknown) => logPeerNet('connectRealtime WARN', errorText(error)));
  callSession.set(
    ringingSession(callId, caller, {
      videoSource: null,
      remoteVideoSource: source,
      remoteVideoSources: source ? { [caller.id]: source } : {},
      peerPlatform: text(p.client_platform) || undefined,
      peerSupportsScreenShare: p.supports_screen_share !== false,
    }),
  );
  hookCallStart(callId, { direction: 'incoming', path: 'direct' });
  startWatch();
  const offer = readDescription(p.sdp, 'offer');
  if (offer) {
    try {
      await prepareIncomingOffer(callId, offer);
    } catch (error) {
      logPeer('prepareIncomingOffer FAIL', errorText(error));
      cleanupCall('incoming_offer_failed', 'handleDirectSignal');
      showToast('Не удалось подготовить входящий звонок', 'error', 'call:incoming-offer');
      throw error;
    }
    primeIncomingCalleeMedia(callId);
  } else {
    await ensurePeerConnectionReady(callId).catch((error: unknown) => logPeer('direct connection FAIL', errorText(error)));
  }
  await reportRingingCall(callId, caller, logPeer, { sdp: offer ? JSON.stringify(offer) : '' });
}

async function renegotiationOffer(s: ActiveCall, p: Record<string, unknown>, offer: RTCSessionDescriptionInit): Promise<void> {
  const mediaSource = readVideoSource(p.media_source);
  try {
    const pc = await ensurePeerConnectionReady(s.id);
    if (pc.signalingState === 'have-local-offer') await pc.setLocalDescription({ type: 'rollback' });
    for (const candidate of takeEarlyCandidates(s.id, peers.directPeerId)) peers.directQueued.push(candidate);
    await pc.setRemoteDescription(offer);
    await flushCandidates(pc, peers.directQueued);
    updateSession(s.id, {
      peerPlatform: text(p.client_platform) || s.peerPlatform,
      peerSupportsScreenShare: p.supports_screen_share !== false,
      remoteVideoSource: mediaSource,
      remoteVideoSources: { ...(s.remoteVideoSources ?? {}), [s.peer.id]: mediaSource },
    });
    if (s.state !== 'active' && s.state !== 'connecting') return;
    await pc.setLocalDescription(await pc.createAnswer());
    await send(s.peer.id, s.id, 'answer', {
      sdp: descriptionPayload(pc.localDescription),
      call_kind: s.kind,
      media_source: session()?.videoSource ?? null,
      renegotiate: true,
      ...platformSignalFields(),
    });
    logPeer('renegotiation answer sent', `callId=${s.id}`);
  } catch (error) {
    logPeer('renegotiation offer FAIL', errorText(error));
    showToast('Не удалось обновить видео в звонке', 'error', 'call:renegotiate-fail');
    if (mediaSource) await stopVideo(false);
  }
}

/** The one-to-one signals; group signals and those of the current group session go to the mesh first. */
export async function handleDirectSignal(type: string, payload: unknown): Promise<void> {
  if (await handleGroupSignal(type, payload)) return;
  const p = isRecord(payload) ? payload : {};
  const callId = text(p.call_id);
  if (!callId) {
    logPeer('direct signal without call id ignored', `type=${type}`);
    return;
  }
  const s = session();
  if (closedDirectCalls.has(callId) && s?.id !== callId) {
    logPeer('stale direct call signal ignored after close', `type=${type} callId=${callId}`);
    if (type === 'call.offer') {
      void stopIncomingCallAlert(callId);
      await endTelecomCall(callId).catch((error: unknown) => logPeer('endTelecomCall FAIL', errorText(error)));
    }
    return;
  }
  const senderId = text(p.from_user_id);
  if (type === 'call.ice' && (s?.id !== callId || !peers.direct)) {
    const candidate = readCandidate(p.candidate);
    if (candidate && senderId) keepEarlyCandidate(callId, senderId, candidate);
    return;
  }
  if (type === 'call.offer') {
    if (!senderId) {
      logPeer('direct offer without caller ignored', `callId=${callId}`);
      return;
    }
    const offer = readDescription(p.sdp, 'offer');
    if (s?.id === callId) {
      if (p.renegotiate !== true && peers.preparedOffers.has(callId)) {
        updateSession(callId, { peerPlatform: text(p.client_platform) || s.peerPlatform, peerSupportsScreenShare: p.supports_screen_share !== false });
        logPeer('duplicate initial offer ignored', `callId=${callId}`);
        return;
      }
      if (offer) await renegotiationOffer(s, p, offer);
      return;
    }
    if (s) {
      logPeer('incoming direct offer ignored: already in another call', `callId=${callId}`);
      void send(senderId, callId, 'reject', { call_kind: signalCallKind(p), busy: true, ...platformSignalFields() }).catch((error: unknown) =>
        logPeer('busy reject FAIL', errorText(error)),
      );
      return;
    }
    await ringDirectOffer(callId, p, senderId);
    return;
  }
  if (s?.id !== callId) {
    if (type === 'call.reject' || type === 'call.end') await endTelecomCall(callId).catch(() => undefined);
    return;
  }
  switch (type) {
    case 'call.answer': {
      if (p.media_rejected === 'screen_unsupported') {
        logPeer('screen renegotiation rejected by peer');
        if (peers.direct?.signalingState === 'have-local-offer') await peers.direct.setLocalDescription({ type: 'rollback' });
        if (s.videoSource === 'screen') await stopVideo(false);
        updateSession(callId, { peerPlatform: text(p.client_platform) || s.peerPlatform, peerSupportsScreenShare: p.supports_screen_share !== false });
        return;
      }
      const answer = readDescription(p.sdp, 'answer');
      if (answer && peers.direct?.signalingState === 'have-local-offer') {
        await peers.direct.setRemoteDescription(answer);
        await flushCandidates(peers.direct, peers.directQueued);
        const source = readVideoSource(p.media_source);
        updateSession(callId, { remoteVideoSource: source, remoteVideoSources: { ...(s.remoteVideoSources ?? {}), [s.peer.id]: source } });
      }
      return;
    }
    case 'call.ice': {
      const candidate = readCandidate(p.candidate);
      if (candidate && peers.direct) await addOrQueueCandidate(peers.direct, peers.directQueued, candidate);
      return;
    }
    case 'call.reject':
    case 'call.end':
      peerClosedCall(type, p, closedDirectCalls, callId, (refused) => cleanupCall(refused ? 'signal_reject' : 'signal_end', 'handleCallSignal'));
      return;
    default:
      return;
  }
}

async function audioBytes(pc: RTCPeerConnection): Promise<number> {
  let bytes = 0;
  for (const report of (await pc.getStats()).values()) {
    if (report.kind !== 'audio') continue;
    if (report.type === 'inbound-rtp') bytes += report.bytesReceived ?? 0;
    if (report.type === 'outbound-rtp') bytes += report.bytesSent ?? 0;
  }
  return bytes;
}

/** A fresh microphone on the connection, for a capture that went quiet. */
async function refreshLocalAudio(callId: string, pc: RTCPeerConnection): Promise<void> {
  const stream = await acquireCallAudioStream(callId, preferences().microphoneId);
  const [track] = stream.getAudioTracks();
  if (!track || session()?.id !== callId) return stream.getTracks().forEach((t) => t.stop());
  track.enabled = !(session()?.muted ?? false);
  await pc.getSenders().find((x) => x.track?.kind === 'audio')?.replaceTrack(track);
  peers.local?.getAudioTracks().forEach((t) => t.stop());
  peers.local = stream;
  refreshCallMedia();
}

/** Checks the audio for a while after the answer: a link that carries nothing gets one recovery. */
function watchAudioFlow(callId: string, pc: RTCPeerConnection, check = 1, recovered = false): void {
  if (check > STATS_CHECKS) return;
  callTimer(async () => {
    if (session()?.id !== callId) return;
    let stuck = false;
    try {
      const ice = pc.iceConnectionState;
      const bytes = await audioBytes(pc);
      logPeerNet(`direct stats check=${check} ice=${ice} audioBytes=${bytes}`);
      stuck = check > STATS_GRACE_CHECKS && (((ice === 'connected' || ice === 'completed') && bytes === 0) || ice === 'failed' || ice === 'disconnected');
    } catch (error) {
      logPeerNet('direct stats FAIL', errorText(error));
    }
    if (stuck && !recovered) {
      logPeer('direct audio stuck — refresh and recover', `callId=${callId}`);
      await refreshLocalAudio(callId, pc).catch((error: unknown) => logPeer('refresh local audio FAIL', errorText(error)));
      await recoverIce(callId, pc);
    }
    watchAudioFlow(callId, pc, check + 1, recovered || stuck);
  }, STATS_CHECK_MS);
}

/** Android's web view may pause a hidden element; it is played again every 2 s. */
function keepPlaybackAlive(callId: string): void {
  callTimer(() => {
    if (session()?.id !== callId) return;
    void peers.directAudio?.play().catch(() => undefined);
    routeRemoteAudioThroughWebAudio();
    keepPlaybackAlive(callId);
  }, KEEP_ALIVE_MS);
}

function routeRemoteAudioThroughWebAudio(): void {
  if (peers.directAudioRoute || !peers.directRemote?.getAudioTracks().length) return;
  try {
    const context = new AudioContext();
    context.createMediaStreamSource(peers.directRemote).connect(context.destination);
    peers.directAudioRoute = context;
  } catch (error) {
    logPeer('direct web audio route FAIL', errorText(error));
  }
}

async function waitForPreparedOffer(callId: string): Promise<RTCPeerConnection> {
  const deadline = Date.now() + PREPARED_WAIT_MS;
  while (Date.now() < deadline) {
    const task = peers.preparedOffers.get(callId);
    if (task) return task;
    if (session()?.id !== callId) throw new Error('call_aborted');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`incoming_offer_missing_sdp callId=${callId}`);
}

function resendAnswerUntilConnected(callId: string, pc: RTCPeerConnection, payload: Record<string, unknown>, left = ANSWER_RESENDS): void {
  if (left <= 0) return;
  callTimer(() => {
    if (session()?.id !== callId || pc.connectionState === 'connected') return;
    if (pc.signalingState === 'stable' && pc.localDescription) {
      void send(peers.directPeerId, callId, 'answer', payload).catch((error: unknown) => logPeer('answer resend FAIL', errorText(error)));
    }
    resendAnswerUntilConnected(callId, pc, payload, left - 1);
  }, ANSWER_RESEND_MS);
}

export async function acceptDirectCall(): Promise<void> {
  const s = session();
  if (!s || s.isGroup || s.state !== 'incoming') return;
  const callId = s.id;
  updateSession(callId, { state: 'accepting' });
  void stopIncomingCallAlert(callId);
  try {
    const pc = await waitForPreparedOffer(callId);
    const check = await ensureMicrophoneForCall();
    if (!check.ok) throw new Error(`mic_failed_${check.step}`);
    const stream = await takePrimedMicrophone(callId).catch((error: unknown) => {
      showToast(microphoneFailureText(error), 'error');
      throw error;
    });
    if (session()?.id !== callId) {
      stream.getTracks().forEach((t) => t.stop());
      return;
    }
    peers.local = stream;
    const [track] = stream.getAudioTracks();
    // addTrack takes over the audio transceiver the caller's offer made, so the answer sends as well.
    const audioSender = pc.getSenders().find((x) => x.track?.kind === 'audio');
    if (audioSender) await audioSender.replaceTrack(track);
    else pc.addTrack(track, stream);
    await pc.setLocalDescription(await pc.createAnswer());
    const payload = { sdp: descriptionPayload(pc.localDescription), call_kind: s.kind, media_source: null, ...platformSignalFields() };
    await send(s.peer.id, callId, 'answer', payload);
    updateSession(callId, { state: 'active', startedAt: Date.now() });
    refreshCallMedia();
    reportCallMediaState(callId, { mic_muted: s.muted }, s.peer.id);
    resendAnswerUntilConnected(callId, pc, payload);
    watchAudioFlow(callId, pc);
    if (isAndroid()) keepPlaybackAlive(callId);
    await setTelecomCallActive(callId).catch((error: unknown) => logPeer('telecom active FAIL', errorText(error)));
  } catch (error) {
    logPeer('direct accept FAIL', errorText(error));
    if (session()?.id === callId) {
      closedDirectCalls.mark(callId);
      await send(s.peer.id, callId, 'end', { call_kind: s.kind, failed: true }).catch(() => undefined);
      cleanupCall('accept_fail', 'acceptDirectCall');
    }
    throw error;
  }
}

export async function rejectDirectCall(): Promise<void> {
  const s = session();
  if (!s || s.isGroup) return;
  closedDirectCalls.mark(s.id);
  await send(s.peer.id, s.id, 'reject', { call_kind: s.kind }).catch((error: unknown) => logPeer('reject signal FAIL', errorText(error)));
  cleanupCall('reject_call', 'rejectDirectCall');
}

export async function endDirectCall(signal = true): Promise<void> {
  const s = session();
  if (!s || s.isGroup) return;
  closedDirectCalls.mark(s.id);
  if (signal) {
    const duration = s.startedAt ? Math.max(0, Date.now() - s.startedAt) : 0;
    await send(s.peer.id, s.id, 'end', { duration_ms: duration, call_kind: s.kind }).catch((error: unknown) => logPeer('end signal FAIL', errorText(error)));
  }
  cleanupCall(signal ? 'end_call_signal' : 'end_call_local', 'endDirectCall');
}

/** A share on the direct connection needs the call answered and a peer that can show it. */
export async function startDirectScreenShare(options: ScreenShareOptions = {}): Promise<void> {
  const s = session();
  if (s?.state !== 'active') throw new Error('screen_share_wait_for_connection');
  if (s.peerSupportsScreenShare === false) throw new Error('peer_screen_share_unsupported');
  await startMeshScreenShare(options);
}

/** Whether the session in progress runs on the direct connection. */
export const isDirectSession = (s: ActiveCall | null): boolean => Boolean(s && !s.isGroup && (peers.direct || peers.directCreating || peers.preparedOffers.has(s.id)));

peers.renegotiators.push(async (s) => {
  const pc = peers.direct;
  if (s.isGroup || !pc) return;
  if (s.videoSource === 'screen' && s.peerSupportsScreenShare === false) throw new Error('peer_screen_share_unsupported');
  const attempt = async (): Promise<void> => {
    if (session()?.id !== s.id) return;
    if (pc.signalingState !== 'stable') {
      callTimer(() => void attempt().catch((error: unknown) => logPeer('screen renegotiate FAIL', errorText(error))), 250);
      return;
    }
    await sendDirectOffer(s.id, pc);
  };
  await attempt();
});
