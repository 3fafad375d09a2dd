import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dismissToast, toasts } from '../core/platform';
import { peerClosedCall, reportRingingCall } from './pathSignals';

const telecom = vi.hoisted(() => ({ reportIncomingToTelecom: vi.fn(async (_call: unknown) => undefined) }));
vi.mock('./telecom', async (original) => ({ ...(await original<typeof import('./telecom')>()), ...telecom }));

const busyToasts = () => get(toasts).filter((t) => t.message === 'Абонент занят').length;

describe('call path signals', () => {
  afterEach(() => {
    for (const toast of get(toasts)) dismissToast(toast.id);
  });

  it.each([
    ['call.reject', { busy: true }, 1, true],
    ['call.reject', {}, 0, true],
    ['call.end', { busy: true }, 0, false],
  ] as const)('%s with %j: %i busy note, the id closed, cleaned up as refused=%s', (type, payload, notes, refused) => {
    const closed = { mark: vi.fn() };
    const cleanup = vi.fn();
    peerClosedCall(type, payload, closed, 'c1', cleanup);
    expect([busyToasts(), closed.mark.mock.calls, cleanup.mock.calls]).toEqual([notes, [['c1']], [[refused]]]);
  });

  it('reports a ringing call under the caller name unless told another, and only logs a refused report', async () => {
    const caller = { id: 'u1', first_name: 'Анна', last_name: 'Петрова', avatar_url: 'https://a/1.png' };
    const log = vi.fn();
    await reportRingingCall('c1', caller, log, { sdp: 'x' });
    await reportRingingCall('c2', caller, log, { name: 'Группа' });
    expect(telecom.reportIncomingToTelecom.mock.calls.map(([call]) => call)).toEqual([
      { call_id: 'c1', from_user_id: 'u1', caller_name: 'Анна Петрова', sdp: 'x', avatar_url: 'https://a/1.png' },
      { call_id: 'c2', from_user_id: 'u1', caller_name: 'Группа', sdp: '', avatar_url: 'https://a/1.png' },
    ]);
    telecom.reportIncomingToTelecom.mockRejectedValueOnce(new Error('no telecom'));
    await expect(reportRingingCall('c3', caller, log)).resolves.toBeUndefined();
    expect(log).toHaveBeenCalledWith('telecom incoming FAIL', expect.stringContaining('no telecom'));
  });
});
