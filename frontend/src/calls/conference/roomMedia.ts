// Inside a joined conference room: the peer's tracks on hidden audio elements at the listening volumes,
// the media stores, audio statistics, and the user's mute, camera, screen share and device switches.
import { get } from 'svelte/store';
import { currentUserId } from '../../core/session';
import { appSettings } from '../../core/settings';
import { appKind, errorText, platformText, showToast } from '../../core/platform';
import { captureDesktopSource, captureTargetFromOptions, desktopCaptureAvailable, stopDesktopCapture, type ScreenShareOptions } from '../desktopCapture';
import { onListenChange, participantFactor, screenFactor } from '../listenVolumes';
import {
  clearScreenShareAudio,
  reportCallMediaState,
  reportCallMediaStateNow,
  screenShareAudioByUser,
  setScreenShareAudio,
  type ReportedFields,
} from '../mediaState';
import { ensureCameraPermission } from '../mediaPermissions';
import { SCREEN_SHARE_QUALITIES, screenShareEncoding } from '../preferences';
import { callMedia, type VideoSource } from '../session';
import { setConferenceSpeakers } from '../speaking';
import { setTelecomMuted } from '../telecom';
import { logCallUi } from '../uiLog';
import { conference, logConference, preferences, session, updateSession } from './conferenceState';
import {
  ConferenceEvent,
  LocalTrackRestarted,
  SpeakingChanged,
  TrackSource,
  VideoQualityHigh,
  type ConferenceRoom,
  type Participant,
  type RemoteParticipant,
  type RemoteTrack,
  type RemoteTrackPublication,
  type ScreenShareCaptureOptions,
} from './livekitSdk';

export const PLAY_RETRY_MS = 500;
export const STATS_INTERVAL_MS = 3000;
export const PEER_GONE_MS = 2500;
const QUIET_SPEAKER = 0.35;

const live = (track: MediaStreamTrack | undefined | null): track is MediaStreamTrack => track?.readyState === 'live';

// Volumes

export function baseVolume(masterPercent: number, speaker: boolean): number {
  const base = (masterPercent / 100) * (speaker ? 1 : QUIET_SPEAKER);
  return Number.isFinite(base) ? base : 1;
}

export const clampUnit = (value: number): number => Math.min(1, Math.max(0, Number.isFinite(value) ? value : 1));

function setTrackVolume(track: RemoteTrack, volume: number): void {
  if ('setVolume' in track && typeof track.setVolume === 'function') track.setVolume(volume);
  for (const element of track.attachedElements) {
    element.volume = volume;
    element.muted = false;
  }
}

function sessionBase(): number {
  return baseVolume(preferences().volume, session()?.speaker ?? true);
}

const micVolume = (identity: string): number => clampUnit(sessionBase() * participantFactor(identity));
const screenVolume = (identity: string): number => clampUnit(sessionBase() * screenFactor(identity));

/** Re-applies one user's volumes (a listening key "id" or "screen:id"), or everyone's. */
export function applyVolumes(key?: string): void {
  const user = key?.startsWith('screen:') ? key.slice('screen:'.length) : key;
  for (const [identity, track] of conference.remoteMicTracks) if (!user || user === identity) setTrackVolume(track, micVolume(identity));
  for (const [identity, track] of conference.remoteScreenAudioTracks) if (!user || user === identity) setTrackVolume(track, screenVolume(identity));
}

// Media stores

function localVideoTracks(room: ConferenceRoom): { source: VideoSource; track: MediaStreamTrack }[] {
  const out: { source: VideoSource; track: MediaStreamTrack }[] = [];
  for (const publication of room.localParticipant.trackPublications.values()) {
    const track = publication.track?.mediaStreamTrack;
    if (publication.kind !== 'video' || publication.isMuted || !live(track)) continue;
    out.push({ source: publication.source === TrackSource.ScreenShare ? 'screen' : 'camera', track });
  }
  return out;
}

export function localVideoSource(room: ConferenceRoom | null = conference.room): VideoSource {
  const sources = room ? localVideoTracks(room).map((t) => t.source) : [];
  return sources.includes('screen') ? 'screen' : sources.includes('camera') ? 'camera' : null;
}

export function refreshLocalVideoSource(): void {
  const s = session();
  if (s) updateSession(s.id, { videoSource: localVideoSource() });
}

