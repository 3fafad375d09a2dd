// The synthetic waveform of a voice note and the clock texts its players show.

export const WAVEFORM_BARS = 56;

/** Bar levels in 0.16..0.88, the same for the same seed on every device. */
export function waveformLevels(seed: string): number[] {
  let h = 2166136261;
  for (let i = 0; i < seed.length; i += 1) {
    h ^= seed.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  const levels: number[] = [];
  const last = WAVEFORM_BARS - 1;
  for (let r = 0; r < WAVEFORM_BARS; r += 1) {
    h ^= h << 13;
    h >>>= 0;
    h ^= h >>> 17;
    h ^= h << 5;
    h >>>= 0;
    const s = h / 4294967295;
    const envelope = Math.sin((r / last) * Math.PI);
    levels.push(0.16 + s * 0.72 * (0.45 + envelope * 0.55));
  }
  return levels;
}

export const waveformSeed = (url: string, name: string) => url || name || 'voice';

/** Whole seconds as "m:ss"; anything not a finite positive number reads 0:00. */
export function clockText(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export const VOICE_SPEEDS = [1, 1.5, 2] as const;
export type VoiceSpeed = (typeof VOICE_SPEEDS)[number];
export const nextSpeed = (speed: VoiceSpeed): VoiceSpeed => VOICE_SPEEDS[(VOICE_SPEEDS.indexOf(speed) + 1) % VOICE_SPEEDS.length];
export const speedLabel = (speed: VoiceSpeed) => `${speed}×`;

/** Where a tap on the waveform seeks to, or null without a duration. */
export function seekTarget(x: number, left: number, width: number, duration: number): number | null {
  if (!(duration > 0) || !(width > 0)) return null;
  return Math.min(1, Math.max(0, (x - left) / width)) * duration;
}

/** A file shows as a voice note when marked so or named like one. */
export const looksLikeVoice = (voice: boolean, name: string) => voice || name === '' || name.startsWith('voice') || /voice/i.test(name);
