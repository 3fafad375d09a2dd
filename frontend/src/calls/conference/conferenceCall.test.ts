// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import {
  FakeConferenceRoom,
  FakeMediaStream,
  FakeMediaStreamTrack,
  type FakeAudioElement,
} from '../../../testing/fakeConferenceRoom';
import { clearDevLog, devLogText, logCall, toasts } from '../../core/platform';
import { setParticipantVolume, resetListenVolumes } from '../listenVolumes';
import { closedConferenceCalls } from '../memories';
import { callMedia, callSession, type ActiveCall } from '../session';
import {
  acceptLiveKitCall,
  cleanupConferenceCall,
  endConferenceCall,
  handleConferenceSignal,
  PEER_JOIN_MS,
  rejectConferenceCall,
  startLiveKitVoiceCall,
} from './conferenceCall';
import { conferenceErrorText } from './conferenceErrors';
import { useConferenceRoomFactory } from './livekitSdk';
import { baseVolume, clampUnit, PEER_GONE_MS, refreshMedia, setLiveKitMicMuted } from './roomMedia';

const PEER = { id: 'u2', username: 'bob', first_name: 'Bob', last_name: 'B' };
type Answer = unknown | ((args: Record<string, unknown>) => unknown);
let host: Record<string, Answer>;
let bridge: ReturnType<typeof installFakeBridge>;

const connectionError = (message: string) => Object.assign(new Error(message), { name: 'ConnectionError' });
const session = (): ActiveCall | null => get(callSession);
const signals = () =>
  bridge.commands().filter((c) => c.cmd === 'send_call_signal').map((c) => ({ type: c.args.signalType, callId: c.args.callId, payload: c.args.payload as Record<string, unknown> }));
const rooms = () => FakeConferenceRoom.created;
const offer = (callId: string, extra: Record<string, unknown> = {}) => handleConferenceSignal('call.offer', { call_id: callId, from_user_id: 'u2', livekit: true, ...extra });

/** A promise the test resolves when it chooses: a flow parked at one of its awaits. */
function gate<T>() {
  let open!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (open = resolve));
  return { promise, open };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeConferenceRoom.reset();
  useConferenceRoomFactory((options) => new FakeConferenceRoom(options).asRoom());
  vi.stubGlobal('MediaStream', FakeMediaStream);
  Object.defineProperty(window, 'isSecureContext', { configurable: true, get: () => true });
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: vi.fn(async () => new FakeMediaStream([new FakeMediaStreamTrack('audio')])), enumerateDevices: async () => [] },
  });
  host = {
    fetch_livekit_token: { url: 'ws://127.0.0.1:9/livekit//', token: 'jwt' },
    get_webrtc_config: { ice_servers: [{ urls: ['stun:127.0.0.1:3478'] }] },
    get_user_profile: PEER,
  };
  bridge = installFakeBridge((cmd, args) => {
    const answer = host[cmd];
    return typeof answer === 'function' ? answer(args) : (answer ?? null);
  });
  clearDevLog();
});