export function refreshMedia(): void {
  const room = conference.room;
  const remote: MediaStreamTrack[] = [];
  let remoteSource: VideoSource = null;
  const mic = conference.remoteMicTrack?.mediaStreamTrack;
  if (live(mic)) remote.push(mic);
  for (const participant of room?.remoteParticipants.values() ?? []) {
    for (const publication of participant.trackPublications.values()) {
      const track = publication.track?.mediaStreamTrack;
      if (publication.kind !== 'video' || !live(track)) continue;
      remote.push(track);
      if (publication.source === TrackSource.ScreenShare) remoteSource = 'screen';
      else if (remoteSource === null) remoteSource = 'camera';
    }
  }
  const micTracks = conference.micStream?.getAudioTracks().filter(live) ?? [];
  const video = room ? localVideoTracks(room).map((t) => t.track) : [];
  const local = video.length > 0 ? new MediaStream([...micTracks, ...video]) : conference.micStream;
  callMedia.set({ local, remote: remote.length > 0 ? new MediaStream(remote) : null });
  const s = session();
  if (s) updateSession(s.id, { remoteVideoSource: remoteSource, videoSource: localVideoSource(room) });
}

// Remote audio

function hideElement(element: HTMLMediaElement): void {
  Object.assign(element.style, { position: 'fixed', width: '0', height: '0', opacity: '0', pointerEvents: 'none', left: '-9999px' });
  if (!element.isConnected) document.body.appendChild(element);
}

function hiddenElementOf(track: RemoteTrack): HTMLAudioElement {
  const element = (track.attachedElements[0] ?? track.attach()) as HTMLAudioElement;
  hideElement(element);
  return element;
}

function attachMicrophone(track: RemoteTrack, identity: string): void {
  conference.remoteMicTrack = track;
  conference.remoteMicTracks.set(identity, track);
  conference.remoteAudioElement = hiddenElementOf(track);
  setTrackVolume(track, micVolume(identity));
  refreshMedia();
  void playRemoteAudio('attach');
  startStatsWatch();
}

function attachScreenAudio(track: RemoteTrack, identity: string): void {
  conference.remoteScreenAudioTracks.set(identity, track);
  const element = hiddenElementOf(track);
  setTrackVolume(track, screenVolume(identity));
  setScreenShareAudio(identity, true, 'livekit');
  element.play().catch((error: unknown) => logConference('screen audio play FAIL', errorText(error)));
}

function attachAudio(track: RemoteTrack, publication: RemoteTrackPublication, participant: RemoteParticipant): void {
  if (publication.source === TrackSource.ScreenShareAudio) attachScreenAudio(track, participant.identity);
  else attachMicrophone(track, participant.identity);
}

function remoteAudioElements(): HTMLMediaElement[] {
  const elements = new Set<HTMLMediaElement>();
  if (conference.remoteAudioElement) elements.add(conference.remoteAudioElement);
  for (const track of [...conference.remoteMicTracks.values(), ...conference.remoteScreenAudioTracks.values()]) {
    for (const element of track.attachedElements) elements.add(element);
  }
  if (elements.size === 0 && conference.remoteMicTrack) {
    const element = hiddenElementOf(conference.remoteMicTrack);
    conference.remoteAudioElement = element;
    elements.add(element);
  }
  return [...elements];
}

export async function playRemoteAudio(source: string, retry = true): Promise<void> {
  const room = conference.room;
  if (!room) return;
  try {
    const elements = remoteAudioElements();
    await room.startAudio();
    for (const element of elements) {
      element.autoplay = true;
      element.muted = false;
    }
    applyVolumes();
    await Promise.all(elements.map((element) => element.play()));
    logConference('remote audio playing', `source=${source} elements=${elements.length}`);
    void collectStats(room);
  } catch (error) {
    logConference('remote audio play FAIL', `source=${source} ${errorText(error)}`);
    if (!retry || conference.playRetryTimer !== undefined) return;
    conference.playRetryTimer = setTimeout(() => {
      conference.playRetryTimer = undefined;
      void playRemoteAudio(`${source}-retry`, false);
    }, PLAY_RETRY_MS);
  }
}

// Statistics

