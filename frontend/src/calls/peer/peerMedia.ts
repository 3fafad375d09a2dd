// Media of the mesh and direct paths: mute, camera and screen on every connection, device switches,
// and the remote audio elements at the listening volumes on the chosen output.
import { get } from 'svelte/store';
import { errorText, isAndroid, microphoneFailureText, showToast } from '../../core/platform';
import { currentUser } from '../../core/session';
import { captureDesktopSource, captureTargetFromOptions, desktopCaptureAvailable, nativeScreenCaptureSupported, startNativeScreenCapture, stopNativeScreenCapture, type ScreenShareOptions } from '../desktopCapture';
import { appSettings } from '../../core/settings';
import { onListenChange, participantFactor } from '../listenVolumes';
import { ensureCameraPermissionWithPrompt } from '../mediaPermissions';
import { applyMeshMuteUpdate, reportCallMediaState } from '../mediaState';
import { acquireCallAudioStream } from '../microphone';
import { masterVolume, screenCaptureConstraints, screenShareEncoding } from '../preferences';
import { callSession, type VideoSource } from '../session';
import { logPeer, onLocalMicrophoneEnded, peers, preferences, refreshCallMedia, session, updateSession } from './peerState';

const clampUnit = (value: number): number => Math.min(1, Math.max(0, Number.isFinite(value) ? value : 1));

/** Every connection of the call in progress: each member's and the direct one. */
function connections(): RTCPeerConnection[] {
  const list = [...peers.members.values()].map((m) => m.pc);
  if (peers.direct) list.push(peers.direct);
  return list;
}

/** Puts a track on a video sender, or none. Without a track the sender also stops sending: a sender left
 * "sendrecv" keeps the peer's track live and unmuted, so the peer would go on showing a frozen camera. */
export async function sendVideoOn(pc: RTCPeerConnection, sender: RTCRtpSender, track: MediaStreamTrack | null): Promise<void> {
  // The direction is set before the first wait: the renegotiating offer that follows must carry it.
  const transceiver = pc.getTransceivers().find((t) => t.sender === sender);
  if (transceiver && transceiver.direction !== 'stopped') transceiver.direction = track ? 'sendrecv' : 'recvonly';
  await sender.replaceTrack(track);
}

export function setMeshMicMuted(muted: boolean): void {
  const s = session();
  if (!s || s.muted === muted) return;
  if (!muted && peers.local && !peers.local.getAudioTracks().some((t) => t.readyState === 'live')) {
    // The microphone went away: unmuting opens one first; without one the call stays muted.
    void reopenMicrophone(s.id).then(() => setMeshMicMuted(false), () => undefined);
    return;
  }
  peers.local?.getAudioTracks().forEach((t) => (t.enabled = !muted));
  updateSession(s.id, { muted });
  const first = peers.firstRemote ?? [...peers.members.values()].find((m) => m.stream)?.stream ?? peers.directRemote;
  applyMeshMuteUpdate(get(currentUser)?.id ?? '', muted, s.isGroup ? '' : s.peer.id, first);
  reportCallMediaState(s.id, { mic_muted: muted }, s.isGroup ? '' : s.peer.id);
}

async function renegotiateAll(reason: string): Promise<void> {
  const s = session();
  if (!s) return;
  for (const renegotiate of peers.renegotiators) {
    await renegotiate(s).catch((error: unknown) => logPeer(`${reason} renegotiate FAIL`, errorText(error)));
  }
}

async function screenStream(options: ScreenShareOptions): Promise<MediaStream> {
  const s = session();
  if (isAndroid() && nativeScreenCaptureSupported()) return startNativeScreenCapture(s?.id ?? '');
  if (!navigator.mediaDevices?.getDisplayMedia) throw new Error('screen_share_not_supported');
  const prefs = { ...preferences(), ...options };
  const target = captureTargetFromOptions(options);
  const video = screenCaptureConstraints(prefs);
  if (target && desktopCaptureAvailable()) {
    if (prefs.screenShareAudio) {
      showToast('Со звуком откроется системный диалог Windows', 'info', 'call:screen-share-audio');
      return navigator.mediaDevices.getDisplayMedia({ video, audio: true });
    }
    try {
      return await captureDesktopSource(target, options);
    } catch (error) {
      logPeer('desktop capture FAIL, fallback picker', errorText(error));
      return navigator.mediaDevices.getDisplayMedia({ video, audio: false });
    }
  }
  return navigator.mediaDevices.getDisplayMedia({ video, audio: prefs.screenShareAudio });
}

const REFUSALS = new Set(['NotAllowedError', 'SecurityError']);

async function cameraStream(deviceId: string): Promise<MediaStream> {
  const shape = { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30, max: 30 } };
  let inputs: string[] = [];
  try {
    inputs = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'videoinput').map((d) => d.deviceId);
  } catch {
    // the default camera is still tried
  }
  const order = [...new Set([deviceId, ...inputs, ''].filter((id, i) => id || i === 0))];
  let first: unknown = null;
  for (const id of order) {
    for (const mode of ['ideal', 'exact'] as const) {
      try {
        return await navigator.mediaDevices.getUserMedia({ audio: false, video: id ? { ...shape, deviceId: { [mode]: id } } : shape });
      } catch (error) {
        first ??= error;
        if (error instanceof DOMException && REFUSALS.has(error.name)) throw error;
      }
    }
  }
  try {
    return await navigator.mediaDevices.getUserMedia({ video: true });
  } catch (error) {
    logPeer('camera capture FAIL', errorText(first ?? error));
    throw new Error('camera_not_available');
  }
}

