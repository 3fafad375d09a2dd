// Screen sharing through the host's own capture: host frames drawn on a canvas whose capture stream
// is the shared video track. Outside the host the browser's display capture stands in.
import { api } from '../core/api';
import { isRecord } from '../core/model';
import { appKind, errorText, hostCommand, isAndroid, listenHostEvent, logCall, logMedia } from '../core/platform';
import { SCREEN_SHARE_QUALITIES, type CallPreferences } from './preferences';

export interface CaptureSource {
  readonly id: string;
  readonly kind: 'screen' | 'window';
  readonly title: string;
  readonly appName: string;
  readonly thumbnail: string;
  readonly width: number;
  readonly height: number;
}

export interface CaptureTarget {
  readonly sourceId: string;
  readonly sourceKind: string;
}

export type ScreenShareOptions = Partial<CallPreferences> & {
  readonly sourceId?: string;
  readonly sourceKind?: string;
};

export const FIRST_FRAME_TIMEOUT_MS = 12_000;
const FRAME_EVENT = 'screen-video-frame';

const text = (value: unknown): string => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));
const count = (value: unknown): number => {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
};

export const desktopCaptureAvailable = (): boolean => appKind() === 'desktop';

export function readCaptureSource(raw: unknown): CaptureSource {
  const r = isRecord(raw) ? raw : {};
  return {
    id: text(r.id),
    kind: r.kind === 'screen' ? 'screen' : 'window',
    title: text(r.title),
    appName: text(r.appName ?? r.app_name),
    thumbnail: text(r.thumbnail),
    width: count(r.width),
    height: count(r.height),
  };
}

/** The host's sources; one without an id cannot be captured, and an id listed twice is kept once. */
export async function listDesktopCaptureSources(): Promise<CaptureSource[]> {
  if (!desktopCaptureAvailable()) return [];
  const raw = await hostCommand('list_capture_sources');
  if (!Array.isArray(raw)) return [];
  const byId = new Map<string, CaptureSource>();
  for (const source of raw.map(readCaptureSource)) if (source.id && !byId.has(source.id)) byId.set(source.id, source);
  return [...byId.values()];
}

export function captureTargetFromOptions(options: ScreenShareOptions | null | undefined): CaptureTarget | null {
  const sourceId = options?.sourceId?.trim();
  const sourceKind = options?.sourceKind?.trim();
  return sourceId && sourceKind ? { sourceId, sourceKind } : null;
}

export async function stopDesktopCapture(): Promise<void> {
  if (!desktopCaptureAvailable()) return;
  await hostCommand('stop_screen_video_capture').catch((error: unknown) => logCall('stop_screen_video_capture FAIL', errorText(error)));
}

interface Frame {
  readonly width: number;
  readonly height: number;
  readonly src: string;
}

/** A canvas that draws decoded frames at their own size; `drawn` resolves with the first one drawn. */
function frameCanvas(width: number, height: number) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('canvas_unavailable');
  let frames = 0;
  const draw = (frame: Frame): void => {
    const image = new Image();
    image.onload = () => {
      if (canvas.width !== frame.width) canvas.width = frame.width;
      if (canvas.height !== frame.height) canvas.height = frame.height;
      context.drawImage(image, 0, 0, frame.width, frame.height);
      frames += 1;
    };
    image.src = frame.src;
  };
  return { canvas, draw, framesDrawn: () => frames };
}

/** Calls `onEnd` once when the track ends on its own or when its user stops it (which fires no event). */
function onTrackEnd(track: MediaStreamTrack, onEnd: () => void): void {
  let done = false;
  const end = () => {
    if (done) return;
    done = true;
    onEnd();
  };
  const stop = track.stop.bind(track);
  track.stop = () => {
    stop();
    end();
  };
  track.addEventListener('ended', end);
}

function waitForFirstFrame(drawn: () => number, timeoutMs: number): Promise<void> {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const check = () => {
      if (drawn() > 0) return resolve();
      if (Date.now() - started >= timeoutMs) return reject(new Error('screen_capture_timeout'));
      requestAnimationFrame(check);
    };
    check();
  });
}

