// @vitest-environment jsdom
// The direct path on a fake peer connection: early candidates, duplicates, busy, late signals of a closed
// call, a description the connection refuses, and answering a ringing call.
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { FakeMediaStream, FakeMediaStreamTrack } from '../../../testing/fakeConferenceRoom';
import { FakePeerConnection } from '../../../testing/fakePeerConnection';
import { clearDevLog, devLogText, toasts } from '../../core/platform';
import { closedDirectCalls } from '../memories';
import { cleanupCall, peers } from '../peer/peerState';
import { callSession } from '../session';
import { acceptDirectCall, ANSWER_RESEND_MS, endDirectCall, handleDirectSignal, KEEP_ALIVE_MS, startDirectScreenShare, STATS_CHECK_MS } from './directCall';

const PEER = { id: 'u2', username: 'bob', first_name: 'Bob', last_name: 'B' };
const OFFER = { type: 'offer', sdp: 'v=0 caller offer' };
const CANDIDATE = { candidate: 'candidate:1 1 udp 1 127.0.0.1 9 typ host', sdpMid: '0', sdpMLineIndex: 0 };
let bridge: ReturnType<typeof installFakeBridge>;
const signals = () =>
  bridge.commands().filter((c) => c.cmd === 'send_call_signal').map((c) => ({ type: c.args.signalType, callId: c.args.callId, payload: c.args.payload as Record<string, unknown> }));
const direct = (type: string, extra: Record<string, unknown> = {}) => handleDirectSignal(type, { call_id: 'd1', from_user_id: 'u2', ...extra });

beforeEach(() => {
  FakePeerConnection.reset();
  vi.stubGlobal('RTCPeerConnection', FakePeerConnection);
  vi.stubGlobal('MediaStream', FakeMediaStream);
  Object.defineProperty(window, 'isSecureContext', { configurable: true, get: () => true });
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: vi.fn(async () => new FakeMediaStream([new FakeMediaStreamTrack('audio')])), enumerateDevices: async () => [] },
  });
  bridge = installFakeBridge((cmd) => {
    if (cmd === 'get_webrtc_config') return { ice_servers: [] };
    if (cmd === 'get_user_profile') return PEER;
    if (cmd === 'check_record_audio_permission') return true;
    if (cmd === 'prepare_webrtc_audio') return { ready: true };
    return { ok: true };
  });
  peers.cleaned = false;
  clearDevLog();
});

