// The microphone of a call: the readiness check before a call, and the capture with its fallbacks.
import { api } from '../core/api';
import { isRecord } from '../core/model';
import {
  appendPermissionLine,
  currentTraceCallId,
  errorText,
  isAndroidHost,
  logError,
  logMedia,
  logWebrtc,
  traceCallStep,
} from '../core/platform';
import type { MicrophoneCheck } from '../core/calls';
import { hookMediaFailure, hookMediaRequest } from './callDiagnostics';
import { hasMediaCapture, pageOrigin, secureContext } from './mediaPermissions';

export type MicCheckStep = 'done' | 'secure_context' | 'browser_media' | 'native_check' | 'native_request';

export interface MicCheck extends MicrophoneCheck {
  readonly ok: boolean;
  readonly step: MicCheckStep;
  readonly reason: string;
  readonly nativeCheck?: boolean;
  readonly nativeRequestGranted?: boolean;
  readonly isSecureContext?: boolean;
  readonly origin?: string;
  readonly cause?: string;
}

const SUMMARY_FIELDS = ['nativeCheck', 'nativeRequestGranted', 'isSecureContext', 'origin', 'cause'] as const;

export function microphoneCheckSummary(result: MicrophoneCheck): string {
  const r = result as Partial<MicCheck>;
  const lines = [`ok=${r.ok}`, `step=${r.step}`, `reason=${r.reason}`];
  for (const key of SUMMARY_FIELDS) if (r[key] !== undefined) lines.push(`${key}=${r[key]}`);
  return lines.join('\n');
}

function logReadiness(text: string, extra: Readonly<Record<string, unknown>> = {}): void {
  const fields = { isSecureContext: secureContext(), origin: pageOrigin(), ...extra };
  const tail = Object.entries(fields).map(([k, v]) => `${k}=${typeof v === 'string' ? v : JSON.stringify(v)}`);
  logWebrtc([text, ...tail].join(' '));
}

function failed(step: MicCheckStep, reason: string, extra: Partial<MicCheck> = {}): MicCheck {
  const check: MicCheck = { ok: false, step, reason, isSecureContext: secureContext(), origin: pageOrigin(), ...extra };
  const summary = microphoneCheckSummary(check);
  logError(`ensureMicrophoneForCall FAIL step=${step}`, summary);
  void appendPermissionLine(`ensureMicrophoneForCall FAIL step=${step}`, summary);
  traceCallStep(currentTraceCallId() ?? 'no_call', 'permissions', `ensureMicrophoneForCall FAIL step=${step}`, reason, false);
  return check;
}

function succeeded(extra: Partial<MicCheck> = {}): MicCheck {
  void appendPermissionLine('ensureMicrophoneForCall SUCCESS');
  return { ok: true, step: 'done', reason: '', isSecureContext: secureContext(), origin: pageOrigin(), ...extra };
}

async function ensureOnAndroid(): Promise<MicCheck> {
  let nativeCheck: boolean;
  try {
    nativeCheck = (await api.checkRecordAudioPermission()) === true;
  } catch (error) {
    return failed('native_check', `checkRecordAudioPermission threw: ${errorText(error)}`, { cause: errorText(error) });
  }
  let nativeRequestGranted: boolean | undefined;
  if (!nativeCheck) {
    try {
      nativeRequestGranted = (await api.requestRecordAudioPermission()) === true;
    } catch (error) {
      return failed('native_request', `requestRecordAudioPermission threw: ${errorText(error)}`, { nativeCheck, cause: errorText(error) });
    }
    if (!nativeRequestGranted) {
      return failed('native_request', 'Android RECORD_AUDIO denied by runtime dialog', { nativeCheck, nativeRequestGranted });
    }
  }
  let prepared: unknown;
  try {
    prepared = await api.prepareWebrtcAudio();
  } catch (error) {
    return failed('native_check', `prepareWebrtcAudio threw: ${errorText(error)}`, { nativeCheck, nativeRequestGranted });
  }
  if (!isRecord(prepared) || prepared.ready !== true) {
    const detail = isRecord(prepared) && typeof prepared.detail === 'string' && prepared.detail ? prepared.detail : 'unknown';
    return failed('native_check', `prepareWebrtcAudio not ready: ${detail}`, { nativeCheck, nativeRequestGranted });
  }
  if (!secureContext()) {
    return failed(
      'secure_context',
      `insecure WebView origin=${pageOrigin()} - the WebView must be served over its HTTPS scheme`,
      { nativeCheck, nativeRequestGranted },
    );
  }
  logReadiness('secure context OK — WebView getUserMedia deferred to acquireCallAudioStream()');
  return succeeded({ nativeCheck, nativeRequestGranted });
}

