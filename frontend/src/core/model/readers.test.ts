import { describe, expect, it } from 'vitest';
import { readSnapshot } from '../session/snapshot';
import { readChatMessage, readChatSummary, readList, readUser } from './readers';

describe('readers of server records', () => {
  it.each([
    ['no id', { username: 'x' }],
    ['an empty id', { id: '' }],
    ['a number id', { id: 7 }],
    ['an array', [{ id: 'u' }]],
    ['text', 'u1'],
    ['null', null],
  ])('a user with %s is refused', (_n, value) => {
    expect(readUser(value)).toBeNull();
  });

  it('a message needs its id and its chat', () => {
    expect(readChatMessage({ id: 'm', chat_id: 'c', text: 'hi' })).toEqual({ id: 'm', chat_id: 'c', text: 'hi', reactions: [] });
    const liked = { id: 'm', chat_id: 'c', reactions: [{ emoji: '👍', count: 1, mine: true }] };
    expect(readChatMessage(liked)).toBe(liked);
    expect(readChatMessage({ id: 'm' })).toBeNull();
  });

  it('a chat summary keeps what is sound and drops a malformed peer, member list or last message', () => {
    expect(readChatSummary({ chat: 'c1' })).toBeNull();
    expect(readChatSummary({ chat: { id: 5 } })).toBeNull();
    const read = readChatSummary({
      chat: { id: 'c1', type: 'group' },
      peer: { name: 'no id' },
      members: [{ user_id: 'u' }, 'junk', null],
      last_message: { text: 'no ids' },
      unread_count: 2,
    });
    expect(read).toEqual({ chat: { id: 'c1', type: 'group' }, peer: undefined, members: [{ user_id: 'u' }], last_message: undefined, unread_count: 2 });
    const sound = { chat: { id: 'c2' }, members: [] };
    expect(readChatSummary(sound)).toBe(sound);
  });

  it('a list that is not an array reads as empty; bad elements are left out', () => {
    expect(readList({ 0: { id: 'u' } }, readUser)).toEqual([]);
    expect(readList([{ id: 'a' }, { id: 1 }, 'b'], readUser)).toEqual([{ id: 'a' }]);
  });

  it('a snapshot of the wrong shape reads member by member', () => {
    expect(readSnapshot('junk')).toEqual({});
    const s = readSnapshot({ profile: [], chats: { id: 'x' }, messages: [{ id: 'm', chat_id: 'c' }, { id: 'n' }], offline: 'yes' });
    expect(s.profile).toBeUndefined();
    expect(s.chats).toBeUndefined();
    expect(s.messages).toEqual([{ id: 'm', chat_id: 'c', reactions: [] }]);
    expect(s.offline).toBe(false);
  });
});
