// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { devLogEntries } from '../core/platform';
import {
  endTelecomCall,
  reportIncomingToTelecom,
  setTelecomCallActive,
  setTelecomMuted,
  setTelecomSpeaker,
  setupTelecom,
  startOutgoingTelecom,
  stopIncomingCallAlert,
} from './telecom';

const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126 Mobile Safari/537.36';
const telecomLines = () => get(devLogEntries).filter((e) => e.category === 'TELECOM');

const everyWrapper = () =>
  Promise.all([
    setupTelecom(),
    reportIncomingToTelecom({ call_id: 'c1', from_user_id: 'u1' }),
    startOutgoingTelecom('c1', { id: 'u1' }),
    stopIncomingCallAlert('c1'),
    endTelecomCall('c1'),
    setTelecomCallActive('c1'),
    setTelecomSpeaker('c1', true),
    setTelecomMuted('c1', false),
  ]);

describe('telecom wrappers off Android', () => {
  it.each([
    ['the desktop host', true, navigator.userAgent],
    ['a browser on an Android phone', false, ANDROID_UA],
  ])('on %s they call and log nothing', async (_name, withHost, ua) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
    const bridge = withHost ? installFakeBridge(() => true) : null;
    const before = telecomLines().length;
    expect(await everyWrapper()).toEqual([false, undefined, undefined, undefined, undefined, undefined, undefined, undefined]);
    expect(bridge?.commands() ?? []).toEqual([]);
    expect(telecomLines().length).toBe(before);
    bridge?.uninstall();
  });
});

describe('telecom wrappers in the Android app', () => {
  let bridge: ReturnType<typeof installFakeBridge>;
  let answer: unknown;
  beforeEach(() => {
    answer = true;
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ANDROID_UA);
    bridge = installFakeBridge(() => answer);
  });
  afterEach(() => bridge.uninstall());

  it('reports an incoming call with the defaults', async () => {
    await reportIncomingToTelecom({ call_id: 'c1', from_user_id: 'u1' });
    expect(bridge.commands()).toEqual([
      { cmd: 'report_incoming_call', args: { callId: 'c1', fromUserId: 'u1', callerName: 'tarnivelkos', sdp: '', avatarUrl: '' } },
    ]);
  });

  it('turns a false answer into a call error named after the wrapper', async () => {
    answer = false;
    await expect(reportIncomingToTelecom({ call_id: 'c1', from_user_id: 'u1' })).rejects.toMatchObject({
      name: 'CallError',
      source: 'reportIncomingToTelecom',
      message: expect.stringContaining('report_incoming_call returned false'),
    });
    await expect(startOutgoingTelecom('c1', { id: 'u1', username: 'ann' })).rejects.toMatchObject({ source: 'startOutgoingTelecom' });
    expect(await setupTelecom()).toBe(false);
  });

  it('shows the peer by name, else by user name', async () => {
    await startOutgoingTelecom('c1', { id: 'u1', first_name: '', last_name: '', username: 'ann' });
    await startOutgoingTelecom('c2', { id: 'u2', first_name: 'Анна', last_name: ' Ли ' });
    expect(bridge.commands().map((c) => c.args.displayName)).toEqual(['ann', 'Анна  Ли']);
  });

  it('never lets the alert stop fail', async () => {
    bridge.uninstall();
    bridge = installFakeBridge(() => {
      throw new Error('gone');
    });
    await expect(stopIncomingCallAlert('c1')).resolves.toBeUndefined();
    await expect(setTelecomMuted('c1', true)).rejects.toMatchObject({ source: 'setTelecomMuted' });
  });
});
