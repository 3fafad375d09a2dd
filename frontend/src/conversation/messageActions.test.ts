import { describe, expect, it } from 'vitest';
import type { ChatMessage, ChatSummary } from '../core/model';
import {
  canDeleteForAll,
  canEditMessage,
  canForwardMessage,
  canPinMessage,
  copyText,
  downloadTarget,
  menuPosition,
  reactionValue,
  type ActionContext,
} from './messageActions';
import { nextPinIndex, pinLabel, shownPinIndex } from './pinnedBar';

const msg = (over: Partial<ChatMessage> = {}): ChatMessage => ({ id: 'm1', chat_id: 'c1', sender_id: 'me', text: 'hello', ...over });
const ctx = (over: Partial<ActionContext> = {}): ActionContext => ({
  signedIn: true,
  canSend: true,
  own: true,
  chatType: 'group',
  inactiveSecret: false,
  displayedText: 'hello',
  pinAllowed: true,
  deleteAllowed: false,
  hasSummary: true,
  ...over,
});
const attach = (kind: string, url: string, name: string, mime: string, caption = '') =>
  `[[attach]]${JSON.stringify({ v: 1, items: [{ kind, url, name, size: 1, mime }], ...(caption ? { caption } : {}) })}`;
const CALL = '[[call]]{"v":1,"call_id":"k","caller_id":"a","callee_id":"b","kind":"voice","status":"ended","duration_ms":1000}';

describe('message predicates', () => {
  it.each([
    ['own text', msg(), ctx(), true],
    ['someone else’s', msg(), ctx({ own: false }), false],
    ['not yet sent', msg({ id: 'local:1' }), ctx(), false],
    ['deleted', msg({ deleted_at: '2026-01-01' }), ctx(), false],
    ['a call record', msg({ text: CALL }), ctx({ displayedText: CALL }), false],
    ['a photo', msg({ text: attach('image', '/u/a.jpg', 'a.jpg', 'image/jpeg', 'cap') }), ctx(), false],
    ['an inactive secret chat', msg(), ctx({ inactiveSecret: true }), false],
    ['blank shown text', msg({ text: '  ' }), ctx({ displayedText: '  ' }), false],
    ['without the right to write', msg(), ctx({ canSend: false }), false],
  ])('edit: %s', (_name, m, c, expected) => expect(canEditMessage(m, c)).toBe(expected));

  it('forward is refused in secret chats, for records and blank texts; copy and pin follow their own rules', () => {
    expect(canForwardMessage(msg(), ctx())).toBe(true);
    expect(canForwardMessage(msg(), ctx({ chatType: 'secret' }))).toBe(false);
    expect(canForwardMessage(msg({ text: CALL }), ctx())).toBe(false);
    expect(canForwardMessage(msg({ text: ' ' }), ctx())).toBe(false);
    expect(copyText(msg({ text: '  hi  ' }))).toBe('hi');
    expect(copyText(msg({ text: attach('image', '/u/a.jpg', 'a.jpg', 'image/jpeg') }))).toBe('/u/a.jpg');
    expect(canPinMessage(msg({ comment_root_id: 'r' }), ctx())).toBe(false);
    expect(canPinMessage(msg(), ctx({ pinAllowed: false }))).toBe(false);
  });

  it('delete for everyone: direct chats, own messages or the right to delete', () => {
    expect(canDeleteForAll(msg(), ctx({ own: false }))).toBe(false);
    expect(canDeleteForAll(msg(), ctx({ own: false, chatType: 'direct' }))).toBe(true);
    expect(canDeleteForAll(msg(), ctx({ own: false, deleteAllowed: true }))).toBe(true);
    expect(canDeleteForAll(msg(), ctx({ hasSummary: false }))).toBe(false);
  });
});

describe('saving a message’s file', () => {
  it('targets media only, and documents by their item', () => {
    expect(downloadTarget(msg())).toBeNull();
    expect(downloadTarget(msg({ text: attach('image', '/u/p.jpg', 'p.jpg', 'image/jpeg') }))).toEqual({ url: '/u/p.jpg', kind: 'photo', name: 'p.jpg' });
    expect(downloadTarget(msg({ text: attach('document', '/u/r.pdf', 'report.pdf', 'application/pdf') }))).toMatchObject({ url: '/u/r.pdf', kind: 'file', name: 'report.pdf' });
  });
});

describe('menu placement', () => {
  const rows = { canSend: true, canEdit: true, canCopy: true, canForward: false, canPin: false, canDeleteForAll: false };
  it('stays 12 px inside the window and clear of the header', () => {
    const view = { width: 800, height: 600 };
    expect(menuPosition(790, 590, rows, view)).toEqual({ x: 800 - 232 - 12, y: 600 - (46 + 4 * 44 + 52) - 18 });
    expect(menuPosition(0, 0, rows, view)).toEqual({ x: 12, y: 64 });
    expect(menuPosition(400, 300, rows, null)).toEqual({ x: 12, y: 120 });
    expect(menuPosition(100, 200, rows, { width: 200, height: 900 }).x).toBe(12);
  });
});

describe('reactions and pins', () => {
  it('a tap on the user’s own reaction removes it', () => {
    const m = msg({ reactions: [{ emoji: '❤️', count: 2, mine: true }, { emoji: '👍', count: 1, mine: false }] });
    expect(reactionValue(m, '❤️', false)).toBe('');
    expect(reactionValue(m, '👍', false)).toBe('👍');
    expect(reactionValue(m, '👍', true)).toBe('');
  });

  it('the bar clamps its index and walks the pins round', () => {
    expect(shownPinIndex(5, 3)).toBe(2);
    expect(shownPinIndex(0, 0)).toBe(0);
    expect([0, 1, 2].map((i) => nextPinIndex(i, 3))).toEqual([1, 2, 0]);
    expect(nextPinIndex(0, 1)).toBe(0);
    expect(pinLabel({ message_id: 'x' }, null)).toBe('Сообщение');
    expect(pinLabel({ message_id: 'x', message: msg({ text: 'pinned text' }) }, null)).toBe('pinned text');
  });

  it('the bar shows a pinned call record only from one of its parties, as the bubble does', () => {
    const summary: ChatSummary = { chat: { id: 'c1', type: 'group' }, members: [{ user_id: 'a' }, { user_id: 'b' }, { user_id: 'x' }] };
    const pinOf = (sender: string) => ({ message_id: 'm1', message: msg({ text: CALL, sender_id: sender }) });
    expect(pinLabel(pinOf('a'), summary)).toBe('Звонок, 1 сек.');
    expect(pinLabel(pinOf('x'), summary)).toMatch(/^\[\[call\]\]/);
  });
});
