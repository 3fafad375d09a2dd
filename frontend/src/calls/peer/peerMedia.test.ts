// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { FakeMediaStream, FakeMediaStreamTrack } from '../../../testing/fakeConferenceRoom';
import { toasts } from '../../core/platform';
import { appSettings } from '../../core/settings';
import { resetListenVolumes, setParticipantVolume, toggleParticipantListenMuted } from '../listenVolumes';
import { callSession, type ActiveCall } from '../session';
import { applyOutputTo, applyPeerVolumes, remoteAudioElement, setMeshMicMuted } from './peerMedia';
import { peers, refreshCallMedia, type MemberLink } from './peerState';

let bridge: ReturnType<typeof installFakeBridge>;
const useCallSettings = (calls: Record<string, unknown>) => appSettings.update((s) => ({ ...s, extra: { ...(s.extra ?? {}), calls } }));
const member = (userId: string): HTMLAudioElement => {
  const audio = remoteAudioElement(userId);
  peers.members.set(userId, { audio } as MemberLink);
  return audio;
};

beforeEach(() => {
  bridge = installFakeBridge(() => ({ ok: true }));
});

afterEach(() => {
  peers.members.clear();
  resetListenVolumes();
  document.body.replaceChildren();
  bridge.uninstall();
});

describe('remote playback', () => {
  it('plays at the master volume times each person\'s level, never above full, muted at zero', () => {
    useCallSettings({ volume: 80 });
    const [loud, quiet, silent] = [member('u1'), member('u2'), member('u3')];
    setParticipantVolume('u1', 200);
    setParticipantVolume('u2', 50);
    toggleParticipantListenMuted('u3');
    applyPeerVolumes();
    expect([loud.volume, quiet.volume, silent.volume]).toEqual([1, 0.4, 0]);
    expect([loud.muted, silent.muted]).toEqual([false, true]);
  });

  it('an output that cannot be set falls back to the default one', async () => {
    useCallSettings({ output_id: 'gone-headset' });
    const element = document.createElement('audio') as HTMLAudioElement & { setSinkId: (id: string) => Promise<void> };
    const asked: string[] = [];
    element.setSinkId = vi.fn(async (id: string) => {
      asked.push(id);
      if (id !== 'default') throw new Error('NotFoundError');
    });
    await applyOutputTo(element);
    expect(asked).toEqual(['gone-headset', 'default']);
  });
});

describe('a microphone that goes away during a direct call', () => {
  afterEach(() => {
    callSession.set(null);
    peers.local = null;
    peers.direct = null;
    vi.unstubAllGlobals();
  });

  it('is replaced on the connection; with none left the call shows it off with the reason until one returns', async () => {
    const getUserMedia = vi.fn(async () => new FakeMediaStream([new FakeMediaStreamTrack('audio')]));
    vi.stubGlobal('navigator', { ...navigator, mediaDevices: { getUserMedia, enumerateDevices: async () => [] } });
    Object.defineProperty(window, 'isSecureContext', { configurable: true, get: () => true });
    const sender = { track: new FakeMediaStreamTrack('audio') as unknown, replaceTrack: vi.fn(async (t: unknown) => void (sender.track = t)) };
    peers.direct = { getSenders: () => [sender] } as unknown as RTCPeerConnection;
    peers.local = new FakeMediaStream([sender.track as FakeMediaStreamTrack]) as unknown as MediaStream;
    callSession.set({ id: 'c1', peer: { id: 'u2', username: 'bob' }, kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true } as ActiveCall);
    refreshCallMedia();
    const sent = () => sender.track as FakeMediaStreamTrack;
    const unplug = (track: FakeMediaStreamTrack) => {
      track.stop();
      track.dispatchEvent(new Event('ended'));
    };
    const muted = () => get(callSession)?.muted;

    const first = sent();
    unplug(first);
    await vi.waitFor(() => expect(sent()).not.toBe(first));
    expect(sent().readyState).toBe('live');
    expect(muted()).toBe(false);

    getUserMedia.mockRejectedValue(new DOMException('Requested device not found', 'NotFoundError'));
    unplug(sent());
    await vi.waitFor(() => expect(muted()).toBe(true));
    expect(get(toasts).at(-1)?.message).toBe('Микрофон не найден. Проверьте подключение устройства.');
    // The failed reopen tells the user again; once it has, the attempt is over.
    const told = get(toasts);
    setMeshMicMuted(false);
    await vi.waitFor(() => expect(get(toasts)).not.toBe(told));
    expect(muted()).toBe(true);

    getUserMedia.mockResolvedValue(new FakeMediaStream([new FakeMediaStreamTrack('audio')]));
    setMeshMicMuted(false);
    await vi.waitFor(() => expect(muted()).toBe(false));
    expect(sent().readyState).toBe('live');
    expect(sent().enabled).toBe(true);
  });
});