/** Never throws: the caller turns a failed check into its own error. */
export async function ensureMicrophoneForCall(): Promise<MicCheck> {
  // A phone's browser has no host to ask: like the desktop, it asks when the capture starts.
  if (isAndroidHost()) return ensureOnAndroid();
  logReadiness('ensureMicrophoneForCall() desktop/browser path', { hasGetUserMedia: hasMediaCapture() });
  if (!secureContext()) {
    return failed('secure_context', `insecure browser origin=${pageOrigin()} - microphone requires HTTPS or localhost`);
  }
  if (!hasMediaCapture()) return failed('browser_media', 'navigator.mediaDevices.getUserMedia is not available');
  return succeeded();
}

const PROCESSED = { echoCancellation: true, noiseSuppression: true, autoGainControl: true } as const;

interface CaptureAttempt {
  readonly name: string;
  readonly audio: MediaTrackConstraints | true;
}

export function captureAttempts(deviceId: string): CaptureAttempt[] {
  const attempts: CaptureAttempt[] = [
    { name: 'processed_default', audio: { ...PROCESSED } },
    { name: 'basic_default', audio: true },
  ];
  if (!deviceId) return attempts;
  return [
    { name: 'selected_device_ideal', audio: { deviceId: { ideal: deviceId }, ...PROCESSED } },
    ...attempts,
    { name: 'selected_device_exact', audio: { deviceId: { exact: deviceId }, ...PROCESSED } },
  ];
}

const isStopper = (error: unknown) =>
  error instanceof DOMException && (error.name === 'NotAllowedError' || error.name === 'SecurityError');

function describeCaptureError(error: unknown): string {
  if (!(error instanceof DOMException)) return errorText(error);
  const layer = error.name === 'NotAllowedError' ? 'permission_denied' : 'webrtc';
  return `DOMException name=${error.name} message=${error.message} code=${error.code} source=WebView layer=${layer}`;
}

function watchTracks(stream: MediaStream): void {
  const tracks = stream.getAudioTracks();
  logMedia(`audio tracks count=${tracks.length}`);
  for (const t of tracks) {
    logMedia(`audio track id=${t.id} label=${t.label} readyState=${t.readyState} enabled=${t.enabled} muted=${t.muted} ended=${t.readyState === 'ended'}`);
    for (const event of ['ended', 'mute', 'unmute']) t.addEventListener(event, () => logMedia(`audio track ${event} id=${t.id}`));
  }
}

async function logWebViewDiag(): Promise<void> {
  try {
    const diag = await api.getWebViewMicDiag();
    logMedia('webview mic diag', diag);
    if (isRecord(diag) && diag.request_count === 0) {
      logMedia('onPermissionRequest never fired — likely lost user-gesture or wrong WebChromeClient');
    }
  } catch (error) {
    logMedia('webview mic diag unavailable', error);
  }
}

export async function acquireCallAudioStream(callId: string, deviceId = ''): Promise<MediaStream> {
  hookMediaRequest(callId, 'start', 'constraints=audio');
  logMedia(
    `environment origin=${pageOrigin()} visibility=${typeof document === 'undefined' ? 'unknown' : document.visibilityState} ` +
      `focused=${typeof document !== 'undefined' && document.hasFocus()} readyState=${typeof document === 'undefined' ? 'unknown' : document.readyState}`,
  );
  logMedia(`getUserMedia START callId=${callId} constraints=audio secure=${secureContext()} origin=${pageOrigin()} hasGetUserMedia=${hasMediaCapture()}`);
  if (!secureContext()) {
    logMedia('getUserMedia FAIL insecure context');
    throw new Error(`insecure_context origin=${pageOrigin()}`);
  }
  if (!hasMediaCapture()) throw new Error('navigator.mediaDevices.getUserMedia is not available');
  try {
    const state = await navigator.permissions?.query({ name: 'microphone' as PermissionName });
    if (state) logMedia(`microphone permission state=${state.state}`);
  } catch {
    // the query is informative only
  }
  let lastError: unknown = new Error('microphone_capture_failed');
  for (const attempt of captureAttempts(deviceId)) {
    logMedia(`getUserMedia invoking attempt=${attempt.name}`);
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: attempt.audio, video: false });
      logMedia(`getUserMedia SUCCESS attempt=${attempt.name}`);
      hookMediaRequest(callId, 'success', attempt.name);
      watchTracks(stream);
      return stream;
    } catch (error) {
      lastError = error;
      logMedia(`getUserMedia attempt rejected attempt=${attempt.name}`, describeCaptureError(error));
      if (isStopper(error)) break;
    }
  }
  logMedia('getUserMedia FAIL', describeCaptureError(lastError));
  await logWebViewDiag();
  await hookMediaFailure(callId, lastError);
  logError('microphone capture failed', lastError);
  throw lastError;
}

export function stopStreamWhenReady(stream: Promise<MediaStream>): void {
  stream.then((s) => s.getTracks().forEach((t) => t.stop())).catch(() => undefined);
}
