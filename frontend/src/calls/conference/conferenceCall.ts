// One-to-one calls through the conference server: the signals ring, answer, decline and end; both
// sides join the room named for the call, publish their microphones, and clean everything up at the end.
import { get } from 'svelte/store';
import { api } from '../../core/api';
import { isRecord, type User } from '../../core/model';
import {
  errorText,
  microphoneFailureText,
  platformKind,
  platformText,
  recentCallLogLines,
  showToast,
} from '../../core/platform';
import { currentUser } from '../../core/session';
import { stopDesktopCapture } from '../desktopCapture';
import { loadWebrtcConfig } from '../iceConfig';
import { resetCallMediaState } from '../mediaReset';
import { flushCallMediaState } from '../mediaState';
import { closedConferenceCalls } from '../memories';
import { acquireCallAudioStream, ensureMicrophoneForCall } from '../microphone';
import { peerClosedCall, reportRingingCall, ringingSession, sendSignalQuietly } from '../pathSignals';
import { screenShareEncoding } from '../preferences';
import { signalCallKind } from '../signalPayloads';
import { callMedia, callSession, conferencePaths, resolveCallUser, type ActiveCall } from '../session';
import { endTelecomCall, setTelecomCallActive, startOutgoingTelecom, stopIncomingCallAlert } from '../telecom';
import { CALL_ABORTED, conferenceErrorText, isCallAborted } from './conferenceErrors';
import { aborted, conference, logConference, logConferenceError, preferences, session, throwIfAborted, updateSession } from './conferenceState';
import { createConferenceRoom, TrackSource, type ConferenceRoom, type RoomConnectOptions, type RoomOptions } from './livekitSdk';
import {
  endIfAlone,
  followSpeaking,
  PEER_GONE_MS,
  playRemoteAudio,
  pushCallState,
  refreshMedia,
  registerRoomEvents,
  resetRoomMedia,
  setLiveKitMicMuted,
  startStatsWatch,
  updateSpeakingList,
  walkRemoteParticipants,
  watchVolumes,
} from './roomMedia';

export const CONNECT_ATTEMPTS = 3;
export const CONNECT_PAUSE_MS = 900;
/** The caller's wait for a callee that answered to come into the room: the peer-left wait after the pauses the
 * callee's own join may take between its attempts (900 ms, then 1,800 ms). */
export const PEER_JOIN_MS = PEER_GONE_MS + (CONNECT_PAUSE_MS * CONNECT_ATTEMPTS * (CONNECT_ATTEMPTS - 1)) / 2;
const LOG_LINES = 400;
const AUDIO_PROCESSING = { echoCancellation: true, noiseSuppression: true, autoGainControl: true } as const;

const conferencePayload = (extra: Record<string, unknown> = {}) => ({ livekit: true, call_kind: 'voice', ...extra });

/** Signals whose failure never stops the flow: logged only. */
const sendQuietly = (peerId: string, callId: string, type: string, payload: Record<string, unknown>, failure: string): Promise<void> =>
  sendSignalQuietly(peerId, callId, type, payload, (error) => logConference(failure, error));

async function audioInputIds(): Promise<string[]> {
  try {
    const devices = await navigator.mediaDevices.enumerateDevices();
    return devices.filter((d) => d.kind === 'audioinput').map((d) => d.deviceId);
  } catch {
    return [];
  }
}

/** The preferred microphone while it is still present, else the default (""). */
async function presentMicrophone(): Promise<string> {
  const preferred = preferences().microphoneId;
  if (!preferred) return '';
  if ((await audioInputIds()).includes(preferred)) return preferred;
  logConference('mic device stale', `deviceId=${preferred}`);
  return '';
}

export function conferenceRoomOptions(): RoomOptions {
  const prefs = preferences();
  return {
    adaptiveStream: { pixelDensity: 2, pauseVideoInBackground: false },
    dynacast: true,
    webAudioMix: false,
    audioCaptureDefaults: { ...AUDIO_PROCESSING, ...(prefs.microphoneId ? { deviceId: prefs.microphoneId } : {}) },
    publishDefaults: { dtx: false, red: false, simulcast: false, screenShareEncoding: screenShareEncoding(prefs) },
  };
}

