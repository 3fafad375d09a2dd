// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { ChatMessage, ChatSummary, User } from '../core/model';
import type { GroupCallPresence } from '../core/calls';
import {
  canCall,
  DISMISSED_KEY,
  dismissStranger,
  readDismissedStrangers,
  strangerBannerVisible,
  stripCount,
  stripVisible,
  type StrangerInputs,
} from './headerRules';

const peer: User = { id: 'p', username: 'peer' };
const bot = (extra?: unknown): User => ({ id: 'b', username: 'helper', is_bot: true, profile_extra: extra });
const chat = (type: string, extra: Record<string, unknown> = {}) => ({ chat: { id: 'c', type, ...extra } }) as ChatSummary;
const presence = (count: number, ids: string[] = []): GroupCallPresence =>
  ({ callId: 'call', chatId: 'c', title: '', participantCount: count, participantIds: ids, updatedAt: 0 }) as GroupCallPresence;

describe('who may be called', () => {
  it.each<[string, ChatSummary, User | null, boolean, Record<string, unknown>, boolean]>([
    ['a person in a direct chat', chat('direct'), peer, false, {}, true],
    ['a secret chat without its peer', chat('secret'), null, false, {}, false],
    ['a bot by default', chat('direct'), bot(), false, {}, false],
    ['a bot whose profile allows calls', chat('direct'), bot({ calls_disabled: false }), false, {}, true],
    ['a group where the user may start calls', chat('group'), null, false, { start_calls: true }, true],
    ['a group with calls switched off', chat('group', { calls_enabled: false }), null, false, { start_calls: true }, false],
    ['a group the user is banned from', chat('group'), null, true, { start_calls: true }, false],
    ['a group without the right', chat('group'), null, false, {}, false],
    ['a channel', chat('channel'), null, false, { start_calls: true }, false],
  ])('%s', (_name, summary, p, isBanned, permissions, expected) => {
    expect(canCall({ summary, peer: p, isBanned, permissions })).toBe(expected);
  });
});

describe('the group voice chat strip', () => {
  it('shows at most ten and hides once the user is in that call', () => {
    expect(stripCount(presence(14))).toBe(10);
    expect(stripCount(presence(Number.NaN, ['a', 'b']))).toBe(2);
    const shown = { searchOpen: false, chatType: 'group', presence: presence(14), inGroupCallHere: false };
    expect(stripVisible(shown)).toBe(true);
    expect(stripVisible({ ...shown, inGroupCallHere: true })).toBe(false);
    expect(stripVisible({ ...shown, presence: presence(0) })).toBe(false);
    expect(stripVisible({ ...shown, chatType: 'channel' })).toBe(false);
  });
});

describe('the stranger banner', () => {
  afterEach(() => localStorage.clear());
  const msg = (id: string, sender: string, deleted = false): ChatMessage =>
    ({ id, chat_id: 'c', sender_id: sender, ...(deleted ? { deleted_at: 'x' } : {}) }) as ChatMessage;
  const base: StrangerInputs = {
    chatType: 'direct',
    peer,
    peerBlocked: false,
    supportChat: false,
    searchOpen: false,
    initialLoading: false,
    messages: [msg('1', 'p')],
    currentUserId: 'me',
    dismissed: [],
  };

  it.each<[string, Partial<StrangerInputs>, boolean]>([
    ['a stranger wrote first', {}, true],
    ['the user answered', { messages: [msg('1', 'p'), msg('2', 'me')] }, false],
    ['the answer was deleted', { messages: [msg('1', 'p'), msg('2', 'me', true)] }, true],
    ['the peer only deleted messages', { messages: [msg('1', 'p', true)] }, false],
    ['the peer is blocked', { peerBlocked: true }, false],
    ['the peer is a bot', { peer: bot() }, false],
    ['a secret chat', { chatType: 'secret' }, false],
    ['closed before on this device', { dismissed: ['p'] }, false],
    ['while loading', { initialLoading: true }, false],
  ])('%s', (_name, patch, expected) => {
    expect(strangerBannerVisible({ ...base, ...patch })).toBe(expected);
  });

  it('keeps the closed list on this device and reads anything else as empty', () => {
    expect(dismissStranger(dismissStranger([], 'p'), 'p')).toEqual(['p']);
    expect(readDismissedStrangers()).toEqual(['p']);
    for (const bad of ['{"a":1}', '[1,2]', 'not json']) {
      localStorage.setItem(DISMISSED_KEY, bad);
      expect(readDismissedStrangers()).toEqual([]);
    }
  });
});