function sumStat(report: RTCStatsReport | undefined, type: string, field: 'bytesReceived' | 'bytesSent'): number {
  let sum = 0;
  report?.forEach((entry: Record<string, unknown>) => {
    const kind = entry.kind ?? entry.mediaType;
    if (entry.type === type && kind === 'audio' && typeof entry[field] === 'number') sum += entry[field] as number;
  });
  return sum;
}

export interface AudioStats {
  readonly inbound: number;
  readonly outbound: number;
}

export async function collectStats(room: ConferenceRoom): Promise<AudioStats | null> {
  try {
    let inbound = 0;
    for (const track of conference.remoteMicTracks.values()) inbound += sumStat(await track.getRTCStatsReport(), 'inbound-rtp', 'bytesReceived');
    const mic = room.localParticipant.getTrackPublication(TrackSource.Microphone)?.track;
    const outbound = sumStat(await mic?.getRTCStatsReport(), 'outbound-rtp', 'bytesSent');
    if (conference.room !== room) return null;
    const muted = session()?.muted ?? false;
    logConference('media stats', `inbound=${inbound} outbound=${outbound} muted=${muted}`);
    if (outbound === 0 && !muted) logConference('mic warning', 'outbound audio bytes still 0 — local mic may not be sending');
    return { inbound, outbound };
  } catch (error) {
    logConference('media stats FAIL', errorText(error));
    return null;
  }
}

export function startStatsWatch(): void {
  if (conference.statsTimer !== undefined) return;
  conference.statsTimer = setInterval(() => {
    const room = conference.room;
    if (!room || !session()) {
      clearInterval(conference.statsTimer);
      conference.statsTimer = undefined;
      return;
    }
    void collectStats(room);
  }, STATS_INTERVAL_MS);
}

// Participants

export function updateSpeakingList(room: ConferenceRoom | null = conference.room): void {
  if (!room) return;
  const everyone: Participant[] = [...room.remoteParticipants.values()];
  setConferenceSpeakers(everyone.filter((p) => p.isSpeaking).map((p) => p.identity));
}

export function followSpeaking(participant: RemoteParticipant): void {
  const onChange = () => updateSpeakingList();
  participant.on(SpeakingChanged, onChange);
  conference.roomWatches.push(() => participant.off(SpeakingChanged, onChange));
}

function requestHighQuality(publication: RemoteTrackPublication): void {
  if (publication.source === TrackSource.ScreenShare) publication.setVideoQuality(VideoQualityHigh);
}

export function walkRemoteParticipants(source: string): void {
  const room = conference.room;
  if (!room) return;
  for (const participant of room.remoteParticipants.values()) {
    for (const publication of participant.trackPublications.values()) {
      if (publication.kind === 'audio') {
        try {
          if (!publication.isDesired || !publication.isSubscribed) {
            logConference('remote audio subscribe requested', `identity=${participant.identity} source=${source}`);
            publication.setSubscribed(true);
          }
          if (!publication.isEnabled) publication.setEnabled(true);
        } catch (error) {
          logConference('remote audio subscribe FAIL', errorText(error));
        }
        if (publication.track) attachAudio(publication.track, publication, participant);
      } else if (publication.kind === 'video') {
        requestHighQuality(publication);
        if (publication.track) logConference('remote video attached', `identity=${participant.identity} source=${publication.source}`);
      }
    }
  }
  refreshMedia();
  void playRemoteAudio(source);
}

// Call state

export function pushCallState(reason: string, fields: ReportedFields = {}): void {
  const s = session();
  if (!s) return;
  const sharing = fields.screen_sharing ?? s.videoSource === 'screen';
  const body: ReportedFields = {
    mic_muted: fields.mic_muted ?? s.muted,
    screen_sharing: sharing,
    screen_share_audio: fields.screen_share_audio ?? (sharing && isScreenAudioShared()),
  };
  logCallUi('call-state', { reason, ...body });
  if (fields.mic_muted !== undefined) {
    reportCallMediaStateNow(s.id, body, s.peer.id).catch((error: unknown) => logConference('update_call_state FAIL', errorText(error)));
  } else {
    reportCallMediaState(s.id, body, s.peer.id);
  }
}

const isScreenAudioShared = (): boolean => get(screenShareAudioByUser)[currentUserId()] === true;

// Room events

export interface RoomEventHooks {
  /** The peer left and did not come back: end with a signal. */
  readonly peerGone: () => void;
  /** The room dropped after the join. */
  readonly disconnected: () => void;
}

