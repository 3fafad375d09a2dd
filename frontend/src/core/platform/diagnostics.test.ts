import { describe, expect, it } from 'vitest';
import { diagnosticLine, diagnosticLogFile } from './diagnostics';

describe('diagnostic files', () => {
  it.each([
    ['NETWORK', 'vpn_info request', 'vpn.log'],
    ['CALL', 'getUserMedia ok', 'media.log'],
    ['SYSTEM', 'voice message sent', 'webrtc.log'],
    ['SYSTEM', 'record_audio granted', 'permissions.log'],
    ['SYSTEM', 'remote answer applied', 'signaling.log'],
    ['SYSTEM', 'circle_recorded', 'circles.log'],
    ['SYSTEM', 'tap action=open', 'actions.log'],
    ['ERROR', 'boom', 'calls.log'],
    ['NETWORK', 'send_call_signal request', 'signaling.log'],
    ['AUTH', 'signed in', 'calls.log'],
  ])('%s "%s" goes to %s', (category, text, file) => {
    expect(diagnosticLogFile(category, text)).toBe(file);
  });

  it('writes time, call id, text and error detail', () => {
    const error = new Error('nope');
    error.stack = 'at here';
    expect(diagnosticLine('[CALL] hang up', error, 'c1', new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)))).toBe(
      '2026-01-02T03:04:05.006Z callId=c1 [CALL] hang up error=Error: nope stack=at here',
    );
    expect(diagnosticLine('x', { a: 1 }, null, new Date(0))).toBe('1970-01-01T00:00:00.000Z x {"a":1}');
  });
});
