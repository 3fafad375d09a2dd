// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import {
  applyCallStateEvent,
  callStateByUser,
  isScreenShareAudible,
  micMutedByUser,
  reportCallMediaState,
  screenShareAudioByUser,
} from './mediaState';
import { resetCallMediaState } from './mediaReset';
import { SPEAKING_HOLD_MS, levelOf, setConferenceSpeakers, speakingUserIds } from './speaking';
import { uiLine } from './uiLog';

let bridge: ReturnType<typeof installFakeBridge>;
let stateReply: () => unknown;
beforeEach(() => {
  vi.useFakeTimers();
  stateReply = () => null;
  bridge = installFakeBridge((cmd) => (cmd === 'update_call_state' ? stateReply() : null));
});
afterEach(() => {
  resetCallMediaState();
  bridge.uninstall();
  vi.useRealTimers();
});
const reports = () => bridge.commands().filter((c) => c.cmd === 'update_call_state').map((c) => c.args);

describe('reporting the local call state', () => {
  it('sends one report with the last values after the debounce; another call first flushes the pending one', async () => {
    reportCallMediaState('c1', { mic_muted: true }, ' u2 ');
    vi.advanceTimersByTime(100);
    reportCallMediaState('c1', { mic_muted: false, screen_sharing: true });
    await vi.advanceTimersByTimeAsync(179);
    expect(reports()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(reports()).toEqual([{ callId: 'c1', peerUserId: 'u2', micMuted: false, screenSharing: true }]);

    reportCallMediaState('c1', { mic_muted: true });
    reportCallMediaState('c2', { screen_share_audio: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(reports()[1]).toEqual({ callId: 'c1', micMuted: true });
    await vi.advanceTimersByTimeAsync(180);
    expect(reports()[2]).toEqual({ callId: 'c2', screenShareAudio: false });
  });

  it('stops reporting after a refusal until the media state is reset', async () => {
    stateReply = () => {
      throw { kind: 'api', status: 403, code: 'forbidden', message: 'not a member' };
    };
    reportCallMediaState('c1', { mic_muted: true });
    await vi.advanceTimersByTimeAsync(180);
    reportCallMediaState('c1', { mic_muted: false });
    await vi.advanceTimersByTimeAsync(180);
    expect(reports()).toHaveLength(1);
    resetCallMediaState();
    stateReply = () => null;
    reportCallMediaState('c1', { mic_muted: false });
    await vi.advanceTimersByTimeAsync(180);
    expect(reports()).toHaveLength(2);
  });

  it('sends nothing without a call or without a field', async () => {
    reportCallMediaState('', { mic_muted: true });
    reportCallMediaState('c1', {});
    await vi.advanceTimersByTimeAsync(500);
    expect(reports()).toEqual([]);
  });
});

describe('relayed call states', () => {
  it('reads participants leniently, keyed by lower-cased ids', () => {
    applyCallStateEvent({ call_id: 'c1', participants: { ' U1 ': { mic_muted: 'true', screen_sharing: true, screen_share_audio: 1 }, '': {}, u2: null } });
    expect(get(callStateByUser)).toEqual({
      u1: { mic_muted: true, screen_sharing: true, screen_share_audio: false },
      u2: { mic_muted: false, screen_sharing: false, screen_share_audio: false },
    });
    expect(get(micMutedByUser)).toEqual({ u1: true, u2: false });
    expect(get(screenShareAudioByUser)).toEqual({ u1: false });
  });

  it('drops the shared-screen sound entry of a user who stopped sharing', () => {
    applyCallStateEvent({ participants: { u1: { screen_sharing: true, screen_share_audio: true } } });
    expect(isScreenShareAudible('U1')).toBe(true);
    applyCallStateEvent({ participants: { u1: { screen_sharing: false } } });
    expect(get(screenShareAudioByUser)).toEqual({});
  });

  it.each([[undefined], [null], [{}], [{ participants: 'x' }], [{ participants: [] }]])('ignores %j', (event) => {
    applyCallStateEvent(event);
    expect(get(callStateByUser)).toEqual({});
  });
});

describe('speaking', () => {
  it('keeps a speaker who stopped for the hold, then drops them', () => {
    setConferenceSpeakers([' Ann ', 'ann', '', 'ben']);
    vi.advanceTimersByTime(90);
    expect(get(speakingUserIds)).toEqual(['ann', 'ben']);
    setConferenceSpeakers([]);
    vi.advanceTimersByTime(90);
    expect(get(speakingUserIds)).toEqual(['ann', 'ben']);
    vi.advanceTimersByTime(SPEAKING_HOLD_MS - 90);
    expect(get(speakingUserIds)).toEqual([]);
  });

  it('measures a tone above the threshold and silence below it', () => {
    const tone = Uint8Array.from({ length: 512 }, (_, i) => 128 + Math.round(20 * Math.sin(i / 4)));
    expect(levelOf(tone)).toBeGreaterThan(0.014);
    expect(levelOf(new Uint8Array(512).fill(128))).toBe(0);
  });
});

it('writes UI lines with their value forms', () => {
  expect(uiLine('mute-sync', { a: undefined, b: null, c: true, d: false, e: 'x', f: 2, g: ['y'] })).toMatchInlineSnapshot(
    `"UI mute-sync a=∅ b=null c=yes d=no e=x f=2 g=["y"]"`,
  );
});
