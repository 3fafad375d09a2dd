// What the one conference call holds between its flows, and the log every line of the path goes to.
import { get } from 'svelte/store';
import { logCallEngine, logError } from '../../core/platform';
import { appSettings } from '../../core/settings';
import { closedConferenceCalls } from '../memories';
import { readCallPreferences, type CallPreferences } from '../preferences';
import { callSession, type ActiveCall } from '../session';
import { CALL_ABORTED } from './conferenceErrors';
import type { ConferenceRoom, RemoteTrack } from './livekitSdk';

export const conference = {
  room: null as ConferenceRoom | null,
  micStream: null as MediaStream | null,
  remoteMicTrack: null as RemoteTrack | null,
  remoteMicTracks: new Map<string, RemoteTrack>(),
  remoteScreenAudioTracks: new Map<string, RemoteTrack>(),
  remoteAudioElement: null as HTMLAudioElement | null,
  stagedCapture: null as Promise<MediaStream> | null,
  /** Opens and publishes a microphone again in the current room, once the published one has ended. */
  reopenMicrophone: null as (() => Promise<void>) | null,
  generation: 0,
  connecting: false,
  playRetryTimer: undefined as ReturnType<typeof setTimeout> | undefined,
  statsTimer: undefined as ReturnType<typeof setInterval> | undefined,
  /** Subscriptions that live as long as the room: volumes, settings, speaking flags. */
  roomWatches: [] as (() => void)[],
  /** Timers of peers that left, each ending the call unless the peer comes back. */
  peerGoneTimers: new Set<ReturnType<typeof setTimeout>>(),
};

export function logConference(message: string, detail?: string | number | boolean): void {
  logCallEngine(detail === undefined || detail === '' ? `livekit | ${message}` : `livekit | ${message} ${detail}`);
}

export function logConferenceError(message: string, detail?: string): void {
  logConference(message, detail);
  logError(`livekit | ${message}`, detail);
}

export const preferences = (): CallPreferences => readCallPreferences(get(appSettings).extra);
export const session = (): ActiveCall | null => get(callSession);

export function updateSession(callId: string, patch: Partial<ActiveCall>): void {
  callSession.update((s) => (s && s.id === callId ? { ...s, ...patch } : s));
}

/** True when the flow that started at `generation` for `callId` outlived its call. */
export const aborted = (generation: number, callId: string): boolean =>
  conference.generation !== generation || closedConferenceCalls.has(callId);

export function throwIfAborted(generation: number, callId: string): void {
  if (aborted(generation, callId)) throw new Error(CALL_ABORTED);
}