function attachVideoTrack(track: MediaStreamTrack, kind: 'camera' | 'screen', options: ScreenShareOptions): void {
  const prefs = { ...preferences(), ...options };
  const attach = async (pc: RTCPeerConnection, sender: RTCRtpSender | null): Promise<RTCRtpSender> => {
    const used = sender && pc.getSenders().includes(sender) ? sender : null;
    if (used) await sendVideoOn(pc, used, track);
    const result = used ?? pc.addTrack(track, peers.local ?? new MediaStream([track]));
    if (kind === 'screen') {
      const params = result.getParameters();
      const encoding = screenShareEncoding(prefs);
      if (params.encodings?.[0]) {
        params.encodings[0].maxBitrate = encoding.maxBitrate;
        params.encodings[0].maxFramerate = encoding.maxFramerate;
        await result.setParameters(params).catch((error: unknown) => logPeer('applyScreenShareEncoding NON_FATAL', errorText(error)));
      }
    }
    return result;
  };
  for (const [userId, link] of peers.members) {
    attach(link.pc, link.videoSender).then(
      (sender) => (link.videoSender = sender),
      (error: unknown) => logPeer('group video attach FAIL', `${userId} ${errorText(error)}`),
    );
  }
  if (peers.direct) {
    const pc = peers.direct;
    attach(pc, peers.directVideoSender).then(
      (sender) => (peers.directVideoSender = sender),
      (error: unknown) => logPeer('direct video attach FAIL', errorText(error)),
    );
  }
}

/** Turns the local video on as a camera or a screen, on every connection, renegotiating when needed. */
export async function startVideo(kind: 'camera' | 'screen', cameraId = '', options: ScreenShareOptions = {}): Promise<void> {
  const s = session();
  if (!s) return;
  const stream = kind === 'screen' ? await screenStream(options) : await cameraStream(cameraId);
  const [track] = stream.getVideoTracks();
  if (!track) {
    stream.getTracks().forEach((t) => t.stop());
    throw new Error('video_track_missing');
  }
  if (kind === 'screen') track.contentHint = 'motion';
  if (session()?.id !== s.id) {
    stream.getTracks().forEach((t) => t.stop());
    return;
  }
  const local = (peers.local ??= new MediaStream());
  const hadSender = [...peers.members.values()].some((m) => m.videoSender) || Boolean(peers.directVideoSender);
  for (const old of local.getVideoTracks()) {
    old.stop();
    local.removeTrack(old);
  }
  local.addTrack(track);
  attachVideoTrack(track, kind, options);
  const screenAudio = kind === 'screen' ? stream.getAudioTracks() : [];
  for (const audio of screenAudio) {
    local.addTrack(audio);
    for (const pc of [...peers.members.values()].map((m) => m.pc).concat(peers.direct ? [peers.direct] : [])) pc.addTrack(audio, local);
    audio.addEventListener('ended', () => {
      local.removeTrack(audio);
      for (const pc of connections()) pc.getSenders().filter((x) => x.track === audio).forEach((x) => pc.removeTrack(x));
    });
  }
  track.addEventListener('ended', () => {
    if (peers.local?.getVideoTracks().includes(track)) void stopVideo();
  });
  const changed = s.videoSource !== kind;
  updateSession(s.id, { videoSource: kind });
  refreshCallMedia();
  logPeer('video source enabled', `kind=${kind}`);
  if (!hadSender || changed || screenAudio.length > 0) await renegotiateAll(kind);
}

export async function stopVideo(renegotiate = true): Promise<void> {
  const s = session();
  if (isAndroid()) stopNativeScreenCapture();
  const local = peers.local;
  for (const track of local?.getVideoTracks() ?? []) {
    track.stop();
    local?.removeTrack(track);
  }
  await Promise.all(
    [...peers.members.values()].map((m) =>
      m.videoSender ? sendVideoOn(m.pc, m.videoSender, null).catch((error: unknown) => logPeer('video detach FAIL', errorText(error))) : undefined,
    ),
  );
  const directSender = peers.directVideoSender;
  if (peers.direct && directSender && peers.direct.getSenders().includes(directSender)) await sendVideoOn(peers.direct, directSender, null).catch(() => undefined);
  if (s) updateSession(s.id, { videoSource: null });
  refreshCallMedia();
  logPeer('video source disabled');
  if (renegotiate) await renegotiateAll('video stop');
}

export async function toggleMeshCamera(): Promise<void> {
  if (session()?.videoSource === 'camera') return stopVideo();
  if (!(await ensureCameraPermissionWithPrompt())) throw new Error('camera_permission_denied');
  return startVideo('camera', isAndroid() ? '' : preferences().cameraId);
}