function dropParticipantTracks(identity: string): void {
  const mic = conference.remoteMicTracks.get(identity);
  if (mic) {
    mic.detach();
    conference.remoteMicTracks.delete(identity);
    if (conference.remoteMicTrack === mic) conference.remoteMicTrack = null;
  }
  const screen = conference.remoteScreenAudioTracks.get(identity);
  if (screen) {
    screen.detach();
    conference.remoteScreenAudioTracks.delete(identity);
    clearScreenShareAudio(identity, 'livekit');
  }
}

/** A one-to-one call whose room still holds nobody else `waitMs` from now (PEER_GONE_MS unless told) ends through
 * `peerGone`. */
export function endIfAlone(room: ConferenceRoom, callId: string, peerGone: () => void, waitMs = PEER_GONE_MS): void {
  const timer = setTimeout(() => {
    conference.peerGoneTimers.delete(timer);
    const s = session();
    if (!s || s.id !== callId || conference.room !== room || room.remoteParticipants.size > 0) return;
    if (s.state !== 'active' && s.state !== 'connecting') return;
    logConference('peer left livekit room — ending call', `callId=${callId}`);
    peerGone();
  }, waitMs);
  conference.peerGoneTimers.add(timer);
}

export function registerRoomEvents(room: ConferenceRoom, callId: string, hooks: RoomEventHooks): void {
  const current = () => conference.room === room;
  room.on(ConferenceEvent.TrackSubscribed, (track, publication, participant) => {
    if (!current()) return;
    if (track.kind === 'audio') {
      attachAudio(track, publication, participant);
      void playRemoteAudio('subscribed');
    } else {
      requestHighQuality(publication);
      logConference('remote video attached', `identity=${participant.identity} source=${publication.source}`);
      refreshMedia();
    }
  });
  room.on(ConferenceEvent.TrackUnsubscribed, (track, _publication, participant) => {
    if (!current()) return;
    if (track.kind === 'audio') {
      if (conference.remoteMicTracks.get(participant.identity) === track) conference.remoteMicTracks.delete(participant.identity);
      if (conference.remoteScreenAudioTracks.get(participant.identity) === track) {
        conference.remoteScreenAudioTracks.delete(participant.identity);
        clearScreenShareAudio(participant.identity, 'livekit');
      }
      if (conference.remoteMicTrack === track) conference.remoteMicTrack = null;
    }
    refreshMedia();
  });
  // The SDK tells of an unsubscription while the publication still holds its live track; only
  // once the peer's publication is gone does the shown video source change with it.
  room.on(ConferenceEvent.TrackUnpublished, () => current() && refreshMedia());
  room.on(ConferenceEvent.TrackPublished, (publication) => {
    if (!current()) return;
    if (publication.kind === 'audio') {
      if (!publication.isSubscribed) publication.setSubscribed(true);
      if (!publication.isEnabled) publication.setEnabled(true);
    } else {
      requestHighQuality(publication);
    }
  });
  const rewalk = () => current() && walkRemoteParticipants('mute-change');
  room.on(ConferenceEvent.TrackMuted, rewalk);
  room.on(ConferenceEvent.TrackUnmuted, rewalk);
  room.on(ConferenceEvent.TrackSubscriptionFailed, (trackSid, participant) => {
    logConference('track subscription FAIL', `sid=${trackSid} identity=${participant.identity}`);
  });
  room.on(ConferenceEvent.ParticipantDisconnected, (participant) => {
    if (!current()) return;
    dropParticipantTracks(participant.identity);
    refreshMedia();
    if (!session()?.isGroup) endIfAlone(room, callId, hooks.peerGone);
  });
  const localChanged = () => current() && refreshLocalVideoSource();
  room.on(ConferenceEvent.LocalTrackPublished, (publication) => {
    localChanged();
    // A camera unplugged mid-call comes back on another device as a new track: the own tile follows it.
    publication.track?.on(LocalTrackRestarted, () => current() && refreshMedia());
  });
  room.on(ConferenceEvent.LocalTrackUnpublished, localChanged);
  room.on(ConferenceEvent.ActiveSpeakersChanged, (speakers) => {
    if (current()) setConferenceSpeakers(speakers.map((p) => p.identity));
  });
  room.on(ConferenceEvent.ParticipantConnected, (participant) => {
    if (!current()) return;
    followSpeaking(participant);
    pushCallState('peer-joined');
    walkRemoteParticipants('peer-joined');
    updateSpeakingList();
  });
  room.on(ConferenceEvent.Disconnected, (reason) => {
    if (conference.connecting) {
      logConference('room disconnected while connecting', `reason=${reason ?? 'none'}`);
      return;
    }
    if (current() && session()?.id === callId) hooks.disconnected();
  });
  room.on(ConferenceEvent.Reconnecting, () => logConference('room reconnecting'));
  room.on(ConferenceEvent.Reconnected, () => logConference('room reconnected'));
  room.on(ConferenceEvent.AudioPlaybackStatusChanged, (playing) => {
    if (current() && !playing) void playRemoteAudio('status-changed');
  });
}