function stopStaged(): void {
  const staged = conference.stagedCapture;
  conference.stagedCapture = null;
  staged?.then((s) => s.getTracks().forEach((t) => t.stop())).catch(() => undefined);
}

function stageMicrophone(callId: string): void {
  stopStaged();
  const capture = presentMicrophone().then((deviceId) => acquireCallAudioStream(callId, deviceId));
  capture.catch(() => undefined);
  conference.stagedCapture = capture;
}

async function takeStagedStream(): Promise<MediaStream | null> {
  const staged = conference.stagedCapture;
  conference.stagedCapture = null;
  if (!staged) return null;
  try {
    const stream = await staged;
    if (stream.getAudioTracks()[0]?.readyState === 'live') {
      logConference('mic stream from staged capture');
      return stream;
    }
    stream.getTracks().forEach((t) => t.stop());
    logConference('mic staged track stale');
  } catch (error) {
    logConference('mic staged capture FAIL', errorText(error));
  }
  return null;
}

async function publishMicrophone(room: ConferenceRoom, callId: string): Promise<void> {
  let stream = await takeStagedStream();
  if (!stream) {
    try {
      stream = await acquireCallAudioStream(callId, await presentMicrophone());
    } catch (error) {
      logConference('mic capture FAIL', errorText(error));
      showToast(microphoneFailureText(error), 'error');
      throw error;
    }
  }
  const track = stream.getAudioTracks().find((t) => t.readyState === 'live');
  if (!track) {
    stream.getTracks().forEach((t) => t.stop());
    logConference('local mic missing after capture');
    showToast('Микрофон не передаётся в звонок. Проверьте устройство ввода', 'error');
    throw new Error('microphone_track_missing');
  }
  const muted = session()?.muted ?? false;
  track.enabled = !muted;
  const deviceId = track.getSettings?.().deviceId;
  room.options.audioCaptureDefaults = { ...AUDIO_PROCESSING, ...(deviceId ? { deviceId } : {}) };
  let publication;
  try {
    for (const earlier of room.localParticipant.audioTrackPublications.values()) {
      if (earlier.track) await room.localParticipant.unpublishTrack(earlier.track);
    }
    publication = await room.localParticipant.publishTrack(track, {
      source: TrackSource.Microphone,
      dtx: false,
      red: false,
      stopMicTrackOnMute: false,
    });
  } catch (error) {
    stream.getTracks().forEach((t) => t.stop());
    logConference('publishTrack FAIL', errorText(error));
    showToast('Микрофон не запустился. Выберите другое устройство в Настройки → Звонки', 'error');
    throw error;
  }
  conference.micStream = stream;
  if (muted) await publication.mute();
  refreshMedia();
  track.addEventListener('mute', () => showToast(platformText('microphoneMutedBySystem'), 'error'));
  track.addEventListener('ended', () => void microphoneEnded(room, callId, track));
  conference.reopenMicrophone = () => publishMicrophone(room, callId);
}

/** The published microphone went away (unplugged, taken by the system): another one is opened; with none,
 * the call shows the microphone off (the capture's toast says why) instead of sending silence as "on". */
async function microphoneEnded(room: ConferenceRoom, callId: string, track: MediaStreamTrack): Promise<void> {
  if (conference.room !== room || session()?.id !== callId || !conference.micStream?.getAudioTracks().includes(track)) return;
  logConference('local mic ended');
  try {
    await publishMicrophone(room, callId);
  } catch {
    if (conference.room === room) await setLiveKitMicMuted(true);
  }
}

function dropRoom(room: ConferenceRoom | null): void {
  if (!room) return;
  if (conference.room === room) conference.room = null;
  room.disconnect(true).catch((error: unknown) => logConference('room disconnect FAIL', errorText(error)));
}

