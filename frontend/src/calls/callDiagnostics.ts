// Trace hooks of the call engine, media probes taken before a call and after a refused microphone,
// and the plain-text diagnosis built from them.
import { api } from '../core/api';
import { isRecord } from '../core/model';
import {
  appendDiagnosticLine,
  beginCallTrace,
  callTraceOf,
  currentCallTrace,
  currentTraceCallId,
  endCallTrace,
  hostCommand,
  readDiagnosticLogs,
  traceCallStep,
  type CallTraceStep,
} from '../core/platform';
import { errorToText } from './callErrors';

/** The class name the Android host reports for its own WebView client. */
export const HOST_CHROME_CLIENT = 'KorvallinChromeClient';

type Rec = Readonly<Record<string, unknown>>;

export interface DocumentState {
  readonly visibility: string;
  readonly focused: boolean;
  readonly readyState: string;
}

export interface MediaDeviceEntry {
  readonly deviceId: string;
  readonly label: string;
  readonly groupId: string;
}

export interface PreCallSnapshot {
  readonly ts: number;
  readonly callId: string;
  readonly device: Rec | null;
  readonly nativeRecordAudio: boolean | null;
  readonly secureContext: boolean;
  readonly origin: string;
  readonly hasMediaDevices: boolean;
  readonly hasGetUserMedia: boolean;
  readonly hasPeerConnection: boolean;
  readonly enumerateDevices: readonly MediaDeviceEntry[];
  readonly audioInputCount: number;
  readonly permissionsQueryMic: string | null;
  readonly webViewMic: Rec | null;
  readonly document: DocumentState;
  readonly errors: readonly string[];
}

export interface NotAllowedProbe {
  readonly ts: number;
  readonly callId: string;
  readonly domException: { readonly name: string; readonly message: string; readonly code: number };
  readonly webViewMic: Rec | null;
  readonly nativeRecordAudio: boolean | null;
  readonly permissionsQueryMic: string | null;
  readonly enumerateDevices: readonly MediaDeviceEntry[];
  readonly document: DocumentState;
  readonly hypothesis: string;
}

export interface CallDiagnosticReport {
  readonly generatedAt: string;
  readonly callId: string | null;
  readonly device: Rec | null;
  readonly working: readonly string[];
  readonly notWorking: readonly string[];
  readonly failurePoint: string | null;
  readonly rootCauseHypothesis: string | null;
  readonly errorStack: string | null;
  readonly callTimeline: readonly CallTraceStep[];
  readonly preCall: PreCallSnapshot | null;
  readonly notAllowedProbe: NotAllowedProbe | null;
  readonly logFileHints: readonly string[];
  readonly text: string;
}

export const lastPreCallByCallId = new Map<string, PreCallSnapshot>();
export const lastNotAllowedProbeByCallId = new Map<string, NotAllowedProbe>();

const isDomException = (value: unknown): value is DOMException =>
  typeof DOMException !== 'undefined' && value instanceof DOMException;
const isNotAllowed = (value: unknown) => isDomException(value) && value.name === 'NotAllowedError';
const asRecord = (value: unknown): Rec | null => (isRecord(value) ? value : null);
const messageOf = (error: unknown) => (error instanceof Error ? error.message : errorToText(error));

function documentState(): DocumentState {
  if (typeof document === 'undefined') return { visibility: 'unknown', focused: false, readyState: 'unknown' };
  return {
    visibility: document.visibilityState ?? 'unknown',
    focused: typeof document.hasFocus === 'function' ? document.hasFocus() : false,
    readyState: document.readyState ?? 'unknown',
  };
}

async function listDevices(): Promise<MediaDeviceEntry[] & { kinds?: string[] }> {
  const devices = await navigator.mediaDevices.enumerateDevices();
  const list = devices.map((d) => ({ deviceId: d.deviceId, label: d.label.trim() ? d.label : '(empty)', groupId: d.groupId }));
  return Object.assign(list, { kinds: devices.map((d) => d.kind) });
}

async function micPermissionState(): Promise<string | null> {
  if (typeof navigator === 'undefined' || !navigator.permissions?.query) return null;
  try {
    return (await navigator.permissions.query({ name: 'microphone' as PermissionName })).state;
  } catch (error) {
    return `error:${messageOf(error)}`;
  }
}

// Hooks: each records into the call's trace and never throws.

