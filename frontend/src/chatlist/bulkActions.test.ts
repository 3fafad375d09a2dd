import { describe, expect, it } from 'vitest';
import type { ChatSummary } from '../core/model';
import { contextMenuAt, deleteCommandOf, eachInOrder, reportTargetOf } from './bulkActions';

const chat = (id: string, type: string, extra: Partial<ChatSummary> = {}): ChatSummary => ({ chat: { id, type }, ...extra });

describe('chat list bulk actions', () => {
  it.each([
    ['group', false, 'leave_chat'],
    ['channel', false, 'leave_chat'],
    ['direct', false, 'hide_chat_for_me'],
    ['secret', false, 'hide_chat_for_me'],
    ['saved', false, 'hide_chat_for_me'],
    ['group', true, 'delete_chat'],
    ['direct', true, 'delete_chat'],
  ])('deletes a %s chat (for everyone: %s) with %s', (type, everyone, command) => {
    expect(deleteCommandOf(chat('c', type), everyone)).toBe(command);
  });

  it('names the report target only for one direct chat: its peer, else the other member with a user', () => {
    const peer = { id: 'u2', username: 'mark' };
    expect(reportTargetOf([chat('d', 'direct', { peer })], 'me')).toEqual(peer);
    const members = [{ user_id: 'me', user: { id: 'me' } }, { user_id: 'u3' }, { user_id: 'u4', user: { id: 'u4', username: 'nina' } }];
    expect(reportTargetOf([chat('d', 'direct', { members })], 'me')?.id).toBe('u4');
    expect(reportTargetOf([chat('d', 'direct', { peer }), chat('e', 'direct', { peer })], 'me')).toBeNull();
    expect(reportTargetOf([chat('g', 'group', { peer })], 'me')).toBeNull();
    expect(reportTargetOf([chat('d', 'direct', { members: 'bad' as never })], 'me')).toBeNull();
  });

  it.each([
    [[100, 100, 1280, 800], { x: 100, y: 100 }],
    [[1270, 790, 1280, 800], { x: 1044, y: 510 }],
    [[50, 50, 200, 200], { x: 0, y: 0 }],
  ])('keeps the 236 x 290 menu inside the window: %j', (args, at) => {
    expect(contextMenuAt(...(args as [number, number, number, number]))).toEqual(at);
  });

  it('runs one chat at a time and, on a failure, keeps the failing chat and the rest', async () => {
    const order: string[] = [];
    let running = 0;
    const outcome = await eachInOrder([chat('a', 'group'), chat('b', 'group'), chat('c', 'group')], async (s) => {
      running += 1;
      expect(running).toBe(1);
      await Promise.resolve();
      order.push(s.chat.id);
      running -= 1;
      if (s.chat.id === 'b') throw new Error('forbidden');
    });
    expect(order).toEqual(['a', 'b']);
    expect(outcome).toMatchObject({ ok: false, remaining: ['b', 'c'] });
  });
});
