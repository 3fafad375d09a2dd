// The user's call settings, kept in the synced settings record under extra.calls.
import { isRecord } from '../core/model';

export type ScreenShareQuality = '360' | '720' | '1080';

export interface ListenPreference {
  readonly volume: number;
  readonly muted: boolean;
}

export type ListenPreferences = Readonly<Record<string, ListenPreference>>;

export interface CallPreferences {
  readonly volume: number;
  readonly microphoneId: string;
  readonly cameraId: string;
  readonly outputId: string;
  readonly screenShareQuality: ScreenShareQuality;
  readonly screenShareFps: number;
  readonly screenShareAudio: boolean;
  readonly participantListenPrefs: ListenPreferences;
  readonly screenListenPrefs: ListenPreferences;
  readonly pttEnabled: boolean;
  readonly pttKey: string;
}

export const SCREEN_SHARE_QUALITIES: Readonly<Record<ScreenShareQuality, { width: number; height: number; maxBitrate: number }>> = {
  '360': { width: 640, height: 360, maxBitrate: 700_000 },
  '720': { width: 1280, height: 720, maxBitrate: 2_000_000 },
  '1080': { width: 1920, height: 1080, maxBitrate: 5_000_000 },
};

const SCREEN_SHARE_FPS = [15, 30, 45, 60];
export const PARTICIPANT_VOLUME_MAX = 200;
export const SCREEN_VOLUME_MAX = 150;

export const defaultCallPreferences: CallPreferences = {
  volume: 100,
  microphoneId: '',
  cameraId: '',
  outputId: '',
  screenShareQuality: '1080',
  screenShareFps: 30,
  screenShareAudio: false,
  participantListenPrefs: {},
  screenListenPrefs: {},
  pttEnabled: false,
  pttKey: '',
};

export const clampVolume = (value: number, max: number): number => Math.min(max, Math.max(0, Math.round(value)));

const textOr = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);

function readQuality(value: unknown): ScreenShareQuality {
  if (value === '360' || value === '720' || value === '1080') return value;
  return '1080'; // "480", "source" and anything unknown
}

function readFps(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return SCREEN_SHARE_FPS.includes(n) ? n : defaultCallPreferences.screenShareFps;
}

function readListenPrefs(value: unknown, max: number): Record<string, ListenPreference> {
  if (!isRecord(value)) return {};
  const out: Record<string, ListenPreference> = {};
  for (const [userId, entry] of Object.entries(value)) {
    if (!userId.trim() || !isRecord(entry)) continue;
    const raw = entry.volume;
    const volume = typeof raw === 'number' ? raw : typeof raw === 'string' && raw.trim() !== '' ? Number(raw) : NaN;
    if (!Number.isFinite(volume)) continue;
    out[userId] = { volume: clampVolume(volume, max), muted: entry.muted === true };
  }
  return out;
}

export function readCallPreferences(extra: unknown): CallPreferences {
  const stored = isRecord(extra) ? extra.calls : undefined;
  if (!isRecord(stored)) return defaultCallPreferences;
  const volume = stored.volume;
  return {
    volume: typeof volume === 'number' && Number.isFinite(volume) ? clampVolume(volume, 100) : defaultCallPreferences.volume,
    microphoneId: textOr(stored.microphone_id, ''),
    cameraId: textOr(stored.camera_id, ''),
    outputId: textOr(stored.output_id, ''),
    screenShareQuality: readQuality(stored.screen_share_quality),
    screenShareFps: readFps(stored.screen_share_fps),
    screenShareAudio: stored.screen_share_audio === true,
    participantListenPrefs: readListenPrefs(stored.participant_listen_prefs, PARTICIPANT_VOLUME_MAX),
    screenListenPrefs: readListenPrefs(stored.screen_listen_prefs, SCREEN_VOLUME_MAX),
    pttEnabled: stored.ptt_enabled === true,
    pttKey: textOr(stored.ptt_key, ''),
  };
}

/** A copy of the extra whose calls member holds every key: the patch's values over the current ones. */
export function mergeCallPreferences(extra: unknown, patch: Partial<CallPreferences>): Record<string, unknown> {
  const base = isRecord(extra) ? extra : {};
  const p = { ...readCallPreferences(base), ...patch };
  return {
    ...base,
    calls: {
      volume: p.volume,
      microphone_id: p.microphoneId,
      camera_id: p.cameraId,
      output_id: p.outputId,
      screen_share_quality: p.screenShareQuality,
      screen_share_fps: p.screenShareFps,
      screen_share_audio: p.screenShareAudio,
      participant_listen_prefs: p.participantListenPrefs,
      screen_listen_prefs: p.screenListenPrefs,
      ptt_enabled: p.pttEnabled,
      ptt_key: p.pttKey,
    },
  };
}

export const masterVolume = (prefs: CallPreferences): number => prefs.volume / 100;

export function screenCaptureConstraints(prefs: CallPreferences) {
  const q = SCREEN_SHARE_QUALITIES[prefs.screenShareQuality];
  return {
    width: { ideal: q.width, max: q.width },
    height: { ideal: q.height, max: q.height },
    frameRate: { ideal: prefs.screenShareFps, max: prefs.screenShareFps },
  };
}

export function screenShareEncoding(prefs: CallPreferences) {
  return { maxBitrate: SCREEN_SHARE_QUALITIES[prefs.screenShareQuality].maxBitrate, maxFramerate: prefs.screenShareFps };
}

const KEY_LABELS: Readonly<Record<string, string>> = {
  Space: 'Пробел',
  ControlLeft: 'Left Ctrl',
  ControlRight: 'Right Ctrl',
  ShiftLeft: 'Left Shift',
  ShiftRight: 'Right Shift',
  AltLeft: 'Left Alt',
  AltRight: 'Right Alt',
  CapsLock: 'Caps Lock',
};

export function pushToTalkKeyLabel(code: string): string {
  const key = code.trim();
  if (!key) return 'Не назначена';
  const named = KEY_LABELS[key];
  if (named) return named;
  const letterOrDigit = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(key);
  if (letterOrDigit) return letterOrDigit[1] ?? letterOrDigit[2];
  return key; // Tab, Enter, Backspace, function keys and the rest read as their own code
}
