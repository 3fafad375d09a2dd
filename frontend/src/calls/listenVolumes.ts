// How loud each participant and each shared screen plays for this user, saved into the synced settings.
import { get } from 'svelte/store';
import { appSettings, saveSettings } from '../core/settings';
import { logCall } from '../core/platform';
import {
  PARTICIPANT_VOLUME_MAX,
  SCREEN_VOLUME_MAX,
  clampVolume,
  mergeCallPreferences,
  readCallPreferences,
  type ListenPreference,
} from './preferences';

const SAVE_DELAY_MS = 450;
const FULL_VOLUME = 100;

type Listener = (key?: string) => void;

const participantVolumes = new Map<string, number>();
const participantListenMuted = new Map<string, boolean>();
const screenShareVolumes = new Map<string, number>();
const screenShareListenMuted = new Map<string, boolean>();
const listeners = new Set<Listener>();
let saveTimer: ReturnType<typeof setTimeout> | undefined;

const screenKey = (userId: string) => `screen:${userId}`;

function changed(key?: string): void {
  for (const listener of listeners) listener(key);
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveListenPreferences, SAVE_DELAY_MS);
}

function snapshot(volumes: Map<string, number>, muted: Map<string, boolean>): Record<string, ListenPreference> {
  const out: Record<string, ListenPreference> = {};
  for (const userId of new Set([...volumes.keys(), ...muted.keys()])) {
    out[userId] = { volume: volumes.get(userId) ?? FULL_VOLUME, muted: muted.get(userId) === true };
  }
  return out;
}

function saveListenPreferences(): void {
  saveTimer = undefined;
  const extra = mergeCallPreferences(get(appSettings).extra, {
    participantListenPrefs: snapshot(participantVolumes, participantListenMuted),
    screenListenPrefs: snapshot(screenShareVolumes, screenShareListenMuted),
  });
  saveSettings({ extra }).catch((error: unknown) => logCall('listen preferences save FAIL', error));
}

export function setParticipantVolume(userId: string, value: number): void {
  const volume = clampVolume(value, PARTICIPANT_VOLUME_MAX);
  participantVolumes.set(userId, volume);
  if (volume > 0) participantListenMuted.set(userId, false);
  changed(userId);
}

export function toggleParticipantListenMuted(userId: string): void {
  participantListenMuted.set(userId, !participantListenMuted.get(userId));
  changed(userId);
}

export function setScreenShareVolume(userId: string, value: number): void {
  const volume = clampVolume(value, SCREEN_VOLUME_MAX);
  screenShareVolumes.set(userId, volume);
  if (volume > 0) screenShareListenMuted.set(userId, false);
  changed(screenKey(userId));
}

export function toggleScreenShareListenMuted(userId: string): void {
  screenShareListenMuted.set(userId, !screenShareListenMuted.get(userId));
  changed(screenKey(userId));
}

export const participantVolume = (userId: string): number => participantVolumes.get(userId) ?? FULL_VOLUME;
export const isParticipantListenMuted = (userId: string): boolean => participantListenMuted.get(userId) === true;
export const screenShareVolume = (userId: string): number => screenShareVolumes.get(userId) ?? FULL_VOLUME;
export const isScreenShareListenMuted = (userId: string): boolean => screenShareListenMuted.get(userId) === true;

export const participantFactor = (userId: string): number =>
  isParticipantListenMuted(userId) ? 0 : participantVolume(userId) / 100;
export const screenFactor = (userId: string): number => (isScreenShareListenMuted(userId) ? 0 : screenShareVolume(userId) / 100);

function fill(volumes: Map<string, number>, muted: Map<string, boolean>, prefs: Readonly<Record<string, ListenPreference>>) {
  volumes.clear();
  muted.clear();
  for (const [userId, pref] of Object.entries(prefs)) {
    volumes.set(userId, pref.volume);
    muted.set(userId, pref.muted);
  }
}

export function loadListenPreferences(extra: unknown): void {
  const prefs = readCallPreferences(extra);
  fill(participantVolumes, participantListenMuted, prefs.participantListenPrefs);
  fill(screenShareVolumes, screenShareListenMuted, prefs.screenListenPrefs);
  for (const listener of listeners) listener();
}

export function onListenChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Cancels a pending save and forgets every entry without telling anyone. */
export function resetListenVolumes(): void {
  clearTimeout(saveTimer);
  saveTimer = undefined;
  for (const map of [participantVolumes, participantListenMuted, screenShareVolumes, screenShareListenMuted]) map.clear();
}
