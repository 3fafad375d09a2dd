// @vitest-environment jsdom
// The hosted conference flows on a stub external API: ringing, accepting, ending, muting before the
// conference loads, and the load refused for a domain off the build's list.
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { FakeMediaStream, FakeMediaStreamTrack } from '../../../testing/fakeConferenceRoom';
import { toasts } from '../../core/platform';
import { closedHostedCalls } from '../memories';
import { callSession, conferencePaths } from '../session';
import { acceptHostedCall, cleanupHostedCall, endHostedCall, handleHostedSignal, setHostedConferenceContainer, setHostedMuted, startHostedCall } from './hostedCall';
import { createHostedClient, loadExternalApi } from './hostedClient';

class StubApi {
  static made: StubApi[] = [];
  readonly commands: unknown[][] = [];
  readonly listeners = new Map<string, (data: unknown) => void>();
  audioMuted: boolean | null = false;
  disposed = false;
  constructor(
    readonly domain: string,
    readonly options: Record<string, unknown>,
  ) {
    StubApi.made.push(this);
  }
  executeCommand(...args: unknown[]) {
    this.commands.push(args);
  }
  addListener(event: string, listener: (data: unknown) => void) {
    this.listeners.set(event, listener);
  }
  removeListener(event: string) {
    this.listeners.delete(event);
  }
  dispose() {
    this.disposed = true;
  }
  isAudioMuted = async () => {
    if (this.audioMuted === null) throw new Error('not ready');
    return this.audioMuted;
  };
}

const PEER = { id: 'u2', username: 'bob', first_name: 'Bob', last_name: 'B' };
let bridge: ReturnType<typeof installFakeBridge>;
const signals = () =>
  bridge.commands().filter((c) => c.cmd === 'send_call_signal').map((c) => ({ type: c.args.signalType, payload: c.args.payload as Record<string, unknown> }));
const ring = (extra: Record<string, unknown> = {}) => handleHostedSignal('call.offer', { call_id: 'h1', from_user_id: 'u2', jitsi: true, ...extra });

beforeEach(() => {
  StubApi.made = [];
  vi.stubGlobal('JitsiMeetExternalAPI', StubApi);
  vi.stubGlobal('MediaStream', FakeMediaStream);
  Object.defineProperty(window, 'isSecureContext', { configurable: true, get: () => true });
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: vi.fn(async () => new FakeMediaStream([new FakeMediaStreamTrack('audio')])), enumerateDevices: async () => [] },
  });
  bridge = installFakeBridge((cmd) => {
    if (cmd === 'fetch_jitsi_token') return { domain: 'https://conference.test/', room: 'room-1', jwt: 'jwt-1' };
    if (cmd === 'get_user_profile') return PEER;
    return { ok: true };
  });
  setHostedConferenceContainer(document.createElement('div'));
});

afterEach(() => {
  cleanupHostedCall('test');
  closedHostedCalls.clear();
  setHostedConferenceContainer(null);
  bridge.uninstall();
  vi.unstubAllGlobals();
});

describe('hosted calls on the stub', () => {
  it('an offer rings; accepting joins the token\'s room muted as the session was, then answers', async () => {
    expect(await ring()).toBe(true);
    expect(get(callSession)).toMatchObject({ id: 'h1', state: 'incoming', peer: { id: 'u2' } });
    expect(conferencePaths.hostedConferenceActive).toBe(true);
    await setHostedMuted(true);
    expect(StubApi.made).toHaveLength(0);
    await acceptHostedCall();
    const [api] = StubApi.made;
    expect(api.domain).toBe('conference.test');
    expect(api.options).toMatchObject({ roomName: 'room-1', jwt: 'jwt-1', configOverwrite: { startWithAudioMuted: true, startWithVideoMuted: true, subject: 'TARNIVElkos' } });
    expect(bridge.commands().find((c) => c.cmd === 'fetch_jitsi_token')?.args).toMatchObject({ callId: 'h1', peerUserId: 'u2', moderator: true });
    expect(signals()).toEqual([{ type: 'answer', payload: expect.objectContaining({ jitsi: true, call_kind: 'voice' }) }]);
    expect(get(callSession)?.state).toBe('active');
  });

  it('the microphone toggles only when the conference state differs or is unknown', async () => {
    await ring();
    await acceptHostedCall();
    const [api] = StubApi.made;
    await setHostedMuted(true);
    api.audioMuted = true;
    await setHostedMuted(false);
    api.audioMuted = null;
    await setHostedMuted(true);
    expect(api.commands).toEqual([['toggleAudio'], ['toggleAudio'], ['toggleAudio']]);
    api.audioMuted = true;
    await createHostedClient().setMicrophoneEnabled(false); // a client without a conference sends nothing
    expect(api.commands).toHaveLength(3);
  });

  it('ending signals the duration, hangs up and disposes of the conference; a late signal of it is ignored', async () => {
    await ring();
    await acceptHostedCall();
    await endHostedCall();
    expect(signals().at(-1)).toMatchObject({ type: 'end', payload: { jitsi: true } });
    await new Promise((resolve) => queueMicrotask(() => resolve(null)));
    expect(StubApi.made[0].commands.at(-1)).toEqual(['hangup']);
    expect(StubApi.made[0].disposed).toBe(true);
    expect(get(callSession)).toBeNull();
    expect(await ring()).toBe(true);
    expect(get(callSession)).toBeNull();
  });

  it('a group offer marked jitsi replaces a running call instead of answering busy', async () => {
    await startHostedCall(PEER);
    await handleHostedSignal('call.offer', { call_id: 'h2', from_user_id: 'u3', jitsi: true, group_chat_id: 'g1' });
    expect(get(callSession)).toMatchObject({ id: 'h2', isGroup: true, groupChatId: 'g1', peer: { id: 'chat:g1', first_name: 'Группа' } });
    expect(signals().some((s) => s.payload.busy)).toBe(false);
  });

  it('a one-to-one offer during another call is declined as busy', async () => {
    await startHostedCall(PEER);
    await ring({ call_id: 'h3' });
    expect(signals().at(-1)).toMatchObject({ type: 'reject', payload: { busy: true, jitsi: true } });
  });
});

describe('the build\'s allowlist', () => {
  it('a domain off the list is never loaded, and the accept fails with the load error and tells the caller', async () => {
    vi.stubGlobal('JitsiMeetExternalAPI', undefined);
    await expect(loadExternalApi('https://conference.test/', [])).rejects.toThrow('jitsi_external_api_load_failed');
    expect(document.querySelector('script[src*="external_api"]')).toBeNull();
    await ring();
    await expect(acceptHostedCall()).rejects.toThrow('jitsi_external_api_load_failed');
    expect(get(toasts).at(-1)?.message).toBe('Не удалось подключиться к звонку');
    expect(signals().at(-1)).toMatchObject({ type: 'end', payload: { failed: true, jitsi: true } });
    expect(get(callSession)).toBeNull();
  });
});