async function connectWithRetries(
  room: ConferenceRoom,
  { url, token }: { url: string; token: string },
  options: RoomConnectOptions,
  generation: number,
  callId: string,
): Promise<void> {
  let last: unknown = new Error('connect_failed');
  for (let attempt = 1; attempt <= CONNECT_ATTEMPTS; attempt += 1) {
    throwIfAborted(generation, callId);
    try {
      await room.connect(url, token, options);
      return;
    } catch (error) {
      last = error;
      logConference('join room attempt FAIL', `try=${attempt} ${conferenceErrorText(error)}`);
      if (attempt < CONNECT_ATTEMPTS) await new Promise((resolve) => setTimeout(resolve, CONNECT_PAUSE_MS * attempt));
    }
  }
  throw last;
}

/** The token reply as the room takes it: both fields present, the URL without trailing slashes. */
export function readConferenceToken(reply: unknown): { url: string; token: string } {
  const url = isRecord(reply) && typeof reply.url === 'string' ? reply.url.trim().replace(/\/+$/, '') : '';
  const token = isRecord(reply) && typeof reply.token === 'string' ? reply.token.trim() : '';
  if (!url || !token) throw new Error('livekit_token_invalid');
  return { url, token };
}

async function connectOptions(): Promise<RoomConnectOptions> {
  const options: RoomConnectOptions = { autoSubscribe: true };
  try {
    const ice = await loadWebrtcConfig();
    if (ice.iceServers.length > 0) {
      options.peerConnectionTimeout = 20_000;
      options.rtcConfig = {
        iceServers: ice.iceServers.map((s) => ({ ...s, urls: typeof s.urls === 'string' ? s.urls : [...s.urls] })),
        iceTransportPolicy: 'all',
      };
      logConference('join iceServers', `count=${ice.iceServers.length}`);
    }
  } catch (error) {
    logConference('join iceServers NON_FATAL', errorText(error));
  }
  return options;
}

export async function joinConferenceRoom(callId: string): Promise<void> {
  const generation = conference.generation;
  const held = conference.room;
  const peerId = session()?.peer.id ?? held?.remoteParticipants.values().next().value?.identity ?? null;
  dropRoom(held);
  throwIfAborted(generation, callId);
  const access = readConferenceToken(await api.fetchLiveKitToken(callId, peerId));
  throwIfAborted(generation, callId);
  const origin = typeof location === 'undefined' ? 'unknown' : location.origin;
  logConference('join context', `origin=${origin} secure=${typeof window !== 'undefined' && window.isSecureContext} platform=${platformKind()}`);
  logConference('join room', `callId=${callId} url=${access.url} mic=${preferences().microphoneId || 'default'}`);
  const room = createConferenceRoom(conferenceRoomOptions());
  try {
    throwIfAborted(generation, callId);
    registerRoomEvents(room, callId, {
      peerGone: () => void endConferenceCall(true),
      disconnected: () => cleanupConferenceCall('room_disconnected'),
    });
    const options = await connectOptions();
    conference.connecting = true;
    await room.prepareConnection(access.url, access.token);
    throwIfAborted(generation, callId);
    await connectWithRetries(room, access, options, generation, callId);
    throwIfAborted(generation, callId);
    conference.room = room;
  } catch (error) {
    conference.connecting = false;
    dropRoom(room);
    if (isCallAborted(error)) logConference('join room aborted', `callId=${callId}`);
    else logConference('join room FAIL', conferenceErrorText(error));
    throw error;
  }
  conference.connecting = false;
  await publishMicrophone(room, callId);
  if (aborted(generation, callId) || conference.room !== room) {
    dropRoom(room);
    throw new Error(CALL_ABORTED);
  }
  watchVolumes();
  walkRemoteParticipants('after-publish');
  if (session()?.muted) pushCallState('join-muted');
  void playRemoteAudio('join');
  startStatsWatch();
  logConference('room connected', `remote=${room.remoteParticipants.size}`);
  for (const participant of room.remoteParticipants.values()) followSpeaking(participant);
  pushCallState('join', { mic_muted: session()?.muted ?? false });
  updateSpeakingList(room);
}

function setSession(call: ActiveCall): void {
  callSession.set(call);
  conferencePaths.conferenceCallActive = true;
}

