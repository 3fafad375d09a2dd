// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import type { User } from '../core/model';
import { navigate, route } from '../core/session';
import {
  callMinimized,
  callSession,
  isActiveCallChat,
  minimizeCall,
  PREVIEW_CALL_ID,
  resolveCallChatId,
  restoreCallOverlay,
  resolveCallUser,
  type ActiveCall,
} from './session';
import { resolveVideoSource, withRemoteVideoSource } from './videoTiles';

const peer: User = { id: 'u2', username: 'ann' };
const call = (id: string, state: ActiveCall['state']): ActiveCall => ({
  id,
  peer,
  kind: 'voice',
  state,
  muted: false,
  speaker: true,
  localInitiated: true,
});

afterEach(() => {
  callSession.set(null);
  callMinimized.set(false);
});

describe('the call session', () => {
  it('brings the overlay forward once per call; a later minimise stands', () => {
    callSession.set(call('c1', 'outgoing'));
    minimizeCall();
    callSession.set(call('c1', 'active'));
    expect(get(callMinimized)).toBe(true);
    callSession.set(null);
    callSession.set(call('c2', 'incoming'));
    expect(get(callMinimized)).toBe(true);
    callSession.set(call('c2', 'accepting'));
    expect(get(callMinimized)).toBe(false);
  });

  it('matches chats: never for an incoming call, a one-to-one call only in a direct or secret chat with the peer', () => {
    expect(isActiveCallChat(call('c1', 'incoming'), 'chat-1', 'u2', 'direct')).toBe(false);
    expect(isActiveCallChat(call('c1', 'active'), 'chat-1', 'u2', 'secret')).toBe(true);
    expect(isActiveCallChat(call('c1', 'active'), 'chat-1', 'u2', 'group')).toBe(false);
    const group = { ...call('g', 'active'), isGroup: true, peer: { id: 'chat:g1', username: 'team' }, title: 'Team' };
    expect(isActiveCallChat(group, 'other', undefined, 'group', 'team')).toBe(true);
    expect(isActiveCallChat(group, 'g1', undefined, 'group')).toBe(true);
  });

  it('finds the call chat from the group or the direct chat list, else nothing', () => {
    const direct = [{ chat: { id: 'd1', type: 'direct' }, peer }];
    expect(resolveCallChatId(call('c1', 'active'), direct)).toBe('d1');
    expect(resolveCallChatId(call('c1', 'active'), [{ chat: { id: 'x', type: 'group' }, peer }])).toBe('');
    expect(resolveCallChatId({ ...call('g', 'active'), peer: { id: 'chat:g1' } }, [])).toBe('g1');
  });

  it.each([
    ['a group call opens its chat', 'gc', { name: 'chat', chatId: 'g1' }],
    ['the preview call stays where the user is', PREVIEW_CALL_ID, { name: 'settings-developers' }],
  ])('restoring a minimised call: %s', (_name, id, expected) => {
    navigate({ name: 'settings-developers' });
    callSession.set({ ...call(id, 'active'), isGroup: true, groupChatId: 'g1', peer: { id: 'chat:g1' } });
    minimizeCall();
    restoreCallOverlay();
    expect(get(callMinimized)).toBe(false);
    expect(get(route)).toMatchObject(expected);
  });

  it('shows a caller that cannot be looked up as the unknown caller', async () => {
    const bridge = installFakeBridge(() => {
      throw new Error('offline');
    });
    expect(await resolveCallUser('u9')).toMatchObject({ id: 'u9', username: 'caller', first_name: 'Неизвестный', last_name: 'абонент' });
    bridge.uninstall();
  });

  it('takes what a remote member sends from the session before guessing', () => {
    const session = withRemoteVideoSource(call('c1', 'active'), 'u2', 'screen');
    expect(session.remoteVideoSource).toBe('screen');
    expect(resolveVideoSource(session, 'u2', 'me', null)).toBe('screen');
    expect(resolveVideoSource(withRemoteVideoSource(session, 'u2', null), 'u2', 'me', null)).toBeNull();
    expect(withRemoteVideoSource(session, 'u2', undefined)).toBe(session);
  });
});