async function desktopAudioTracks(): Promise<MediaStreamTrack[]> {
  try {
    const constraints = { audio: { mandatory: { chromeMediaSource: 'desktop' } }, video: false } as unknown as MediaStreamConstraints;
    return (await navigator.mediaDevices.getUserMedia(constraints)).getAudioTracks();
  } catch (error) {
    logMedia('desktop audio capture FAIL', errorText(error));
    return [];
  }
}

async function captureInHost(target: CaptureTarget, options: ScreenShareOptions): Promise<MediaStream> {
  const fps = options.screenShareFps ?? 30;
  const feed = frameCanvas(1280, 720);
  const unlisten = await listenHostEvent(FRAME_EVENT, (payload) => {
    if (!isRecord(payload)) return;
    const width = count(payload.width);
    const height = count(payload.height);
    const data = text(payload.data);
    if (width <= 0 || height <= 0 || !data) return;
    feed.draw({ width, height, src: data });
  });
  try {
    await hostCommand('start_screen_video_capture', { sourceId: target.sourceId, fps });
    await waitForFirstFrame(feed.framesDrawn, FIRST_FRAME_TIMEOUT_MS);
  } catch (error) {
    unlisten();
    await stopDesktopCapture();
    throw error;
  }
  const stream = feed.canvas.captureStream(fps);
  const [track] = stream.getVideoTracks();
  if (track) {
    onTrackEnd(track, () => {
      unlisten();
      void stopDesktopCapture();
    });
  }
  if (options.screenShareAudio) for (const audio of await desktopAudioTracks()) stream.addTrack(audio);
  return stream;
}

function captureInBrowser(options: ScreenShareOptions): Promise<MediaStream> {
  const quality = SCREEN_SHARE_QUALITIES[options.screenShareQuality ?? '1080'];
  return navigator.mediaDevices.getDisplayMedia({
    video: { frameRate: options.screenShareFps ?? 30, width: { ideal: quality.width }, height: { ideal: quality.height } },
    audio: options.screenShareAudio === true,
  });
}

export function captureDesktopSource(target: CaptureTarget, options: ScreenShareOptions): Promise<MediaStream> {
  return desktopCaptureAvailable() ? captureInHost(target, options) : captureInBrowser(options);
}

// Android: the mobile plugin's own screen capture, its JPEG frames drawn the same way.
const NATIVE_FRAME_EVENT = 'plugin:korvallin-mobile|screen_capture_frame';
let nativeSupport: boolean | null = null;
let stopNative: (() => void) | null = null;

export function probeNativeScreenCapture(): void {
  if (!isAndroid() || nativeSupport !== null) return;
  api
    .isScreenCaptureSupported()
    .then((answer) => (nativeSupport = answer === true))
    .catch(() => (nativeSupport = false));
}

export const nativeScreenCaptureSupported = (): boolean => isAndroid() && nativeSupport !== false;

export function stopNativeScreenCapture(): void {
  const stop = stopNative;
  stopNative = null;
  stop?.();
}

export async function startNativeScreenCapture(callId: string): Promise<MediaStream> {
  if (!isAndroid()) throw new Error('native_screen_not_android');
  stopNativeScreenCapture();
  logMedia(`native screen capture START callId=${callId}`);
  const feed = frameCanvas(1280, 720);
  const stream = feed.canvas.captureStream(15);
  const unlisten = await listenHostEvent(NATIVE_FRAME_EVENT, (payload) => {
    if (!isRecord(payload) || typeof payload.data !== 'string' || !payload.data) return;
    feed.draw({
      width: count(payload.width) || feed.canvas.width,
      height: count(payload.height) || feed.canvas.height,
      src: `data:image/jpeg;base64,${payload.data}`,
    });
  });
  stopNative = () => {
    unlisten();
    stream.getTracks().forEach((t) => t.stop());
    feed.canvas.width = 0;
    void api.stopScreenCapture().catch(() => undefined);
  };
  if ((await api.startScreenCapture()) === false) {
    stopNativeScreenCapture();
    throw new Error('native_screen_start_failed');
  }
  logMedia(`native screen capture READY callId=${callId}`);
  return stream;
}