/** Volumes follow every listening change and every settings change while the room lasts. */
export function watchVolumes(): void {
  conference.roomWatches.push(onListenChange((key) => applyVolumes(key)));
  let first = true;
  conference.roomWatches.push(
    appSettings.subscribe(() => {
      if (first) first = false;
      else applyVolumes();
    }),
  );
}

export function resetRoomMedia(): void {
  for (const stop of conference.roomWatches.splice(0)) stop();
  for (const timer of conference.peerGoneTimers) clearTimeout(timer);
  conference.peerGoneTimers.clear();
  for (const track of [...conference.remoteMicTracks.values(), ...conference.remoteScreenAudioTracks.values()]) track.detach();
  conference.remoteMicTracks.clear();
  conference.remoteScreenAudioTracks.clear();
  conference.remoteMicTrack?.detach();
  conference.remoteMicTrack = null;
  clearTimeout(conference.playRetryTimer);
  conference.playRetryTimer = undefined;
  clearInterval(conference.statsTimer);
  conference.statsTimer = undefined;
  const element = conference.remoteAudioElement;
  if (element) {
    element.pause();
    element.srcObject = null;
    element.remove();
  }
  conference.remoteAudioElement = null;
}

// The user's media operations

export async function setLiveKitMicMuted(muted: boolean): Promise<void> {
  const s = session();
  if (!s || s.muted === muted) return;
  const lost = conference.room?.localParticipant.getTrackPublication(TrackSource.Microphone)?.track?.mediaStreamTrack;
  if (!muted && lost && !live(lost) && conference.reopenMicrophone) {
    // The microphone went away: unmuting opens one first; without one the call stays muted (the capture's toast says why).
    try {
      await conference.reopenMicrophone();
    } catch (error) {
      logConference('mic reopen FAIL', errorText(error));
      return;
    }
  }
  updateSession(s.id, { muted });
  logCallUi('mic-toggle', { muted, callId: s.id });
  pushCallState('mic-toggle', { mic_muted: muted });
  const room = conference.room;
  if (!room) {
    logConference('mic state local-only (no room)', `muted=${muted}`);
    return;
  }
  try {
    const publication = room.localParticipant.getTrackPublication(TrackSource.Microphone);
    if (publication) await (muted ? publication.mute() : publication.unmute());
    else if (!muted) await room.localParticipant.setMicrophoneEnabled(true);
  } catch (error) {
    logConference('applyLocalMicMuted FAIL', errorText(error));
  }
  await setTelecomMuted(s.id, muted).catch(() => undefined);
}

export const toggleLiveKitMic = (): Promise<void> => setLiveKitMicMuted(!(session()?.muted ?? false));

function activeRoom(): ConferenceRoom {
  const room = conference.room;
  if (!room || session()?.state !== 'active') throw new Error('call_not_active');
  return room;
}

export async function toggleConferenceCamera(): Promise<void> {
  const room = activeRoom();
  try {
    if (localVideoSource(room) === 'camera') {
      await room.localParticipant.setCameraEnabled(false);
      logConference('camera disabled');
    } else {
      if (localVideoSource(room) === 'screen') await stopConferenceScreenShare();
      if (!(await ensureCameraPermission())) throw new Error('camera_permission_denied');
      const cameraId = preferences().cameraId;
      await room.localParticipant.setCameraEnabled(true, cameraId ? { deviceId: cameraId } : undefined);
      logConference('camera enabled');
    }
  } catch (error) {
    logConference('camera toggle FAIL', errorText(error));
    throw error;
  }
  refreshMedia();
  pushCallState('camera');
}

