// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { get } from 'svelte/store';
import { devLogEntries } from '../core/platform';
import { FALLBACK_ICE_CONFIG, iceConfigHasTurn, invalidateWebrtcConfig, loadWebrtcConfig, normalizeIceServers } from './iceConfig';
import { chooseCallProvider } from './callProvider';

describe('ICE servers from the server', () => {
  it.each([
    ['not a list', { urls: 'stun:a' }, []],
    ['entries that are not objects', ['stun:a', null, 7], []],
    ['a text address trimmed', [{ urls: '  stun:a:1 ' }], [{ urls: 'stun:a:1' }]],
    ['blank and numeric addresses', [{ urls: '  ' }, { urls: [3, ' '] }, { urls: 5 }], []],
    [
      'a list keeps its texts, credentials only as texts',
      [{ urls: ['', 'turn:t:3478'], username: 'u', credential: 9 }],
      [{ urls: ['turn:t:3478'], username: 'u' }],
    ],
  ])('%s', (_name, raw, expected) => {
    expect(normalizeIceServers(raw)).toEqual(expected);
  });

  it('tells TURN addresses in any case', () => {
    const config = (urls: string | string[]) => ({ iceServers: [{ urls }], iceCandidatePoolSize: 4 });
    expect(iceConfigHasTurn(config(['stun:a', 'TURNS:b']))).toBe(true);
    expect(iceConfigHasTurn(config('stun:turn.example'))).toBe(false);
  });

  it('uses a public STUN server on port 19302 as the fallback', () => {
    expect(FALLBACK_ICE_CONFIG.iceCandidatePoolSize).toBe(4);
    expect(FALLBACK_ICE_CONFIG.iceServers[0].urls).toMatch(/^stun:.+:19302$/);
  });
});

describe('loadWebrtcConfig', () => {
  let bridge: ReturnType<typeof installFakeBridge>;
  let reply: () => unknown;
  beforeEach(() => {
    invalidateWebrtcConfig();
    bridge = installFakeBridge((cmd) => (cmd === 'get_webrtc_config' ? reply() : null));
  });
  afterEach(() => bridge.uninstall());
  const loads = () => bridge.commands().filter((c) => c.cmd === 'get_webrtc_config').length;

  it('loads once for concurrent callers and keeps the answer until invalidated', async () => {
    reply = () => ({ ice_servers: [{ urls: ['turn:t:1'], username: 'u', credential: 'c' }] });
    const [a, b] = await Promise.all([loadWebrtcConfig(), loadWebrtcConfig()]);
    expect(a).toBe(b);
    expect(a).toEqual({ iceServers: [{ urls: ['turn:t:1'], username: 'u', credential: 'c' }], iceCandidatePoolSize: 4 });
    await loadWebrtcConfig();
    expect(loads()).toBe(1);
    invalidateWebrtcConfig();
    await loadWebrtcConfig();
    expect(loads()).toBe(2);
  });

  it.each([
    ['an empty list', () => ({ ice_servers: [] }), 'ICE config warning: no TURN server'],
    ['a failed read', () => { throw new Error('offline'); }, 'ICE config fallback: offline'],
  ])('falls back to STUN only on %s', async (_name, answer, logged) => {
    reply = answer;
    expect(await loadWebrtcConfig()).toEqual(FALLBACK_ICE_CONFIG);
    expect(get(devLogEntries).some((e) => e.message.startsWith(logged))).toBe(true);
  });
});

describe('provider choice', () => {
  const qualifying = { enabled: true, domain: 'meet.example', call_provider: 'jitsi' };
  it.each([
    ['', qualifying, 'legacy'],
    ['legacy', qualifying, 'legacy'],
    [' JITSI ', qualifying, 'jitsi'],
    ['jitsi', { ...qualifying, enabled: 'true' }, 'legacy'],
    ['jitsi', { ...qualifying, domain: '' }, 'legacy'],
    ['jitsi', { ...qualifying, call_provider: 'legacy' }, 'legacy'],
    ['jitsi', null, 'legacy'],
  ])('build value %j with %j gives %s', async (build, reply, expected) => {
    expect(await chooseCallProvider(build, () => Promise.resolve(reply))).toBe(expected);
  });

  it('stays on the default when the hosted settings cannot be read, and reads nothing without the build value', async () => {
    const read = vi.fn(() => Promise.reject(new Error('down')));
    expect(await chooseCallProvider('jitsi', read)).toBe('legacy');
    expect(await chooseCallProvider('', read)).toBe('legacy');
    expect(read).toHaveBeenCalledTimes(1);
  });
});