export function hookMediaRequest(callId: string, phase: string, detail?: string): void {
  if (phase === 'start') traceCallStep(callId, 'media', 'getUserMedia START', detail);
  else if (phase === 'success') traceCallStep(callId, 'media', 'getUserMedia SUCCESS', detail, true);
  else traceCallStep(callId, 'media', 'getUserMedia FAIL', detail, phase === 'fail' ? false : undefined);
}

export async function hookMediaFailure(callId: string, error: unknown): Promise<void> {
  const detail = isDomException(error) ? `${error.name}: ${error.message}` : errorToText(error);
  hookMediaRequest(callId, 'fail', detail);
  if (isNotAllowed(error)) lastNotAllowedProbeByCallId.set(callId, await runNotAllowedProbe(callId, error));
}

const PC_EVENTS: Readonly<Record<string, string>> = {
  ice: 'ICE connection state=',
  gathering: 'ICE gathering state=',
  signaling: 'signaling state=',
};
const PC_GOOD: Readonly<Record<string, readonly string[]>> = {
  ice: ['connected', 'completed'],
  gathering: ['complete'],
  signaling: ['stable'],
  connection: ['connected'],
};

export function hookPcState(callId: string, kind: string, state: string): void {
  const event = `${PC_EVENTS[kind] ?? 'peer connection state='}${state}`;
  const good = PC_GOOD[kind in PC_EVENTS ? kind : 'connection'];
  traceCallStep(callId, 'webrtc', event, state, state === 'failed' ? false : good.includes(state) ? true : undefined);
}

export function hookSignaling(callId: string, event: string, detail?: string): void {
  traceCallStep(callId, 'signaling', event, detail, true);
  void appendDiagnosticLine('signaling.log', event, detail, callId);
}

export function hookTelecom(callId: string, event: string, detail: string | undefined, ok: boolean): void {
  traceCallStep(callId, 'telecom', event, detail, ok);
}

export function hookCallStart(callId: string, context: Rec & { direction: string }): void {
  beginCallTrace(callId, context);
  void runPreCallDiagnostics(callId, context.direction).then((snapshot) => lastPreCallByCallId.set(callId, snapshot));
}

export function hookCallCleanup(callId: string, reason: string): void {
  endCallTrace(callId, reason);
}

export async function hookCallFailure(callId: string, error: unknown): Promise<string> {
  if (isNotAllowed(error)) await hookMediaFailure(callId, error);
  return (await generateDiagnosticReport(callId)).text;
}

// Probes.

export async function runPreCallDiagnostics(callId: string, direction: string): Promise<PreCallSnapshot> {
  const errors: string[] = [];
  const hasWindow = typeof window !== 'undefined';
  const secureContext = hasWindow ? window.isSecureContext : true;
  const origin = hasWindow ? window.location.origin : 'unknown';
  const mediaDevices = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  const hasGetUserMedia = typeof mediaDevices?.getUserMedia === 'function';
  const hasPeerConnection = typeof RTCPeerConnection !== 'undefined';

  let nativeRecordAudio: boolean | null = null;
  try {
    nativeRecordAudio = (await api.checkRecordAudioPermission()) === true;
    traceCallStep(callId, 'permissions', 'checkRecordAudioPermission', `granted=${nativeRecordAudio}`, nativeRecordAudio);
  } catch (error) {
    errors.push(`checkRecordAudioPermission: ${messageOf(error)}`);
    traceCallStep(callId, 'permissions', 'checkRecordAudioPermission', messageOf(error), false);
  }

  let devices: MediaDeviceEntry[] = [];
  let audioInputCount = 0;
  if (typeof mediaDevices?.enumerateDevices === 'function') {
    try {
      const listed = await listDevices();
      devices = [...listed];
      audioInputCount = (listed.kinds ?? []).filter((k) => k === 'audioinput').length;
      traceCallStep(callId, 'media', 'enumerateDevices', `total=${devices.length} audioinput=${audioInputCount}`, true);
    } catch (error) {
      errors.push(`enumerateDevices: ${messageOf(error)}`);
      traceCallStep(callId, 'media', 'enumerateDevices', messageOf(error), false);
    }
  } else {
    errors.push('navigator.mediaDevices.enumerateDevices unavailable');
  }

  const permissionsQueryMic = await micPermissionState();
  if (permissionsQueryMic?.startsWith('error:')) errors.push(`permissions.query(microphone): ${permissionsQueryMic.slice(6)}`);
  else if (permissionsQueryMic !== null) traceCallStep(callId, 'permissions', 'permissions.query.microphone', permissionsQueryMic, true);

  let device: Rec | null = null;
  try {
    device = asRecord(await api.getDeviceDiagnostics());
    const d = device ?? {};
    traceCallStep(callId, 'precall', 'device', `${d.manufacturer} ${d.model} Android ${d.android_version} SDK ${d.sdk_int}`, true);
  } catch (error) {
    errors.push(`getDeviceDiagnostics: ${messageOf(error)}`);
  }

  let webViewMic: Rec | null = null;
  try {
    webViewMic = asRecord(await api.getWebViewMicDiag());
    const w = webViewMic ?? {};
    traceCallStep(callId, 'permissions', 'getWebViewMicDiag', `lastGrant=${w.last_grant} requestCount=${w.request_count} chrome=${w.chrome_client}`, true);
  } catch (error) {
    errors.push(`getWebViewMicDiag: ${messageOf(error)}`);
  }

  const support = `RTCPeerConnection=${hasPeerConnection} getUserMedia=${hasGetUserMedia} secure=${secureContext}`;
  traceCallStep(callId, 'precall', 'webrtc_support', support, hasPeerConnection && hasGetUserMedia && secureContext);

  const snapshot: PreCallSnapshot = {
    ts: Date.now(),
    callId,
    device,
    nativeRecordAudio,
    secureContext,
    origin,
    hasMediaDevices: mediaDevices !== undefined,
    hasGetUserMedia,
    hasPeerConnection,
    enumerateDevices: devices,
    audioInputCount,
    permissionsQueryMic,
    webViewMic,
    document: documentState(),
    errors,
  };
  void appendDiagnosticLine('permissions.log', `pre_call_diagnostics direction=${direction}`, snapshot, callId);
  return snapshot;
}

