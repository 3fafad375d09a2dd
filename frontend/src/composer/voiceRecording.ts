// Rules of the voice recorder: the recording format and file name, the time and level texts, and the record
// button's press gestures (hold, slide up to lock, slide left to cancel, tap to switch the mode).

export const HOLD_DELAY_MS = 220;
export const CANCEL_SLIDE_PX = 48;
export const LOCK_SLIDE_PX = 34;
export const METER_BARS = 12;
export const IDLE_LEVEL = 0.18;
export const idleLevels = () => Array.from({ length: METER_BARS }, () => IDLE_LEVEL);

const VOICE_MIMES = ['audio/mp4', 'audio/mp4;codecs=mp4a.40.2', 'audio/aac', 'audio/ogg;codecs=opus', 'audio/webm;codecs=opus', 'audio/webm'];

/** The first type the recorder supports, in the order that plays best on the other devices. */
export function voiceRecorderMime(isSupported: (mime: string) => boolean): string {
  return VOICE_MIMES.find((m) => isSupported(m)) ?? 'audio/webm';
}

export function voiceExtension(mime: string): string {
  const m = mime.toLowerCase();
  if (m.includes('mp4')) return 'm4a';
  if (m.includes('aac')) return 'aac';
  if (m.includes('ogg')) return 'ogg';
  return 'webm';
}

export const voiceFileName = (mime: string, nowMs: number) => `voice-${nowMs}.${voiceExtension(mime)}`;

/** Elapsed milliseconds as "m:ss", both rounded down. */
export function recordTimeLabel(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** The 12 meter bars from an analyser's 32 frequency bins (0..255). */
export function meterLevels(bins: ArrayLike<number>): number[] {
  const per = Math.max(1, Math.floor(bins.length / METER_BARS));
  return Array.from({ length: METER_BARS }, (_, i) => {
    let sum = 0;
    for (let j = 0; j < per; j += 1) sum += bins[i * per + j] ?? 0;
    const mean = sum / per / 255;
    return Math.min(1, Math.max(0.14, mean * 2.1 + 0.08));
  });
}

export type RecordMode = 'voice' | 'video';

/** What the press gestures ask of the composer. */
export interface RecordGestureHost {
  /** The press may start something now (permissions, secret chat, upload, mode). */
  pressAllowed(): boolean;
  mode(): RecordMode;
  voiceRecording(): boolean;
  circleOpen(): boolean;
  /** Down in video mode: ask for the camera and warm it up. */
  prewarm(): void;
  /** The hold or the lock slide starts: a voice recording or the circle recorder. */
  begin(): void;
  setCanceling(on: boolean): void;
  setLocked(on: boolean): void;
  cancelRecording(): void;
  toggleMode(): void;
  sendRecording(): void;
  locked(): boolean;
  canceling(): boolean;
  uploading(): boolean;
  discardPrewarm(): void;
}

export interface RecordGesture {
  down(id: number, x: number, y: number): void;
  move(id: number, x: number, y: number): void;
  up(id: number): void;
  cancel(id: number): void;
  click(): void;
  dispose(): void;
}

export function createRecordGesture(host: RecordGestureHost): RecordGesture {
  let press: { id: number; x: number; y: number } | null = null;
  let holdTimer: ReturnType<typeof setTimeout> | null = null;
  let holdStarted = false;
  let lockStarted = false;
  let canceling = false;
  let suppressClick = false;

  const stopTimer = () => {
    if (holdTimer !== null) clearTimeout(holdTimer);
    holdTimer = null;
  };
  const resetPress = () => {
    holdStarted = false;
    lockStarted = false;
    canceling = false;
    host.setCanceling(false);
  };

  return {
    down(id, x, y) {
      suppressClick = false;
      stopTimer();
      press = { id, x, y };
      resetPress();
      if (host.voiceRecording()) return;
      if (host.mode() === 'video' && host.pressAllowed()) host.prewarm();
      holdTimer = setTimeout(() => {
        holdTimer = null;
        if (holdStarted || lockStarted || !host.pressAllowed()) return;
        holdStarted = true;
        host.begin();
      }, HOLD_DELAY_MS);
    },
    move(id, x, y) {
      if (!press || press.id !== id) return;
      if (press.x - x > CANCEL_SLIDE_PX && (host.voiceRecording() || holdStarted)) {
        canceling = true;
        host.setCanceling(true);
        return;
      }
      if (canceling) return;
      if (press.y - y > LOCK_SLIDE_PX && !lockStarted && host.pressAllowed()) {
        stopTimer();
        lockStarted = true;
        host.setLocked(true);
        if (host.mode() === 'video' || !host.voiceRecording()) host.begin();
      }
    },
    up(id) {
      if (!press || press.id !== id) return;
      stopTimer();
      press = null;
      const recording = host.voiceRecording();
      if (canceling && recording) host.cancelRecording();
      else if (!holdStarted && !lockStarted && !recording) host.toggleMode();
      if (host.voiceRecording() && (holdStarted || lockStarted)) suppressClick = true;
      resetPress();
      if (!host.voiceRecording() && !host.circleOpen()) {
        host.setLocked(false);
        host.discardPrewarm();
      }
    },
    cancel(id) {
      if (!press || press.id !== id) return;
      stopTimer();
      press = null;
      resetPress();
      if (!host.voiceRecording() && !host.circleOpen()) host.setLocked(false);
    },
    click() {
      if (suppressClick) {
        suppressClick = false;
        return;
      }
      if (host.voiceRecording() && host.locked() && !host.canceling() && !host.uploading()) host.sendRecording();
    },
    dispose() {
      stopTimer();
      press = null;
    },
  };
}