export async function startMeshScreenShare(options: ScreenShareOptions = {}): Promise<void> {
  if (session()?.videoSource === 'screen') return;
  await startVideo('screen', '', options);
}

export async function stopMeshScreenShare(): Promise<void> {
  if (session()?.videoSource === 'screen') await stopVideo();
}

export async function switchMeshMicrophone(deviceId: string): Promise<void> {
  const s = session();
  const local = peers.local;
  if (!s || !local) return;
  const stream = await acquireCallAudioStream(s.id, isAndroid() ? '' : deviceId);
  const [track] = stream.getAudioTracks();
  if (!track) throw new Error('microphone_track_missing');
  track.enabled = !s.muted;
  for (const pc of connections()) {
    const sender = pc.getSenders().find((x) => x.track?.kind === 'audio');
    if (sender) await sender.replaceTrack(track);
    else pc.addTrack(track, local);
  }
  for (const old of local.getAudioTracks()) {
    old.stop();
    local.removeTrack(old);
  }
  local.addTrack(track);
  refreshCallMedia();
  logPeer('microphone device switched', `deviceId=${deviceId || 'default'}`);
}

/** Opens the preferred microphone (else the default) in place of one that went away; a failure is told
 * with the capture's reason. */
async function reopenMicrophone(callId: string): Promise<void> {
  try {
    await switchMeshMicrophone(preferences().microphoneId);
  } catch (error) {
    logPeer('microphone reopen FAIL', errorText(error));
    if (session()?.id === callId) showToast(microphoneFailureText(error), 'error');
    throw error;
  }
}

// A microphone that ends during the call is replaced; with none left the call shows it off, not "on" with silence.
onLocalMicrophoneEnded((track) => {
  const s = session();
  if (!s || !peers.local?.getAudioTracks().includes(track)) return;
  logPeer('local mic ended');
  reopenMicrophone(s.id).catch(() => setMeshMicMuted(true));
});

export async function switchMeshCamera(deviceId: string): Promise<void> {
  if (session()?.videoSource !== 'camera') return;
  const current = peers.local?.getVideoTracks()[0]?.getSettings().deviceId;
  if (current && current === deviceId) return;
  await startVideo('camera', deviceId);
}

/** The elements that play remote audio of the mesh and direct paths, with the user each one plays. */
function playbackElements(): [HTMLAudioElement, string][] {
  const list: [HTMLAudioElement, string][] = [];
  for (const [userId, link] of peers.members) if (link.audio) list.push([link.audio, userId]);
  if (peers.directAudio) list.push([peers.directAudio, peers.directPeerId]);
  return list;
}

export function applyPeerVolumes(): void {
  const master = clampUnit(masterVolume(preferences()));
  for (const [element, userId] of playbackElements()) {
    const volume = clampUnit(master * participantFactor(userId));
    element.volume = volume;
    element.muted = volume === 0;
  }
}

type SinkElement = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

export async function applyOutputTo(element: SinkElement): Promise<void> {
  if (typeof element.setSinkId !== 'function') return;
  const chosen = isAndroid() ? 'default' : preferences().outputId || 'default';
  try {
    await element.setSinkId(chosen);
  } catch (error) {
    logPeer('setSinkId FAIL', errorText(error));
    if (chosen === 'default') return;
    await element.setSinkId('default').then(
      () => logPeer('setSinkId fallback SUCCESS'),
      (fallback: unknown) => logPeer('setSinkId fallback FAIL', errorText(fallback)),
    );
  }
}

export async function applyPeerOutputDevice(): Promise<void> {
  await Promise.all(playbackElements().map(([element]) => applyOutputTo(element)));
}

/** Volumes follow every listening and settings change, the output every settings change. */
export function watchPeerPlayback(): () => void {
  const stopListening = onListenChange(() => applyPeerVolumes());
  const stopSettings = appSettings.subscribe(() => {
    if (playbackElements().length === 0) return;
    applyPeerVolumes();
    void applyPeerOutputDevice();
  });
  return () => {
    stopListening();
    stopSettings();
  };
}

/** A hidden element that plays one remote stream at its listening volume on the chosen output. */
export function remoteAudioElement(userId: string): HTMLAudioElement {
  const element = document.createElement('audio');
  element.autoplay = true;
  element.setAttribute('playsinline', '');
  element.hidden = true;
  element.dataset.callAudio = userId;
  element.volume = clampUnit(clampUnit(masterVolume(preferences())) * participantFactor(userId));
  document.body.append(element);
  void applyOutputTo(element);
  return element;
}

export function readVideoSource(value: unknown): VideoSource {
  return value === 'camera' || value === 'screen' ? value : null;
}

export function setRemoteVideoSource(callId: string, userId: string, source: VideoSource): void {
  callSession.update((s) => {
    if (!s || s.id !== callId) return s;
    const sources = { ...(s.remoteVideoSources ?? {}), [userId]: source };
    return { ...s, remoteVideoSources: sources, ...(s.peer.id === userId ? { remoteVideoSource: source } : {}) };
  });
}