afterEach(() => {
  cleanupConferenceCall('test');
  closedConferenceCalls.clear();
  resetListenVolumes();
  useConferenceRoomFactory();
  bridge.uninstall();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function outgoingActive(): Promise<string> {
  await startLiveKitVoiceCall(PEER);
  const callId = session()!.id;
  await handleConferenceSignal('call.answer', { call_id: callId, from_user_id: 'u2' });
  return callId;
}

async function incomingActive(callId = 'k1'): Promise<string> {
  await offer(callId);
  await acceptLiveKitCall();
  return callId;
}

describe('one-to-one conference flows', () => {
  it.each([
    ['outgoing, answered', outgoingActive, ['offer']],
    ['incoming, accepted', () => incomingActive(), ['answer']],
  ])('%s: joins the room named for the call and becomes active', async (_name, flow, sent) => {
    const callId = await flow();
    expect(session()).toMatchObject({ id: callId, state: 'active', peer: { id: 'u2' } });
    expect(signals().map((s) => s.type)).toEqual(sent);
    expect(signals()[0].payload).toMatchObject({ livekit: true, call_kind: 'voice' });
    const token = bridge.commands().find((c) => c.cmd === 'fetch_livekit_token');
    expect(token?.args).toEqual({ callId, peerUserId: 'u2' });
    const [room] = rooms();
    expect(room.options).toMatchObject({
      adaptiveStream: { pixelDensity: 2, pauseVideoInBackground: false },
      dynacast: true,
      webAudioMix: false,
      publishDefaults: { dtx: false, red: false, simulcast: false },
    });
    expect(room.prepareConnection).toHaveBeenCalledWith('ws://127.0.0.1:9/livekit', 'jwt');
    expect(room.connect).toHaveBeenCalledWith('ws://127.0.0.1:9/livekit', 'jwt', {
      autoSubscribe: true,
      peerConnectionTimeout: 20_000,
      rtcConfig: { iceServers: [{ urls: ['stun:127.0.0.1:3478'] }], iceTransportPolicy: 'all' },
    });
    expect(room.localParticipant.publishTrack).toHaveBeenCalledWith(expect.any(FakeMediaStreamTrack), {
      source: 'microphone',
      dtx: false,
      red: false,
      stopMicTrackOnMute: false,
    });
  });

  it('retries the connect three times with 900 ms and 1800 ms pauses, then tells the caller why it failed', async () => {
    FakeConferenceRoom.nextConnect = async () => {
      throw connectionError('Internal error');
    };
    await offer('k1');
    const accepting = acceptLiveKitCall().catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(0);
    const room = rooms()[0];
    expect(room.connectAttempts).toBe(1);
    await vi.advanceTimersByTimeAsync(899);
    expect(room.connectAttempts).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(room.connectAttempts).toBe(2);
    await vi.advanceTimersByTimeAsync(1799);
    expect(room.connectAttempts).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    const error = await accepting;
    const socketText = 'Не удалось подключиться к серверу звонков (WebSocket). Проверьте интернет и обновите приложение.';
    expect(room.connectAttempts).toBe(3);
    expect((error as Error).message).toBe(socketText);
    expect(signals().at(-1)).toMatchObject({ type: 'end', payload: { failed: true, reason: socketText, livekit: true } });
    expect(room.disconnect).toHaveBeenCalled();
    expect(session()).toBeNull();
  });

  // Each await of the accept, parked while the call is ended under it.
  const parkPoints: [string, () => { release: () => void }][] = [
    ['the token', () => {
      const g = gate<unknown>();
      host.fetch_livekit_token = () => g.promise;
      return { release: () => g.open({ url: 'ws://x/livekit', token: 't' }) };
    }],
    ['the connection set-up', () => {
      const g = gate<void>();
      FakeConferenceRoom.nextConnect = () => g.promise;
      return { release: () => g.open() };
    }],
    ['the answer signal', () => {
      const g = gate<unknown>();
      host.send_call_signal = (args: Record<string, unknown>) => (args.signalType === 'answer' ? g.promise : null);
      return { release: () => g.open(null) };
    }],
  ];

  it.each(parkPoints)('a call ended while the accept waits for %s stops with no trace on the next call', async (_name, park) => {
    const parked = park();
    await offer('k1');
    const accepting = acceptLiveKitCall();
    await vi.advanceTimersByTimeAsync(0);
    await handleConferenceSignal('call.end', { call_id: 'k1', duration_ms: 5 });
    await offer('k2');
    parked.release();
    await expect(accepting).resolves.toBeUndefined();
    await vi.advanceTimersByTimeAsync(0);
    expect(session()).toMatchObject({ id: 'k2', state: 'incoming' });
    expect(signals().filter((s) => s.type === 'end')).toEqual([]);
    for (const room of rooms()) {
      expect(room.disconnect).toHaveBeenCalled();
      expect(room.localParticipant.publishTrack).not.toHaveBeenCalled();
    }
    expect(devLogText('CALL_ENGINE')).toMatch(/join room aborted|accept aborted/);
  });

  it('declines a second offer with busy while a call is active, and keeps the call', async () => {
    const callId = await incomingActive();
    await offer('k9', { call_kind: 'video' });
    expect(session()).toMatchObject({ id: callId, state: 'active' });
    expect(signals().at(-1)).toEqual({ type: 'reject', callId: 'k9', payload: { call_kind: 'video', livekit: true, busy: true, client_device_id: expect.anything() } });
  });

  it('drops a ringing call for a newer offer', async () => {
    await offer('k1');
    await offer('k2');
    expect(session()).toMatchObject({ id: 'k2', state: 'incoming' });
    expect(await handleConferenceSignal('call.answer', { call_id: 'k1' })).toBe(false);
  });

  it.each([
    ['outgoing', {}],
    ['outgoing', { duration_ms: 0 }],
    ['outgoing', { failed: true }],
    ['connecting', { duration_ms: 0 }],
    ['accepting', {}],
    ['active', {}],
  ] as const)('an "end" from the peer while %s with %j ends the call', async (state, payload) => {
    let callId = 'k1';
    let release = () => {};
    if (state === 'outgoing') {
      await startLiveKitVoiceCall(PEER);
      callId = session()!.id;
    } else if (state === 'connecting') {
      // The callee accepted and hung up while the caller's connect is still under way.
      const connect = gate<void>();
      FakeConferenceRoom.nextConnect = () => connect.promise;
      release = () => connect.open();
      await startLiveKitVoiceCall(PEER);
      callId = session()!.id;
      void handleConferenceSignal('call.answer', { call_id: callId, from_user_id: 'u2' });
      await vi.advanceTimersByTimeAsync(0);
      expect([session()?.state, rooms().length]).toEqual(['connecting', 1]);
    } else if (state === 'accepting') {
      host.send_call_signal = (args: Record<string, unknown>) => (args.signalType === 'answer' ? gate().promise : null);
      await offer(callId);
      void acceptLiveKitCall();
      await vi.advanceTimersByTimeAsync(0);
      expect(session()?.state).toBe('accepting');
    } else {
      await incomingActive();
    }
    expect(await handleConferenceSignal('call.end', { call_id: callId, ...payload })).toBe(true);
    expect(session()).toBeNull();
    release();
    // A signal for the ended call is stale from now on, and nothing is left running.
    expect(await handleConferenceSignal('call.answer', { call_id: callId, from_user_id: 'u2' })).toBe(true);
    expect(session()).toBeNull();
    await vi.advanceTimersByTimeAsync(10_000);
    for (const room of rooms()) expect(room.disconnect).toHaveBeenCalled();
  });

  it('a second answer of a joined call leaves the room as it is', async () => {
    const callId = await outgoingActive();
    rooms()[0].addPeer('u2');
    await handleConferenceSignal('call.answer', { call_id: callId, from_user_id: 'u2' });
    expect(rooms()).toHaveLength(1);
    expect(rooms()[0].disconnect).not.toHaveBeenCalled();
    expect(session()).toMatchObject({ id: callId, state: 'active' });
  });

  it('a caller whose peer never comes into the room ends the call once the peer\'s join retries are over, unless the peer comes', async () => {
    await outgoingActive();
    await vi.advanceTimersByTimeAsync(PEER_JOIN_MS - 1);
    rooms()[0].addPeer('u2');
    await vi.advanceTimersByTimeAsync(PEER_JOIN_MS);
    expect(session()).toMatchObject({ state: 'active' });
    await endConferenceCall();

    // The callee's join pauses 900 ms, then 1,800 ms between its attempts: a caller ending at the peer-left wait
    // would hang up on a callee still on its way.
    expect(PEER_JOIN_MS).toBe(PEER_GONE_MS + 900 + 1800);
    const callId = await outgoingActive();
    await vi.advanceTimersByTimeAsync(PEER_JOIN_MS - 1);
    expect(session()).toMatchObject({ state: 'active' });
    await vi.advanceTimersByTimeAsync(1);
    expect(session()).toBeNull();
    expect(signals().at(-1)).toMatchObject({ type: 'end', callId, payload: { livekit: true } });
    expect(devLogText('CALL_ENGINE')).toContain('peer left livekit room — ending call');
  });

  it('ends the call 2.5 s after the peer leaves the room, unless the peer comes back', async () => {
    await offer('k1');
    await acceptLiveKitCall();
    const room = rooms()[0];
    const { participant } = room.addPeer('u2');
    room.emit('participantDisconnected', participant);
    room.remoteParticipants.delete('u2');
    await vi.advanceTimersByTimeAsync(PEER_GONE_MS - 1);
    room.remoteParticipants.set('u2', participant);
    await vi.advanceTimersByTimeAsync(1);
    expect(session()).toMatchObject({ state: 'active' });

    room.emit('participantDisconnected', participant);
    room.remoteParticipants.delete('u2');
    await vi.advanceTimersByTimeAsync(PEER_GONE_MS);
    expect(session()).toBeNull();
    expect(signals().at(-1)).toMatchObject({ type: 'end', payload: { livekit: true, duration_ms: expect.any(Number) } });
  });

  it('uploads at most the last 400 lines that name the call when it is cleaned up', async () => {
    await offer('k1');
    for (let i = 0; i < 450; i += 1) logCall(`k1 line ${i}`);
    logCall('another call k7');
    await rejectConferenceCall();
    await vi.advanceTimersByTimeAsync(0);
    const upload = bridge.commands().find((c) => c.cmd === 'upload_call_client_log');
    const lines = upload?.args.lines as string[];
    expect(lines).toHaveLength(400);
    expect(lines.every((l) => l.includes('k1'))).toBe(true);
    expect(upload?.args).toMatchObject({ callId: 'k1', reason: 'reject', clientPlatform: 'desktop' });
  });

  it('refuses to start a second call and reports a failed microphone check by its step', async () => {
    await startLiveKitVoiceCall(PEER);
    await expect(startLiveKitVoiceCall(PEER)).rejects.toThrow('already_in_call');
    await endConferenceCall();
    Object.defineProperty(window, 'isSecureContext', { configurable: true, get: () => false });
    await expect(startLiveKitVoiceCall(PEER)).rejects.toThrow('mic_failed_secure_context');
    expect(session()).toBeNull();
  });

  it.each([
    [{ url: 'ws://x' }],
    [{ token: 't' }],
    [{ url: '  ', token: 't' }],
    [null],
  ])('a token reply %j fails the accept with a failed "end"', async (reply) => {
    host.fetch_livekit_token = reply;
    await offer('k1');
    await expect(acceptLiveKitCall()).rejects.toThrow('livekit_token_invalid');
    expect(signals().at(-1)).toMatchObject({ type: 'end', payload: { failed: true } });
    expect(rooms()).toEqual([]);
  });

  it('ignores signals without a call id, for group calls, or for calls it does not hold', async () => {
    expect(await handleConferenceSignal('call.offer', { from_user_id: 'u2' })).toBe(false);
    expect(await handleConferenceSignal('call.offer', { call_id: 'g', group_chat_id: 'c1', from_user_id: 'u2' })).toBe(false);
    expect(await handleConferenceSignal('call.answer', { call_id: 'zz' })).toBe(false);
    expect(session()).toBeNull();
  });
});

describe('room media', () => {
  it('plays the peer at the master volume, 35 % with the loudspeaker off, and never above full', async () => {
    expect(baseVolume(100, false)).toBeCloseTo(0.35);
    expect(baseVolume(Number.NaN, true)).toBe(1);
    expect(clampUnit(1.8)).toBe(1);
    await offer('k1');
    await acceptLiveKitCall();
    const room = rooms()[0];
    const { participant, mic } = room.addPeer('u2');
    room.emit('trackSubscribed', mic, participant.trackPublications.get(mic.sid), participant);
    expect(mic.setVolume).toHaveBeenLastCalledWith(1);
    setParticipantVolume('u2', 200);
    expect(mic.setVolume).toHaveBeenLastCalledWith(1);
    setParticipantVolume('u2', 50);
    expect(mic.setVolume).toHaveBeenLastCalledWith(0.5);
    const element = mic.attachedElements[0];
    expect(element.volume).toBe(0.5);
    expect(element.style.left).toBe('-9999px');
  });

  it('retries blocked playback once after 500 ms', async () => {
    await incomingActive();
    const room = rooms()[0];
    room.startAudio.mockRejectedValue(new Error('NotAllowedError'));
    const { participant, mic } = room.addPeer('u2');
    room.emit('trackSubscribed', mic, participant.trackPublications.get(mic.sid), participant);
    await vi.advanceTimersByTimeAsync(0);
    const before = room.startAudio.mock.calls.length;
    await vi.advanceTimersByTimeAsync(499);
    expect(room.startAudio.mock.calls.length).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(room.startAudio.mock.calls.length).toBe(before + 1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(room.startAudio.mock.calls.length).toBe(before + 1);
    room.startAudio.mockResolvedValue(undefined);
    room.emit('audioPlaybackChanged', false);
    await vi.advanceTimersByTimeAsync(0);
    expect((mic.attachedElements[0] as FakeAudioElement).play).toHaveBeenCalled();
  });

  it.each([
    [0, true],
    [4000, false],
  ])('outbound audio of %i bytes: mic warning %s', async (bytes, warns) => {
    FakeConferenceRoom.outboundBytes = bytes;
    await incomingActive();
    const room = rooms()[0];
    const { participant, mic } = room.addPeer('u2', 1234);
    room.emit('trackSubscribed', mic, participant.trackPublications.get(mic.sid), participant);
    await vi.advanceTimersByTimeAsync(3000);
    const log = devLogText('CALL_ENGINE');
    expect(log).toContain(`media stats inbound=1234 outbound=${bytes}`);
    expect(log.includes('mic warning')).toBe(warns);
  });

  it('a microphone that goes away is opened again; with none left the call shows it off with the reason until one returns', async () => {
    await incomingActive();
    const room = rooms()[0];
    const published = () =>
      (room.localParticipant.getTrackPublication('microphone')?.track as { mediaStreamTrack: FakeMediaStreamTrack }).mediaStreamTrack;
    const unplug = async (track: FakeMediaStreamTrack) => {
      track.stop();
      track.dispatchEvent(new Event('ended'));
      await vi.advanceTimersByTimeAsync(0);
    };
    const getUserMedia = vi.mocked(navigator.mediaDevices.getUserMedia);
    const first = published();
    await unplug(first);
    expect(published()).not.toBe(first);
    expect(published().readyState).toBe('live');
    expect(session()?.muted).toBe(false);

    getUserMedia.mockRejectedValue(new DOMException('Requested device not found', 'NotFoundError'));
    await unplug(published());
    expect(session()?.muted).toBe(true);
    expect(get(toasts).at(-1)?.message).toBe('Микрофон не найден. Проверьте подключение устройства.');
    expect(bridge.commands().filter((c) => c.cmd === 'update_call_state').at(-1)?.args).toMatchObject({ micMuted: true });
    await setLiveKitMicMuted(false);
    expect(session()?.muted).toBe(true);

    getUserMedia.mockResolvedValue(new FakeMediaStream([new FakeMediaStreamTrack('audio')]) as unknown as MediaStream);
    await setLiveKitMicMuted(false);
    expect(session()?.muted).toBe(false);
    expect(published().readyState).toBe('live');
    expect(room.localParticipant.getTrackPublication('microphone')?.isMuted).toBe(false);
  });

  it('a camera the conference client opens again on another device keeps the own tile on the new track', async () => {
    await incomingActive();
    const room = rooms()[0];
    const publication = (await room.localParticipant.setCameraEnabled(true)) as unknown as {
      track: { mediaStreamTrack: FakeMediaStreamTrack; on?: (event: string, listener: () => void) => void };
    };
    const listeners = new Map<string, () => void>();
    publication.track.on = (event, listener) => listeners.set(event, listener);
    room.emit('localTrackPublished', publication, room.localParticipant);
    refreshMedia();
    expect(get(callMedia).local?.getVideoTracks()).toEqual([publication.track.mediaStreamTrack]);
    publication.track.mediaStreamTrack.stop();
    publication.track.mediaStreamTrack = new FakeMediaStreamTrack('video');
    listeners.get('restarted')?.();
    expect(get(callMedia).local?.getVideoTracks()).toEqual([publication.track.mediaStreamTrack]);
    expect(session()?.videoSource).toBe('camera');
  });

  it('mutes the published microphone and reports it at once', async () => {
    await incomingActive();
    const room = rooms()[0];
    await setLiveKitMicMuted(true);
    expect(session()?.muted).toBe(true);
    expect(room.localParticipant.getTrackPublication('microphone')?.mute).toHaveBeenCalled();
    expect(bridge.commands().filter((c) => c.cmd === 'update_call_state').at(-1)?.args).toMatchObject({ callId: 'k1', micMuted: true, peerUserId: 'u2' });
  });

  it('shows the peer camera as "camera" and a screen share as "screen"', async () => {
    await incomingActive();
    const room = rooms()[0];
    const { participant } = room.addPeer('u2');
    const { fakeRemoteTrack, fakePublication } = await import('../../../testing/fakeConferenceRoom');
    const camera = fakeRemoteTrack('video', 'camera');
    participant.trackPublications.set(camera.sid, fakePublication(camera, 'video', 'camera'));
    room.emit('trackSubscribed', camera, participant.trackPublications.get(camera.sid), participant);
    expect(session()?.remoteVideoSource).toBe('camera');
    const screen = fakeRemoteTrack('video', 'screen_share');
    const screenPublication = fakePublication(screen, 'video', 'screen_share');
    participant.trackPublications.set(screen.sid, screenPublication);
    room.emit('trackSubscribed', screen, screenPublication, participant);
    expect(session()?.remoteVideoSource).toBe('screen');
    expect(screenPublication.setVideoQuality).toHaveBeenCalled();
  });
});

describe('conferenceErrorText', () => {
  it.each([
    [new Error('call_aborted'), 'Звонок уже завершён'],
    [connectionError('Internal error'), 'Не удалось подключиться к серверу звонков (WebSocket). Проверьте интернет и обновите приложение.'],
    [connectionError('could not establish signal connection'), 'could not establish signal connection'],
    [connectionError('Unauthenticated: token expired'), 'Сессия истекла. Выйдите и войдите снова, затем повторите звонок.'],
    [{ message: 'user NOT AUTHENTICATED' }, 'Сессия истекла. Выйдите и войдите снова, затем повторите звонок.'],
    [new Error('Internal error'), 'Internal error'],
    ['plain text', 'plain text'],
    [{ code: 5 }, '{"code":5}'],
    [undefined, 'undefined'],
  ])('%j reads %j', (error, text) => {
    expect(conferenceErrorText(error)).toBe(text);
  });
});