async function shareDesktopSource(room: ConferenceRoom, options: ScreenShareOptions): Promise<void> {
  const target = captureTargetFromOptions(options);
  if (!target) throw new Error('screen_capture_source_missing');
  try {
    const stream = await captureDesktopSource(target, options);
    const [track] = stream.getVideoTracks();
    if (!track) {
      stream.getTracks().forEach((t) => t.stop());
      throw new Error('screen_track_missing');
    }
    track.addEventListener('ended', () => void stopConferenceScreenShare());
    await room.localParticipant.publishTrack(track, {
      source: TrackSource.ScreenShare,
      simulcast: false,
      screenShareEncoding: screenShareEncoding(preferences()),
    });
  } catch (error) {
    await stopDesktopCapture();
    logConference('screen share desktop capture FAIL', errorText(error));
    throw error;
  }
}

export async function startConferenceScreenShare(options: ScreenShareOptions): Promise<void> {
  const s = session();
  const room = conference.room;
  if (!s || !room) throw new Error('call_not_active');
  if (!s.isGroup && s.state !== 'active') throw new Error('screen_share_wait_for_connection');
  if (localVideoSource(room) === 'screen') return;
  if (localVideoSource(room) === 'camera') await room.localParticipant.setCameraEnabled(false);
  const prefs = { ...preferences(), ...options };
  const audio = prefs.screenShareAudio === true;
  const quality = screenShareEncoding(prefs);
  const resolution = SCREEN_SHARE_QUALITIES[prefs.screenShareQuality];
  const capture: ScreenShareCaptureOptions = {
    contentHint: 'motion',
    audio,
    ...(audio ? { systemAudio: 'include' as const } : {}),
    resolution: { width: resolution.width, height: resolution.height, frameRate: prefs.screenShareFps },
  };
  const publish = { simulcast: false, screenShareEncoding: quality };
  if (captureTargetFromOptions(options) && desktopCaptureAvailable() && !audio) {
    await shareDesktopSource(room, options);
  } else {
    if (audio && appKind() === 'desktop') showToast(platformText('screenShareSystemDialog'), 'info', 'call:screen-share-audio');
    try {
      await room.localParticipant.setScreenShareEnabled(true, capture, publish);
    } catch (error) {
      logConference('screen share custom FAIL, fallback native', errorText(error));
      await room.localParticipant.setScreenShareEnabled(true, capture, publish);
    }
  }
  refreshLocalVideoSource();
  clearScreenShareAudio(currentUserId(), 'livekit-share');
  setScreenShareAudio(currentUserId(), audio, 'livekit-share');
  refreshMedia();
  pushCallState('screen-share', { screen_sharing: true, screen_share_audio: audio });
}

export async function stopConferenceScreenShare(): Promise<void> {
  const room = conference.room;
  if (!room || localVideoSource(room) !== 'screen') return;
  await room.localParticipant.setScreenShareEnabled(false);
  await stopDesktopCapture();
  refreshLocalVideoSource();
  clearScreenShareAudio(currentUserId(), 'livekit-share');
  refreshMedia();
  pushCallState('screen-share-stop', { screen_sharing: false, screen_share_audio: false });
}

export async function switchConferenceMicrophone(deviceId: string): Promise<void> {
  const room = conference.room;
  if (!room || !session()) throw new Error('call_not_active');
  try {
    await room.switchActiveDevice('audioinput', deviceId || 'default');
    const track = room.localParticipant.getTrackPublication(TrackSource.Microphone)?.track?.mediaStreamTrack;
    if (track) conference.micStream = new MediaStream([track]);
    refreshMedia();
    logConference('microphone switched', `deviceId=${deviceId || 'default'}`);
  } catch (error) {
    logConference('microphone switch FAIL', errorText(error));
    throw error;
  }
}

export async function switchConferenceCamera(deviceId: string): Promise<void> {
  const room = conference.room;
  if (!room || localVideoSource(room) !== 'camera') return;
  try {
    await room.switchActiveDevice('videoinput', deviceId || 'default');
    refreshMedia();
    logConference('camera switched', `deviceId=${deviceId || 'default'}`);
  } catch (error) {
    logConference('camera switch FAIL', errorText(error));
    throw error;
  }
}
