// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { appSettings } from '../../core/settings';
import { resetListenVolumes, setParticipantVolume, toggleParticipantListenMuted } from '../listenVolumes';
import { applyOutputTo, applyPeerVolumes, remoteAudioElement } from './peerMedia';
import { peers, type MemberLink } from './peerState';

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