export function notAllowedHypothesis(nativeRecordAudio: boolean | null, webViewMic: Rec | null): string {
  if (nativeRecordAudio === false) return 'Android RECORD_AUDIO is not granted — native layer blocks WebView capture.';
  if (!webViewMic) return 'WebView mic diagnostics unavailable — cannot confirm PermissionRequest bridge.';
  const grant = typeof webViewMic.last_grant === 'string' ? webViewMic.last_grant : '';
  if (webViewMic.request_count === 0) {
    return 'WebView onPermissionRequest never fired (lastGrant=none). Typical causes: lost user-gesture before getUserMedia, wrong WebChromeClient, or getUserMedia rejected before embedder callback.';
  }
  if (grant.startsWith('denied') || webViewMic.last_deny_reason) {
    return `WebView PermissionRequest was denied: ${String(webViewMic.last_deny_reason || grant)}`;
  }
  if (webViewMic.last_cancel_reason) return `WebView PermissionRequest was canceled: ${String(webViewMic.last_cancel_reason)}`;
  if (grant.includes('grant_failed') || grant.includes('timeout')) return `WebView grant() failed or timed out: ${grant}`;
  return 'NotAllowedError despite WebView grant attempt — inspect media.log and permissions.log for race between grant() and getUserMedia promise.';
}

async function runNotAllowedProbe(callId: string, error: unknown): Promise<NotAllowedProbe> {
  const domException = isDomException(error)
    ? { name: error.name, message: error.message, code: error.code }
    : { name: 'Error', message: errorToText(error), code: 0 };
  const nativeRecordAudio = await api.checkRecordAudioPermission().then((v) => v === true, () => null);
  const webViewMic = await api.getWebViewMicDiag().then(asRecord, () => null);
  const permissionsQueryMic = await micPermissionState();
  const devices = await listDevices().catch(() => []);
  const hypothesis = notAllowedHypothesis(nativeRecordAudio, webViewMic);
  traceCallStep(callId, 'media', 'NotAllowedError_probe', hypothesis, false);
  const probe: NotAllowedProbe = {
    ts: Date.now(),
    callId,
    domException,
    webViewMic,
    nativeRecordAudio,
    permissionsQueryMic,
    enumerateDevices: [...devices],
    document: documentState(),
    hypothesis,
  };
  void appendDiagnosticLine('media.log', 'NotAllowedError full probe', probe, callId);
  void appendDiagnosticLine('permissions.log', 'NotAllowedError webview state', webViewMic, callId);
  return probe;
}

// The report.

