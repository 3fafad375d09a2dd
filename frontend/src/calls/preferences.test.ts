// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { appSettings } from '../core/settings';
import {
  isParticipantListenMuted,
  loadListenPreferences,
  onListenChange,
  participantFactor,
  participantVolume,
  resetListenVolumes,
  screenShareVolume,
  setParticipantVolume,
  setScreenShareVolume,
  toggleParticipantListenMuted,
} from './listenVolumes';
import { defaultCallPreferences, mergeCallPreferences, pushToTalkKeyLabel, readCallPreferences } from './preferences';

describe('reading the stored call preferences', () => {
  it.each([
    ['no calls member', {}, {}],
    ['calls not an object', { calls: 'x' }, {}],
    ['volume rounded and clamped', { calls: { volume: 140.6 } }, { volume: 100 }],
    ['volume as text ignored', { calls: { volume: '50' } }, { volume: 100 }],
    ['fps as numeric text', { calls: { screen_share_fps: '45' } }, { screenShareFps: 45 }],
    ['fps not offered', { calls: { screen_share_fps: 25 } }, { screenShareFps: 30 }],
    ['quality 480', { calls: { screen_share_quality: '480' } }, { screenShareQuality: '1080' }],
    ['quality 720', { calls: { screen_share_quality: '720' } }, { screenShareQuality: '720' }],
    ['flags only when true', { calls: { screen_share_audio: 'true', ptt_enabled: true } }, { pttEnabled: true }],
    ['device ids of wrong type', { calls: { microphone_id: 3, camera_id: 'cam' } }, { cameraId: 'cam' }],
    [
      'listening maps',
      {
        calls: {
          participant_listen_prefs: { u1: { volume: '250', muted: true }, ' ': { volume: 5 }, u2: { volume: 'x' }, u3: 7 },
          screen_listen_prefs: { u1: { volume: 180 } },
        },
      },
      { participantListenPrefs: { u1: { volume: 200, muted: true } }, screenListenPrefs: { u1: { volume: 150, muted: false } } },
    ],
  ])('%s', (_name, extra, changed) => {
    expect(readCallPreferences(extra)).toEqual({ ...defaultCallPreferences, ...changed });
  });

  it('merges a patch into every key and keeps the other extras', () => {
    const extra = { chat_background: { kind: 'none' }, calls: { volume: 40, participant_listen_prefs: { u1: { volume: 20 } } } };
    const merged = mergeCallPreferences(extra, { microphoneId: 'mic' });
    expect(merged.chat_background).toEqual({ kind: 'none' });
    expect(readCallPreferences(merged)).toEqual({
      ...defaultCallPreferences,
      volume: 40,
      microphoneId: 'mic',
      participantListenPrefs: { u1: { volume: 20, muted: false } },
    });
    expect(Object.keys(merged.calls as object)).toHaveLength(11);
  });

  it.each([
    ['', 'Не назначена'],
    ['  Space ', 'Пробел'],
    ['ControlRight', 'Right Ctrl'],
    ['CapsLock', 'Caps Lock'],
    ['Tab', 'Tab'],
    ['KeyQ', 'Q'],
    ['Digit7', '7'],
    ['F5', 'F5'],
    ['Keyq', 'Keyq'],
  ])('push-to-talk key %j reads %j', (code, label) => {
    expect(pushToTalkKeyLabel(code)).toBe(label);
  });
});

describe('listening volumes', () => {
  let bridge: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = installFakeBridge((cmd, args) => (cmd === 'update_settings' ? { ...get(appSettings), ...args } : null));
  });
  afterEach(() => {
    resetListenVolumes();
    bridge.uninstall();
    vi.useRealTimers();
  });
  const saves = () => bridge.commands().filter((c) => c.cmd === 'update_settings');

  it('clamps volumes; setting 0 keeps a listen mute and any higher value clears it', () => {
    const keys: (string | undefined)[] = [];
    const stop = onListenChange((key) => keys.push(key));
    setParticipantVolume('u1', 250);
    setScreenShareVolume('u1', 400);
    expect([participantVolume('u1'), screenShareVolume('u1'), participantVolume('nobody')]).toEqual([200, 150, 100]);
    toggleParticipantListenMuted('u1');
    setParticipantVolume('u1', 0);
    expect(isParticipantListenMuted('u1')).toBe(true);
    expect(participantFactor('u1')).toBe(0);
    setParticipantVolume('u1', 50);
    expect([isParticipantListenMuted('u1'), participantFactor('u1')]).toEqual([false, 0.5]);
    stop();
    expect(keys).toEqual(['u1', 'screen:u1', 'u1', 'u1', 'u1']);
  });

  it('saves ten quick changes once, 450 ms after the last, with every user in the maps', async () => {
    for (let i = 0; i < 10; i += 1) {
      setParticipantVolume('u1', 100 + i);
      vi.advanceTimersByTime(100);
    }
    toggleParticipantListenMuted('u2');
    vi.advanceTimersByTime(449);
    expect(saves()).toHaveLength(0);
    vi.advanceTimersByTime(1);
    await vi.runAllTimersAsync();
    expect(saves()).toHaveLength(1);
    const calls = (saves()[0].args.extra as { calls: Record<string, unknown> }).calls;
    expect(calls.participant_listen_prefs).toEqual({ u1: { volume: 109, muted: false }, u2: { volume: 100, muted: true } });
  });

  it('loads the stored maps without saving, and a reset drops a pending save', async () => {
    loadListenPreferences({ calls: { participant_listen_prefs: { u3: { volume: 30, muted: true } } } });
    expect([participantVolume('u3'), isParticipantListenMuted('u3')]).toEqual([30, true]);
    setParticipantVolume('u3', 40);
    resetListenVolumes();
    await vi.runAllTimersAsync();
    expect(saves()).toHaveLength(0);
    expect(participantVolume('u3')).toBe(100);
  });
});
