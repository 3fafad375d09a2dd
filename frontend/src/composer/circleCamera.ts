// The camera side of the circle recorder: the camera preference, capture with fallbacks and time limits, the
// camera warmed up while the record button is still pressed, the recording format and the square canvas feed.
import { withTimeout } from '../core/calls';
import { isRecord } from '../core/model';
import { logMedia } from '../core/platform';

export type CameraSide = 'front' | 'back';
export const CIRCLE_MAX_MS = 30_000;
export const CIRCLE_SIDE_PX = 480;
const CAMERA_ATTEMPT_MS = 8_000;
const PREWARM_ATTEMPT_MS = 2_000;

export function circleCameraPreference(extra: unknown): CameraSide {
  return isRecord(extra) && extra.circle_camera === 'back' ? 'back' : 'front';
}

export function setCircleCameraPreference(extra: unknown, side: CameraSide): Record<string, unknown> {
  return { ...(isRecord(extra) ? extra : {}), circle_camera: side };
}

export const facingMode = (side: CameraSide) => (side === 'front' ? 'user' : 'environment');
export const otherSide = (side: CameraSide): CameraSide => (side === 'front' ? 'back' : 'front');

const isDenied = (error: unknown) => error instanceof DOMException && (error.name === 'NotAllowedError' || error.name === 'SecurityError');

/** Video only: first the wanted side, then any camera; a refusal ends the attempts. */
export async function captureCamera(side: CameraSide, attemptMs = CAMERA_ATTEMPT_MS, timeoutText = 'camera_attempt_timeout', onFail?: (error: unknown, audio: boolean) => void): Promise<MediaStream> {
  let last: unknown = new Error('camera unavailable');
  for (const video of [{ facingMode: { ideal: facingMode(side) } }, true] as const) {
    try {
      return await withTimeout(navigator.mediaDevices.getUserMedia({ audio: false, video }), attemptMs, timeoutText);
    } catch (error) {
      last = error;
      onFail?.(error, false);
      if (isDenied(error)) break;
    }
  }
  throw last;
}

export const stopStream = (stream: MediaStream | null | undefined) => {
  for (const track of stream?.getTracks() ?? []) track.stop();
};

// The camera warmed up by the record button's press, handed to the recorder when it opens.
let prewarm: { promise: Promise<MediaStream>; discard: () => void } | null = null;

export function prewarmCircleCamera(side: CameraSide): void {
  discardPrewarmedCircleCamera();
  if (typeof navigator === 'undefined' || !navigator.mediaDevices?.getUserMedia) {
    logMedia('circle prewarm skipped', { reason: 'getUserMedia_unavailable' });
    return;
  }
  logMedia('circle prewarm START', { camera: side });
  const promise = captureCamera(side, PREWARM_ATTEMPT_MS, 'camera_prewarm_timeout', (error, audio) =>
    logMedia('circle prewarm attempt FAIL', { camera: side, audio, error: String(error) }),
  ).then(
    (stream) => {
      logMedia('circle prewarm OK', { camera: side, trackCount: stream.getTracks().length, labels: stream.getTracks().map((t) => t.label) });
      return stream;
    },
    (error: unknown) => {
      logMedia('circle prewarm FAIL', { camera: side, error: String(error) });
      if (prewarm?.promise === promise) prewarm = null;
      throw error;
    },
  );
  promise.catch(() => undefined);
  prewarm = { promise, discard: () => void promise.then(stopStream, () => undefined) };
}

export const hasPrewarmedCircleCamera = () => prewarm !== null;

export function takePrewarmedCircleCamera(): Promise<MediaStream> | null {
  if (!prewarm) return null;
  logMedia('circle prewarm TAKE');
  const { promise } = prewarm;
  prewarm = null;
  return promise;
}

export function discardPrewarmedCircleCamera(): void {
  if (!prewarm) return;
  logMedia('circle prewarm DISCARD');
  prewarm.discard();
  prewarm = null;
}

const WITH_AUDIO = ['video/webm;codecs=vp8,opus', 'video/webm;codecs=vp9,opus', 'video/webm', 'video/mp4'];
const WITHOUT_AUDIO = ['video/webm;codecs=vp8', 'video/webm', 'video/mp4'];

export function circleRecorderMime(audio: boolean, isSupported: (mime: string) => boolean): string {
  return (audio ? WITH_AUDIO : WITHOUT_AUDIO).find((m) => isSupported(m)) ?? 'video/webm';
}

/** The seconds a circle is sent with: tenths, never below 0.1. */
export const circleDurationSec = (elapsedMs: number) => Math.max(0.1, Math.round(elapsedMs / 100) / 10);

/** The live preview drawn square (and mirrored for the front camera) onto a 480 × 480 canvas at 30 frames/s. */
export function squareCanvasFeed(video: HTMLVideoElement, front: () => boolean): { stream: MediaStream; stop: () => void } | null {
  const canvas = document.createElement('canvas');
  canvas.width = CIRCLE_SIDE_PX;
  canvas.height = CIRCLE_SIDE_PX;
  const context = canvas.getContext('2d', { alpha: false });
  if (!context || typeof canvas.captureStream !== 'function') return null;
  context.fillStyle = '#000';
  context.fillRect(0, 0, CIRCLE_SIDE_PX, CIRCLE_SIDE_PX);
  let frame = 0;
  const draw = () => {
    const w = video.videoWidth;
    const h = video.videoHeight;
    if (video.readyState >= 2 && w > 0) {
      const side = Math.min(w, h);
      context.save();
      if (front()) {
        context.translate(CIRCLE_SIDE_PX, 0);
        context.scale(-1, 1);
      }
      context.drawImage(video, (w - side) / 2, (h - side) / 2, side, side, 0, 0, CIRCLE_SIDE_PX, CIRCLE_SIDE_PX);
      context.restore();
    }
    frame = requestAnimationFrame(draw);
  };
  frame = requestAnimationFrame(draw);
  const stream = canvas.captureStream(30);
  return {
    stream,
    stop: () => {
      cancelAnimationFrame(frame);
      stopStream(stream);
    },
  };
}


/** The recording clock: +100 ms every 100 ms, and the limit stops the recording on the tick that reaches it. */
export function startCircleClock(onTick: (elapsedMs: number) => void, onLimit: () => void): () => void {
  let elapsed = 0;
  const timer = setInterval(() => {
    elapsed += 100;
    onTick(elapsed);
    if (elapsed >= CIRCLE_MAX_MS) {
      clearInterval(timer);
      onLimit();
    }
  }, 100);
  return () => clearInterval(timer);
}