export async function startLiveKitVoiceCall(peer: User): Promise<void> {
  if (session()) throw new Error('already_in_call');
  const callId = crypto.randomUUID();
  setSession({
    id: callId,
    peer,
    localUser: get(currentUser) ?? undefined,
    kind: 'voice',
    state: 'outgoing',
    muted: false,
    speaker: true,
    localInitiated: true,
  });
  try {
    stageMicrophone(callId);
    const check = await ensureMicrophoneForCall();
    if (!check.ok) throw new Error(`mic_failed_${check.step}`);
    await startOutgoingTelecom(callId, peer).catch((error: unknown) => logConference('telecom outgoing FAIL', errorText(error)));
    await api.sendCallSignal(peer.id, callId, 'offer', conferencePayload());
  } catch (error) {
    cleanupConferenceCall('start_fail');
    logConferenceError('start call FAIL', errorText(error));
    throw error;
  }
}

async function callerJoin(callId: string): Promise<void> {
  const s = session();
  if (!s || s.id !== callId) return;
  // One answer joins; a repeated one (sent twice, or by two devices of the callee) must not leave
  // the room that is already joined.
  if (s.state !== 'outgoing') {
    logConference('duplicate answer ignored', `callId=${callId} state=${s.state}`);
    return;
  }
  updateSession(callId, { state: 'connecting' });
  try {
    await joinConferenceRoom(callId);
  } catch (error) {
    if (isCallAborted(error)) {
      logConference('caller join aborted', `callId=${callId}`);
      return;
    }
    const text = conferenceErrorText(error);
    logConference('caller join FAIL', text);
    await endConferenceCall(true);
    throw new Error(text);
  }
  if (session()?.id !== callId) return;
  updateSession(callId, { state: 'active', startedAt: Date.now() });
  // A callee that answered but never comes into the room (it hung up while joining, or its end was
  // lost) would leave the caller alone for ever; one still retrying its join is on its way.
  const room = conference.room;
  if (room && room.remoteParticipants.size === 0) endIfAlone(room, callId, () => void endConferenceCall(true), PEER_JOIN_MS);
  await setTelecomCallActive(callId).catch((error: unknown) => logConference('telecom active FAIL', errorText(error)));
}

export async function acceptLiveKitCall(): Promise<void> {
  const s = session();
  if (!s || s.state !== 'incoming') return;
  const { id: callId, peer } = s;
  const generation = conference.generation;
  updateSession(callId, { state: 'accepting' });
  void stopIncomingCallAlert(callId);
  try {
    stageMicrophone(callId);
    const check = await ensureMicrophoneForCall();
    if (!check.ok) throw new Error(`mic_failed_${check.step}`);
    throwIfAborted(generation, callId);
    await api.sendCallSignal(peer.id, callId, 'answer', conferencePayload());
    throwIfAborted(generation, callId);
    await joinConferenceRoom(callId);
    throwIfAborted(generation, callId);
    if (session()?.id !== callId) throw new Error(CALL_ABORTED);
    updateSession(callId, { state: 'active', startedAt: Date.now() });
    await setTelecomCallActive(callId).catch((error: unknown) => logConference('telecom active FAIL', errorText(error)));
  } catch (error) {
    const current = session()?.id === callId;
    if (isCallAborted(error)) {
      logConference('accept aborted', `callId=${callId}`);
      if (current) cleanupConferenceCall('accept_aborted');
      return;
    }
    const text = conferenceErrorText(error);
    logConferenceError('accept FAIL', text);
    if (current && !closedConferenceCalls.has(callId)) {
      closedConferenceCalls.mark(callId);
      await sendQuietly(peer.id, callId, 'end', conferencePayload({ failed: true, reason: text }), 'failed end signal FAIL');
    }
    if (session()?.id === callId) cleanupConferenceCall('accept_fail');
    throw new Error(text);
  }
}

export async function rejectConferenceCall(): Promise<void> {
  const s = session();
  if (!s) return;
  closedConferenceCalls.mark(s.id);
  await sendQuietly(s.peer.id, s.id, 'reject', conferencePayload(), 'reject signal FAIL');
  if (session()?.id === s.id) cleanupConferenceCall('reject');
}

