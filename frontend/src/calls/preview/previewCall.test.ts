// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeMediaStream } from '../../../testing/fakeConferenceRoom';
import { setCurrentUser } from '../../core/session';
import { callMedia, callMinimized, callSession, groupCallMedia } from '../session';
import { previewColor, previewSession, startDevFakeCall, stopDevFakeCall } from './previewCall';

const ME = { id: 'me-1', username: 'me', first_name: 'Me', last_name: '' };

beforeEach(() => {
  vi.stubGlobal('MediaStream', FakeMediaStream);
  setCurrentUser(ME);
});

afterEach(async () => {
  await stopDevFakeCall();
  setCurrentUser(null);
  vi.unstubAllGlobals();
});

describe('preview sessions', () => {
  it.each([
    ['solo-video', { remoteVideoSource: 'camera' }],
    ['voice', { remoteVideoSource: null }],
    ['group', { isGroup: true, groupChatId: 'dev-fake-group', title: 'Тест группы' }],
    ['group-video', { isGroup: true, remoteVideoSources: { 'preview-peer': 'camera', 'dev-fake-peer-2': 'camera', 'dev-fake-peer-3': null } }],
  ])('mode %s', (mode, expected) => {
    const s = previewSession(mode, ME, 100_000);
    expect(s).toMatchObject({ id: 'preview-call', state: 'active', startedAt: 55_000, speaker: false, localInitiated: true, ...expected });
    if (s.isGroup) {
      expect(s.peer).toMatchObject({ id: 'chat:dev-fake-group', username: 'design-team' });
      expect(s.participants?.map((u) => u.id)).toEqual(['me-1', 'preview-peer', 'dev-fake-peer-2', 'dev-fake-peer-3']);
    } else expect(s.peer).toMatchObject({ id: 'preview-peer', username: 'design-test', first_name: 'Design', last_name: 'Test' });
  });

  it('a group preview without a signed-in user lists only the demo people', () => {
    expect(previewSession('group', null).participants?.map((u) => u.id)).toEqual(['preview-peer', 'dev-fake-peer-2', 'dev-fake-peer-3']);
  });

  it('the colour is the palette entry of the id\'s unsigned 31-hash', () => {
    // "a" hashes to 97 → 97 % 5 = 2; "ab" to 97 × 31 + 98 = 3105 → 0; a long id wraps at 32 bits.
    expect([previewColor('a'), previewColor('ab')]).toEqual(['#db2777', '#2563eb']);
    const long = 'x'.repeat(40);
    let hash = 0;
    for (const ch of long) hash = (hash * 31 + ch.charCodeAt(0)) % 2 ** 32;
    expect(previewColor(long)).toBe(['#2563eb', '#7c3aed', '#db2777', '#059669', '#d97706'][hash % 5]);
  });
});

describe('starting and stopping', () => {
  it('a start replaces a real session\'s stores and every person without video still gets a stream', async () => {
    callSession.set({ id: 'real', peer: ME, kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true });
    callMinimized.set(true);
    await startDevFakeCall('group');
    expect(get(callSession)?.id).toBe('preview-call');
    expect(get(callMinimized)).toBe(false);
    expect(Object.keys(get(groupCallMedia)).sort()).toEqual(['dev-fake-peer-2', 'dev-fake-peer-3', 'preview-peer']);
    expect(get(callMedia)).toEqual({ local: null, remote: null });
  });

  it('stopping ends only the preview, never a real call', async () => {
    callSession.set({ id: 'real', peer: ME, kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true });
    await stopDevFakeCall();
    expect(get(callSession)?.id).toBe('real');
    await startDevFakeCall('solo-video');
    await stopDevFakeCall();
    expect(get(callSession)).toBeNull();
    callSession.set(null);
  });
});
