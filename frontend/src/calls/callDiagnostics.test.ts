// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { beginCallTrace } from '../core/platform';
import { errorToText, makeCallError } from './callErrors';
import { generateDiagnosticReport, hookMediaFailure, hookPcState, lastNotAllowedProbeByCallId } from './callDiagnostics';

let bridge: ReturnType<typeof installFakeBridge>;
let host: Record<string, unknown>;
beforeEach(() => {
  host = {};
  bridge = installFakeBridge((cmd) => {
    if (cmd in host) return host[cmd];
    throw new Error(`no ${cmd}`);
  });
});
afterEach(() => bridge.uninstall());

describe('the diagnostic report', () => {
  it('prints every placeholder for a call with an empty trace, and saves the text', async () => {
    vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
    beginCallTrace('c-empty', {});
    const report = await generateDiagnosticReport('unknown-call');
    vi.useRealTimers();
    expect(report.text).toMatchInlineSnapshot(`
      "=== KORVALLIN CALL DIAGNOSTIC REPORT ===
      generatedAt: 2026-03-01T10:00:00.000Z
      callId: unknown-call

      --- DEVICE ---
      (device diagnostics unavailable)

      --- WORKING ---
        (none detected)

      --- NOT WORKING ---
        (none detected)

      --- FAILURE POINT ---
      (no failure recorded)

      --- ROOT CAUSE HYPOTHESIS ---
      (insufficient data — reproduce a failed call first)

      --- ERROR STACK ---
      (none)

      --- CALL TIMELINE ---

      === END REPORT ==="
    `);
    expect(bridge.commands().find((c) => c.cmd === 'save_diagnostic_report')?.args).toEqual({ content: report.text });
  });

  it('names a failed ICE connection as the failure point and the cause', async () => {
    beginCallTrace('c-ice', { direction: 'outgoing' });
    hookPcState('c-ice', 'ice', 'checking');
    hookPcState('c-ice', 'ice', 'failed');
    const report = await generateDiagnosticReport('c-ice');
    expect(report.failurePoint).toBe('webrtc/ICE connection state=failed: failed');
    expect(report.rootCauseHypothesis).toBe('PRIMARY: ICE connection failed — network/NAT/STUN path.');
    expect(report.notWorking).toContain('webrtc/ICE connection state=failed: failed');
    expect(report.text).toContain('[webrtc] ICE connection state=failed | failed FAIL');
  });

  it('takes the probe of a refused microphone whose request never reached the web view', async () => {
    host = { check_record_audio_permission: true, get_webview_mic_diag: { request_count: 0, last_grant: 'none' } };
    beginCallTrace('c-mic', {});
    await hookMediaFailure('c-mic', new DOMException('denied', 'NotAllowedError'));
    expect(lastNotAllowedProbeByCallId.get('c-mic')?.domException.name).toBe('NotAllowedError');
    const report = await generateDiagnosticReport('c-mic');
    expect(report.rootCauseHypothesis).toMatch(/^WebView onPermissionRequest never fired \(lastGrant=none\)\./);
    expect(report.failurePoint).toMatch(/^media\/NotAllowedError_probe: WebView onPermissionRequest never fired/);
  });
});

describe('call errors', () => {
  it('replace their stack with the cause chain only for an error cause', () => {
    const cause = new Error('host said no');
    const chained = makeCallError('reportIncomingToTelecom', 'failed', cause);
    expect(chained).toMatchObject({ name: 'CallError', message: 'failed', source: 'reportIncomingToTelecom', cause });
    expect(chained.stack?.split('\n').slice(0, 4)).toEqual(['CallError: failed', '  at source: reportIncomingToTelecom', '', 'Caused by:']);
    const plain = makeCallError('x', 'm', { code: 1 });
    expect(plain.cause).toEqual({ code: 1 });
    expect(plain.stack).not.toContain('Caused by:');
  });

  it.each([
    [{}, '[object Object]'],
    [{ a: 1 }, '{"a":1}'],
    ['text', 'text'],
    [null, 'null'],
  ])('errorToText(%j) is %j', (value, text) => {
    expect(errorToText(value)).toBe(text);
  });
});