export async function endConferenceCall(signal = true): Promise<void> {
  const s = session();
  if (!s) return;
  closedConferenceCalls.mark(s.id);
  if (signal) {
    const duration = s.startedAt ? Math.max(0, Date.now() - s.startedAt) : 0;
    await sendQuietly(s.peer.id, s.id, 'end', conferencePayload({ duration_ms: duration }), 'end signal FAIL');
  }
  await endTelecomCall(s.id).catch(() => undefined);
  if (session()?.id === s.id) cleanupConferenceCall('end');
}

async function uploadCallLog(callId: string, reason: string): Promise<void> {
  const lines = recentCallLogLines(callId, LOG_LINES);
  if (lines.length === 0) return;
  logConference('upload logs start', `callId=${callId} lines=${lines.length}`);
  try {
    await api.uploadCallClientLog({ callId, reason, clientPlatform: platformKind(), lines });
    logConference('upload logs ok', `callId=${callId}`);
  } catch (error) {
    logConference('upload logs FAIL', errorText(error));
  }
}

export function cleanupConferenceCall(reason: string): void {
  const s = session();
  logConference(`cleanup reason=${reason}`, s ? `callId=${s.id}` : undefined);
  conference.generation += 1;
  if (s) {
    void flushCallMediaState();
    void uploadCallLog(s.id, reason);
  }
  void stopDesktopCapture();
  dropRoom(conference.room);
  conference.connecting = false;
  stopStaged();
  conference.micStream?.getTracks().forEach((t) => t.stop());
  conference.micStream = null;
  conference.reopenMicrophone = null;
  resetRoomMedia();
  callMedia.set({ local: null, remote: null });
  callSession.set(null);
  resetCallMediaState();
  conferencePaths.conferenceCallActive = false;
}

async function takeOffer(callId: string, p: Record<string, unknown>): Promise<boolean> {
  const callerId = typeof p.from_user_id === 'string' ? p.from_user_id : '';
  if (!callerId) return false;
  const caller = await resolveCallUser(callerId);
  const s = session();
  if (s?.id === callId) {
    conferencePaths.conferenceCallActive = true;
    if (s.state === 'incoming') updateSession(callId, { peer: caller, localUser: get(currentUser) ?? undefined, kind: 'voice', localInitiated: false });
    logConference('livekit offer refresh', `callId=${callId}`);
    return true;
  }
  if (s && s.state !== 'incoming') {
    logConference('incoming offer rejected: already in call', `callId=${callId}`);
    await sendQuietly(caller.id, callId, 'reject', { call_kind: signalCallKind(p), livekit: true, busy: true }, 'busy reject signal FAIL');
    return true;
  }
  if (s) cleanupConferenceCall('offer_replace');
  setSession(ringingSession(callId, caller));
  await reportRingingCall(callId, caller, logConference);
  return true;
}

/** The conference path's share of the incoming signals; answers whether it took the signal. */
export async function handleConferenceSignal(type: string, payload: unknown): Promise<boolean> {
  const p = isRecord(payload) ? payload : {};
  if (p.group_chat_id !== undefined) return false;
  const callId = typeof p.call_id === 'string' ? p.call_id : '';
  if (!callId) return false;
  const s = session();
  if (closedConferenceCalls.has(callId) && s?.id !== callId) {
    logConference('stale signal ignored', `type=${type} callId=${callId}`);
    return true;
  }
  if (type === 'call.offer') return takeOffer(callId, p);
  if (s?.id !== callId) return false;
  switch (type) {
    case 'call.answer':
      await callerJoin(callId).catch((error: unknown) => logConferenceError('livekit answer join FAIL', errorText(error)));
      return true;
    case 'call.reject':
    case 'call.end':
      // Even an end with no duration counts: a callee that hangs up while it still joins sends one, and
      // a caller that waited on would wait alone.
      peerClosedCall(type, p, closedConferenceCalls, callId, (refused) => cleanupConferenceCall(refused ? 'peer_reject' : 'peer_end'));
      return true;
    default:
      return false;
  }
}