function rootCause(
  timeline: readonly CallTraceStep[],
  failureDetail: string | null,
  preCall: PreCallSnapshot | null,
  probe: NotAllowedProbe | null,
): string | null {
  const failedMedia = timeline.find((e) => e.event.includes('getUserMedia') && e.ok === false);
  const mediaDetail = failedMedia?.detail ?? '';
  if (failureDetail?.includes('NotAllowedError') || mediaDetail.includes('NotAllowed')) {
    if (probe) return probe.hypothesis;
    if (preCall?.webViewMic?.request_count === 0) {
      return `PRIMARY: WebView onPermissionRequest never invoked — getUserMedia denied at Chromium layer. Native RECORD_AUDIO may still be granted; check the user-gesture chain and that the Android host uses ${HOST_CHROME_CLIENT} as its WebView client.`;
    }
    if (preCall?.nativeRecordAudio === false) return 'PRIMARY: Android RECORD_AUDIO not granted.';
    return 'PRIMARY: getUserMedia NotAllowedError — WebView media permission not granted.';
  }
  if (failureDetail?.includes('OverconstrainedError') || mediaDetail.includes('OverconstrainedError')) {
    return 'PRIMARY: microphone constraints are unsupported on this device. Ignore synchronized device ids and retry with the default audio source.';
  }
  if (preCall && !preCall.secureContext) return 'PRIMARY: insecure WebView context (origin not trusted for getUserMedia).';
  if (preCall && !preCall.hasGetUserMedia) return 'PRIMARY: navigator.mediaDevices.getUserMedia unavailable in WebView.';
  if (timeline.some((e) => e.stage === 'webrtc' && e.event.includes('ICE') && (e.detail ?? '').includes('failed'))) {
    return 'PRIMARY: ICE connection failed — network/NAT/STUN path.';
  }
  const permission = timeline.find((e) => e.stage === 'permissions' && e.ok === false);
  if (permission) return `PRIMARY: permission gate failed at ${permission.event}`;
  const telecom = timeline.find((e) => e.stage === 'telecom' && e.ok === false);
  if (telecom) return `PRIMARY: Telecom layer failed at ${telecom.event}`;
  if (failureDetail?.includes('mic_check_failed')) return `PRIMARY: ensureMicrophoneForCall failed — ${failureDetail}`;
  if (failureDetail) return `UNCLASSIFIED: ${failureDetail}`;
  return null;
}

function workingItems(timeline: readonly CallTraceStep[], preCall: PreCallSnapshot | null): string[] {
  const items: string[] = [];
  if (preCall) {
    if (preCall.nativeRecordAudio === true) items.push('Android RECORD_AUDIO granted');
    if (preCall.secureContext) items.push(`Secure context (${preCall.origin})`);
    if (preCall.hasGetUserMedia) items.push('navigator.mediaDevices.getUserMedia present');
    if (preCall.hasPeerConnection) items.push('RTCPeerConnection supported');
    if (preCall.audioInputCount > 0) items.push(`Audio input devices enumerated: ${preCall.audioInputCount}`);
    const chrome = preCall.webViewMic?.chrome_client;
    if (typeof chrome === 'string' && chrome.includes(HOST_CHROME_CLIENT)) items.push(`WebChromeClient: ${chrome}`);
  }
  const has = (text: string) => timeline.some((e) => e.event.includes(text));
  if (has('getUserMedia SUCCESS')) items.push('getUserMedia succeeded');
  if (has('addTrack SUCCESS')) items.push('Local audio track added to PC');
  if (has('ICE connection state=connected')) items.push('ICE connected');
  return items;
}

function notWorkingItems(timeline: readonly CallTraceStep[], preCall: PreCallSnapshot | null, hypothesis: string | null): string[] {
  const items: string[] = [];
  if (preCall?.nativeRecordAudio === false) items.push('Android RECORD_AUDIO denied');
  if (preCall && !preCall.secureContext) items.push('Insecure WebView context');
  if (preCall && !preCall.hasGetUserMedia) items.push('getUserMedia API missing');
  for (const error of preCall?.errors ?? []) items.push(`precall: ${error}`);
  for (const e of timeline) if (e.ok === false) items.push(`${e.stage}/${e.event}: ${e.detail || 'failed'}`);
  if (hypothesis) items.push(`hypothesis: ${hypothesis}`);
  return items;
}

function listLines(items: readonly string[], mark: string): string[] {
  return items.length ? items.map((item) => `  ${mark} ${item}`) : ['  (none detected)'];
}

const indentedJson = (value: unknown) => JSON.stringify(value, null, 2);

