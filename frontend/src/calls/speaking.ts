// Who is speaking now: the conference server's active speakers merged with a local analyser over the
// remote streams, held for a moment so the indicator does not flicker between words.
import { writable } from 'svelte/store';
import { normalizeUserId } from './mediaState';
import { logCallUi } from './uiLog';

export const SPEAKING_THRESHOLD = 0.014;
const FFT_SIZE = 512;
const SMOOTHING = 0.45;
export const SPEAKING_HOLD_MS = 420;
const CONFERENCE_DEBOUNCE_MS = 90;

export interface SpeakingSource {
  readonly userId: string;
  readonly stream: MediaStream;
}

export const speakingUserIds = writable<readonly string[]>([]);

let conferenceSpeakers: string[] = [];
let analyserSpeakers: string[] = [];
let current: readonly string[] = [];
let holdUntil = 0;
let mergeTimer: ReturnType<typeof setTimeout> | undefined;

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((id, i) => id === b[i]);

function scheduleMerge(delayMs: number): void {
  clearTimeout(mergeTimer);
  mergeTimer = setTimeout(mergeSpeakers, delayMs);
}

function mergeSpeakers(): void {
  mergeTimer = undefined;
  const union = [...new Set([...conferenceSpeakers, ...analyserSpeakers])];
  const now = Date.now();
  if (union.length === 0 && now < holdUntil) {
    scheduleMerge(holdUntil - now);
    return;
  }
  if (union.length > 0) holdUntil = now + SPEAKING_HOLD_MS;
  if (sameList(union, current)) return;
  current = union;
  speakingUserIds.set(union);
  logCallUi('speaking', { count: union.length, ids: union.join(',') || '—' });
}

/** The room's active speakers that are speaking, by identity. */
export function setConferenceSpeakers(identities: readonly unknown[]): void {
  const next = [...new Set(identities.map(normalizeUserId).filter((id) => id !== ''))];
  if (sameList(next, conferenceSpeakers)) return;
  conferenceSpeakers = next;
  scheduleMerge(CONFERENCE_DEBOUNCE_MS);
}

/** Root mean square of an analyser's time-domain bytes, scaled to -1..1. */
export function levelOf(bytes: Uint8Array): number {
  if (bytes.length === 0) return 0;
  let sum = 0;
  for (const b of bytes) {
    const v = (b - 128) / 128;
    sum += v * v;
  }
  return Math.sqrt(sum / bytes.length);
}

interface UserAnalyser {
  readonly stream: MediaStream;
  readonly node: AnalyserNode;
  readonly input: MediaStreamAudioSourceNode;
  readonly bytes: Uint8Array<ArrayBuffer>;
}

let stopCurrent: (() => void) | null = null;

/** Starts the local analyser over the streams the source gives each frame; answers its stop function. */
export function startSpeakingAnalyser(source: () => Iterable<SpeakingSource>): () => void {
  stopCurrent?.();
  const context = new AudioContext();
  void context.resume().catch(() => undefined);
  const analysers = new Map<string, UserAnalyser>();
  let frame = 0;

  const forget = (userId: string) => {
    const a = analysers.get(userId);
    if (!a) return;
    a.input.disconnect();
    analysers.delete(userId);
  };

  const tick = () => {
    if (context.state === 'suspended') void context.resume().catch(() => undefined);
    const speaking: string[] = [];
    const seen = new Set<string>();
    for (const { userId, stream } of source()) {
      seen.add(userId);
      const tracks = stream.getAudioTracks().filter((t) => t.readyState === 'live' && t.enabled);
      if (tracks.length === 0) {
        forget(userId);
        continue;
      }
      let a = analysers.get(userId);
      if (!a || a.stream !== stream) {
        forget(userId);
        const node = context.createAnalyser();
        node.fftSize = FFT_SIZE;
        node.smoothingTimeConstant = SMOOTHING;
        const input = context.createMediaStreamSource(new MediaStream(tracks));
        input.connect(node);
        a = { stream, node, input, bytes: new Uint8Array(node.fftSize) };
        analysers.set(userId, a);
      }
      a.node.getByteTimeDomainData(a.bytes);
      if (levelOf(a.bytes) > SPEAKING_THRESHOLD) speaking.push(userId);
    }
    for (const userId of [...analysers.keys()]) if (!seen.has(userId)) forget(userId);
    analyserSpeakers = speaking;
    mergeSpeakers();
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);

  const stop = () => {
    cancelAnimationFrame(frame);
    analyserSpeakers = [];
    mergeSpeakers();
    for (const userId of [...analysers.keys()]) forget(userId);
    void context.close().catch(() => undefined);
    if (stopCurrent === stop) stopCurrent = null;
  };
  stopCurrent = stop;
  resumeAnalyser = () => {
    if (context.state === 'suspended') void context.resume().catch(() => undefined);
  };
  return stop;
}

let resumeAnalyser = (): void => undefined;

/** The overlay calls this on a pointer press: a suspended audio context resumes only after a gesture. */
export const resumeSpeakingAnalyser = (): void => resumeAnalyser();

export function resetSpeaking(): void {
  stopCurrent?.();
  clearTimeout(mergeTimer);
  mergeTimer = undefined;
  conferenceSpeakers = [];
  analyserSpeakers = [];
  current = [];
  holdUntil = 0;
  speakingUserIds.set([]);
}
