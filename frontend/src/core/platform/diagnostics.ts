// Per-topic diagnostic files kept by the host, and the per-call trace used by call diagnostics.
import { recordOrEmpty } from '../model/readers';
import { hostCommand } from '../transport/transport';

export const DIAGNOSTIC_FILES = [
  'vpn.log',
  'media.log',
  'webrtc.log',
  'permissions.log',
  'signaling.log',
  'circles.log',
  'actions.log',
  'calls.log',
] as const;
export type DiagnosticFile = (typeof DIAGNOSTIC_FILES)[number];

function jsonOrString(value: unknown): string {
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

/** Detail text of a developer-log entry. */
export function detailText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (value instanceof Error) {
    const head = `${value.name}: ${value.message}`;
    return value.stack ? `${head}\nstack: ${value.stack}` : head;
  }
  if (typeof value === 'string') return value;
  return jsonOrString(value);
}

function hasAny(text: string, fragments: readonly string[]): boolean {
  return fragments.some((f) => text.includes(f));
}

/** Picks the diagnostic file of a log line; the first matching rule wins. */
export function diagnosticLogFile(category: string, text: string): DiagnosticFile {
  const t = text.toLowerCase();
  if (category === 'VPN' || hasAny(t, ['vpn_', 'wireguard', 'wg0', 'allowedips', 'vpn '])) return 'vpn.log';
  if (category === 'MEDIA' || hasAny(t, ['getusermedia', 'mediastream'])) return 'media.log';
  if (category === 'WEBRTC' || hasAny(t, ['ice', 'peerconnection', 'sdp'])) return 'webrtc.log';
  if (hasAny(t, ['permission', 'record_audio', 'securecontext', 'webview', 'mic_diag'])) return 'permissions.log';
  if (hasAny(t, ['signaling', 'sendcallsignal', 'offer', 'answer'])) return 'signaling.log';
  if (t.includes('circle_')) return 'circles.log';
  if (hasAny(t, ['voice_call_blocked', 'action='])) return 'actions.log';
  if (['TELECOM', 'CALL', 'CALL_ENGINE', 'ERROR'].includes(category)) return 'calls.log';
  if (category === 'NETWORK' && t.includes('send_call_signal')) return 'signaling.log';
  return 'calls.log';
}

/** Builds the file line: ISO time, call id, text and detail. */
export function diagnosticLine(text: string, detail: unknown, callId: string | null | undefined, now: Date): string {
  const parts = [now.toISOString()];
  if (callId) parts.push(`callId=${callId}`);
  parts.push(text);
  if (detail !== undefined && detail !== null) {
    if (detail instanceof Error) {
      parts.push(`error=${detail.name}: ${detail.message}`);
      if (detail.stack) parts.push(`stack=${detail.stack}`);
    } else {
      parts.push(typeof detail === 'string' ? detail : jsonOrString(detail));
    }
  }
  return parts.filter((p) => p !== '').join(' ');
}

/** Lines waiting a moment, per file: a burst of entries (one per incoming message) costs one host call per file. */
const pendingLines = new Map<string, string[]>();
let flushing: Promise<void> | null = null;
const LINE_BATCH_MS = 50;

async function flushLines(): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, LINE_BATCH_MS));
  const batch = [...pendingLines];
  pendingLines.clear();
  flushing = null;
  for (const [file, lines] of batch) {
    try {
      await hostCommand('append_diagnostic_log', { file, line: lines.join('\n') });
    } catch {
      // Diagnostics must never disturb the caller.
    }
  }
}

/** Appends one line to a host diagnostic file; never rejects (in a browser it does nothing). */
export function appendDiagnosticLine(file: string, text: string, detail?: unknown, callId?: string | null): Promise<void> {
  const lines = pendingLines.get(file) ?? [];
  lines.push(diagnosticLine(text, detail, callId, new Date()));
  pendingLines.set(file, lines);
  flushing ??= flushLines();
  return flushing;
}

export function appendSignalingLine(callId: string, text: string, detail?: unknown): Promise<void> {
  return appendDiagnosticLine('signaling.log', text, detail, callId);
}

export function appendPermissionLine(text: string, detail?: unknown, callId?: string): Promise<void> {
  return appendDiagnosticLine('permissions.log', text, detail, callId);
}

export async function readDiagnosticLogs(): Promise<Readonly<Record<string, string>>> {
  try {
    const files = recordOrEmpty(recordOrEmpty(await hostCommand('read_diagnostic_logs')).files);
    return Object.fromEntries(Object.entries(files).filter((e): e is [string, string] => typeof e[1] === 'string'));
  } catch {
    return {};
  }
}

export interface CallTraceStep {
  readonly ts: number;
  readonly callId: string;
  readonly stage: string;
  readonly event: string;
  readonly detail?: string;
  readonly ok?: boolean;
}

const traces = new Map<string, CallTraceStep[]>();
let traceCallId: string | null = null;

function stageFile(stage: string): DiagnosticFile {
  switch (stage) {
    case 'media':
      return 'media.log';
    case 'permissions':
      return 'permissions.log';
    case 'signaling':
      return 'signaling.log';
    case 'webrtc':
      return 'webrtc.log';
    default:
      return 'calls.log';
  }
}

export function traceCallStep(callId: string, stage: string, event: string, detail?: string, ok?: boolean): void {
  const step: CallTraceStep = { ts: Date.now(), callId, stage, event, detail, ok };
  traces.set(callId, [...(traces.get(callId) ?? []), step]);
  let text = `[${stage}] ${event}`;
  if (detail) text += ` — ${detail}`;
  if (ok === false) text += ' FAIL';
  if (ok === true) text += ' OK';
  void appendDiagnosticLine(stageFile(stage), text, undefined, callId);
}

export function beginCallTrace(callId: string, info: unknown): void {
  traceCallId = callId;
  traces.set(callId, []);
  traceCallStep(callId, 'precall', 'call_trace_begin', jsonOrString(info), true);
}

export function endCallTrace(callId: string, detail?: string): void {
  traceCallStep(callId, 'cleanup', 'call_trace_end', detail);
  if (traceCallId === callId) traceCallId = null;
}

export function currentTraceCallId(): string | null {
  return traceCallId;
}

export function callTraceOf(callId: string): readonly CallTraceStep[] {
  return traces.get(callId) ?? [];
}

export function currentCallTrace(): readonly CallTraceStep[] {
  return traceCallId ? callTraceOf(traceCallId) : [];
}