export function reportText(r: Omit<CallDiagnosticReport, 'text'>): string {
  const d = r.device;
  const lines = [
    '=== KORVALLIN CALL DIAGNOSTIC REPORT ===',
    `generatedAt: ${r.generatedAt}`,
    `callId: ${r.callId ?? 'none'}`,
    '',
    '--- DEVICE ---',
    ...(d
      ? [
          `model: ${d.manufacturer} ${d.model}`,
          `android: ${d.android_version} (SDK ${d.sdk_int})`,
          `webview: ${d.webview_package}`,
          `chromeClient: ${d.chrome_client}`,
        ]
      : ['(device diagnostics unavailable)']),
    '',
    '--- WORKING ---',
    ...listLines(r.working, '+'),
    '',
    '--- NOT WORKING ---',
    ...listLines(r.notWorking, '-'),
    '',
    '--- FAILURE POINT ---',
    r.failurePoint ?? '(no failure recorded)',
    '',
    '--- ROOT CAUSE HYPOTHESIS ---',
    r.rootCauseHypothesis ?? '(insufficient data — reproduce a failed call first)',
    '',
    '--- ERROR STACK ---',
    r.errorStack ?? '(none)',
    '',
    '--- CALL TIMELINE ---',
    ...r.callTimeline.map((e) => {
      let line = `  ${new Date(e.ts).toISOString()} [${e.stage}] ${e.event}`;
      if (e.detail) line += ` | ${e.detail}`;
      if (e.ok === false) line += ' FAIL';
      if (e.ok === true) line += ' OK';
      return line;
    }),
    '',
  ];
  if (r.preCall) lines.push('--- PRE-CALL SNAPSHOT ---', indentedJson(r.preCall), '');
  if (r.notAllowedProbe) lines.push('--- NOT ALLOWED PROBE ---', indentedJson(r.notAllowedProbe), '');
  if (r.logFileHints.length) lines.push('--- LOG FILES ---', ...r.logFileHints.map((h) => `  ${h}`), '');
  lines.push('=== END REPORT ===');
  return lines.join('\n');
}

export async function generateDiagnosticReport(givenCallId?: string): Promise<CallDiagnosticReport> {
  const callId = givenCallId ?? currentCallTrace()[0]?.callId ?? currentTraceCallId() ?? null;
  const callTimeline = givenCallId ? callTraceOf(givenCallId) : currentCallTrace();
  const preCall = callId ? (lastPreCallByCallId.get(callId) ?? null) : null;
  const notAllowedProbe = callId ? (lastNotAllowedProbeByCallId.get(callId) ?? null) : null;
  const device = preCall?.device ?? (await api.getDeviceDiagnostics().then(asRecord, () => null));

  const failure = [...callTimeline].reverse().find((e) => e.stage === 'error' || e.ok === false);
  const failureDetail = failure?.detail ?? null;
  let failurePoint: string | null = null;
  if (failure) failurePoint = `${failure.stage}/${failure.event}${failure.detail ? `: ${failure.detail}` : ''}`;
  else {
    const media = callTimeline.find((e) => e.stage === 'media' && e.event.includes('FAIL'));
    if (media) failurePoint = `media/${media.event}`;
  }
  const rootCauseHypothesis = rootCause(callTimeline, failureDetail, preCall, notAllowedProbe);
  const files = await readDiagnosticLogs();
  const logFileHints = Object.entries(files).map(
    ([name, content]) => `${name}: ${content.split('\n').filter((l) => l.trim() !== '').length} lines`,
  );

  const report = {
    generatedAt: new Date().toISOString(),
    callId,
    device,
    working: workingItems(callTimeline, preCall),
    notWorking: notWorkingItems(callTimeline, preCall, rootCauseHypothesis),
    failurePoint,
    rootCauseHypothesis,
    errorStack: failureDetail,
    callTimeline,
    preCall,
    notAllowedProbe,
    logFileHints,
  };
  const text = reportText(report);
  await hostCommand('save_diagnostic_report', { content: text }).catch(() => undefined);
  return { ...report, text };
}

export async function runStandaloneCallDiagnostics(): Promise<CallDiagnosticReport> {
  const callId = `diag-${crypto.randomUUID()}`;
  hookCallStart(callId, { direction: 'outgoing' });
  lastPreCallByCallId.set(callId, await runPreCallDiagnostics(callId, 'outgoing'));
  return generateDiagnosticReport(callId);
}