afterEach(() => {
  cleanupCall('test');
  peers.cleaned = false;
  closedDirectCalls.clear();
  bridge.uninstall();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('a ringing direct call', () => {
  it('candidates that came before the offer are added right after its description; a second copy rings once', async () => {
    await direct('call.ice', { candidate: CANDIDATE });
    await direct('call.offer', { sdp: OFFER, client_platform: 'web' });
    const [pc] = FakePeerConnection.created;
    expect(pc.remoteDescription).toEqual(OFFER);
    expect(pc.candidates).toEqual([CANDIDATE]);
    expect(get(callSession)).toMatchObject({ id: 'd1', state: 'incoming', peer: { id: 'u2' }, peerPlatform: 'web' });
    await direct('call.offer', { sdp: OFFER, client_platform: 'android' });
    expect(FakePeerConnection.created).toHaveLength(1);
    expect(get(callSession)?.peerPlatform).toBe('android');
    expect(devLogText()).toContain('duplicate initial offer ignored');
  });

  it('an offer during another call is declined as busy with the platform fields', async () => {
    callSession.set({ id: 'other', peer: PEER, kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true });
    await direct('call.offer', { sdp: OFFER, call_kind: 'video' });
    await Promise.resolve();
    expect(signals()).toEqual([
      { type: 'reject', callId: 'd1', payload: expect.objectContaining({ busy: true, call_kind: 'video', client_platform: 'desktop', supports_screen_share: true }) },
    ]);
    expect(get(callSession)?.id).toBe('other');
  });

  it('a late offer of a call closed minutes ago only stops the ring', async () => {
    closedDirectCalls.mark('d1');
    await direct('call.offer', { sdp: OFFER });
    expect(get(callSession)).toBeNull();
    expect(FakePeerConnection.created).toHaveLength(0);
    expect(devLogText()).toContain('stale direct call signal ignored after close');
  });

  it('a description the connection refuses ends the ring with a toast and fails the signal', async () => {
    const refuse = vi.spyOn(FakePeerConnection.prototype, 'setRemoteDescription').mockRejectedValueOnce(new Error('Failed to set remote offer sdp: The order of m-lines in subsequent offer doesn\'t match'));
    await expect(direct('call.offer', { sdp: OFFER })).rejects.toThrow('m-lines');
    refuse.mockRestore();
    expect(get(callSession)).toBeNull();
    expect(get(toasts).at(-1)?.message).toBe('Не удалось подготовить входящий звонок');
  });

  it('the caller ending it clears the ring and closes the prepared connection', async () => {
    await direct('call.offer', { sdp: OFFER });
    await direct('call.end');
    expect(get(callSession)).toBeNull();
    expect(FakePeerConnection.created[0].closed).toBe(true);
    expect(closedDirectCalls.has('d1')).toBe(true);
  });
});

describe('answering', () => {
  it('the answer goes out with the microphone attached, is resent until connected, and the end carries the duration', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'Date'] });
    await direct('call.offer', { sdp: OFFER });
    await acceptDirectCall();
    const [pc] = FakePeerConnection.created;
    expect(pc.senders.map((s) => s.track?.kind)).toEqual(['audio']);
    expect(get(callSession)?.state).toBe('active');
    expect(signals()).toEqual([{ type: 'answer', callId: 'd1', payload: expect.objectContaining({ sdp: { type: 'answer', sdp: 'v=0 answer' }, call_kind: 'voice' }) }]);
    await vi.advanceTimersByTimeAsync(ANSWER_RESEND_MS * 2 + 10);
    expect(signals().filter((s) => s.type === 'answer')).toHaveLength(3);
    pc.connectionState = 'connected';
    await vi.advanceTimersByTimeAsync(ANSWER_RESEND_MS * 3);
    expect(signals().filter((s) => s.type === 'answer')).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(4000);
    await endDirectCall();
    const end = signals().at(-1);
    expect(end?.type).toBe('end');
    expect(Number(end?.payload.duration_ms)).toBeGreaterThanOrEqual(13_000);
    expect(get(callSession)).toBeNull();
  });

  it('an answer without a microphone names the missing device and tells the caller it failed', async () => {
    vi.mocked(navigator.mediaDevices.getUserMedia).mockRejectedValue(new DOMException('Requested device not found', 'NotFoundError'));
    await direct('call.offer', { sdp: OFFER });
    await expect(acceptDirectCall()).rejects.toThrow('not found');
    expect(get(toasts).at(-1)?.message).toBe('Микрофон не найден. Проверьте подключение устройства.');
    expect(signals()).toEqual([{ type: 'end', callId: 'd1', payload: expect.objectContaining({ failed: true }) }]);
    expect(get(callSession)).toBeNull();
  });

  it('a screen share waits for the answer and for a peer that can show it', async () => {
    await direct('call.offer', { sdp: OFFER, supports_screen_share: false });
    await expect(startDirectScreenShare()).rejects.toThrow('screen_share_wait_for_connection');
    await acceptDirectCall();
    await expect(startDirectScreenShare()).rejects.toThrow('peer_screen_share_unsupported');
    expect(get(callSession)?.videoSource).toBeNull();
  });

  it('a connected link that carries no audio gets a fresh microphone and one ICE-restart offer', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'Date'] });
    await direct('call.offer', { sdp: OFFER });
    await acceptDirectCall();
    const [pc] = FakePeerConnection.created;
    pc.connectionState = 'connected';
    pc.iceConnectionState = 'connected';
    pc.stats = [{ type: 'inbound-rtp', kind: 'audio', bytesReceived: 0 }];
    const captures = vi.mocked(navigator.mediaDevices.getUserMedia).mock.calls.length;
    await vi.advanceTimersByTimeAsync(STATS_CHECK_MS * 4 + 10);
    expect(signals().filter((s) => s.type === 'offer')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(STATS_CHECK_MS * 3);
    const restarts = signals().filter((s) => s.type === 'offer');
    expect(restarts).toHaveLength(1);
    expect(restarts[0].payload).toMatchObject({ renegotiate: true });
    expect(vi.mocked(navigator.mediaDevices.getUserMedia).mock.calls.length).toBe(captures + 1);
  });

  it('on Android the remote audio also plays through one Web Audio route, closed with the call', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'Date'] });
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; Android 14; Pixel 8) Chrome/126.0 Mobile');
    const routes: { sources: unknown[]; closed: boolean }[] = [];
    vi.stubGlobal('AudioContext', class {
      readonly destination = {};
      readonly route = { sources: [] as unknown[], closed: false };
      constructor() {
        routes.push(this.route);
      }
      createMediaStreamSource(stream: unknown) {
        return { connect: () => this.route.sources.push(stream) };
      }
      async close() {
        this.route.closed = true;
      }
    });
    await direct('call.offer', { sdp: OFFER });
    await acceptDirectCall();
    const remote = new FakeMediaStream([new FakeMediaStreamTrack('audio')]) as unknown as MediaStream;
    peers.directRemote = remote;
    await vi.advanceTimersByTimeAsync(KEEP_ALIVE_MS * 3 + 10);
    expect(routes).toEqual([{ sources: [remote], closed: false }]);
    await endDirectCall();
    expect(routes[0].closed).toBe(true);
  });
});

