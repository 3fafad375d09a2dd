// The developer page's microphone experiment: the request starts inside the click itself, with nothing
// awaited before it, and the web view's own counters say whether it reached the permission prompt.
import { writable } from 'svelte/store';
import { isRecord } from '../core/model';
import { hostCommand, logDev, logMedia, logSystem } from '../core/platform';

export interface MicExperimentResult {
  readonly ts: number;
  readonly success: boolean;
  readonly errorName: string | null;
  readonly errorMessage: string | null;
  readonly requestCount: number | null;
  readonly lastGrant: string | null;
  readonly lastResources: string | null;
  readonly onPermissionRequestLikely: boolean | null;
  readonly origin: string;
  readonly isSecureContext: boolean;
}

interface MicDiag {
  readonly request_count?: unknown;
  readonly last_grant?: unknown;
  readonly last_resources?: unknown;
}

/** Outlives the page, so a result is still there when the user comes back. */
export const micExperimentResult = writable<MicExperimentResult | null>(null);
let previousCount: number | null = null;

export function permissionRequestLikely(current: number | null, previous: number | null): boolean | null {
  if (current === null) return null;
  return previous === null ? current > 0 : current > previous;
}

function errorParts(error: unknown): { name: string | null; message: string | null } {
  if (error === undefined) return { name: null, message: null };
  if (error instanceof Error || (typeof DOMException !== 'undefined' && error instanceof DOMException)) {
    return { name: error.name, message: error.message };
  }
  return { name: 'Error', message: String(error) };
}

async function readDiag(): Promise<MicDiag | null> {
  try {
    const diag = await hostCommand('get_webview_mic_diag');
    return isRecord(diag) ? diag : null;
  } catch (error) {
    logSystem(`micGestureExperiment diag read failed: ${error instanceof Error ? error.message : String(error)}`);
    return null;
  }
}

function record(clickedAt: number, diag: MicDiag | null, error?: unknown): void {
  const count = typeof diag?.request_count === 'number' && Number.isFinite(diag.request_count) ? diag.request_count : null;
  const likely = permissionRequestLikely(count, previousCount);
  if (count !== null) previousCount = count;
  const { name, message } = errorParts(error);
  const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);
  const result: MicExperimentResult = {
    ts: clickedAt,
    success: error === undefined,
    errorName: name,
    errorMessage: message,
    requestCount: count,
    lastGrant: text(diag?.last_grant),
    lastResources: text(diag?.last_resources),
    onPermissionRequestLikely: likely,
    origin: typeof location !== 'undefined' && location.origin && location.origin !== 'null' ? location.origin : 'unknown',
    isSecureContext: typeof window !== 'undefined' && window.isSecureContext === true,
  };
  micExperimentResult.set(result);
  const line =
    `micGestureExperiment ${result.success ? 'SUCCESS' : 'FAIL'} onPermissionRequestLikely=${likely} requestCount=${count}` +
    ` lastGrant=${result.lastGrant ?? 'null'} resources=${result.lastResources ?? 'none'}` +
    (name ? ` err=${name}: ${message}` : '');
  logMedia(line);
  logDev('MEDIA', line);
}

/** Runs in the click handler itself: getUserMedia is called before anything is awaited. */
export function runMicExperiment(): void {
  const clickedAt = Date.now();
  micExperimentResult.set(null);
  logMedia('micGestureExperiment CLICK sync onclick — invoking getUserMedia (no IPC before invoke)');
  logMedia('micGestureExperiment: sync onclick → getUserMedia({audio:true}) START');
  const media = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
  if (!media?.getUserMedia) {
    record(clickedAt, null, new Error('getUserMedia unavailable'));
    return;
  }
  media.getUserMedia({ audio: true, video: false }).then(
    async (stream) => {
      stream.getTracks().forEach((t) => t.stop());
      logMedia('micGestureExperiment getUserMedia promise resolved OK');
      record(clickedAt, await readDiag());
    },
    async (error: unknown) => {
      logMedia(`micGestureExperiment getUserMedia promise rejected: ${error instanceof Error || error instanceof DOMException ? error.name : String(error)}`);
      record(clickedAt, await readDiag(), error);
    },
  );
}
