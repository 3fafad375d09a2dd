import { describe, expect, it } from 'vitest';
import type { TypingEntry } from '../core/messages';
import type { ChatSummary } from '../core/model';
import { callParticipants, chatTitle, isInGroupCall, previewLine, unreadBadgeText, type PreviewInputs, type Typer } from './rowView';

const typing = (kind: TypingEntry['kind']): TypingEntry => ({ kind, expires_at: Date.now() + 5000 });
const typer = (userId: string, kind: TypingEntry['kind']): Typer => ({ userId, entry: typing(kind) });
const group: ChatSummary = {
  chat: { id: 'g', type: 'group', title: 'Команда' },
  members: [{ user_id: 'u1', user: { id: 'u1', username: 'anna' } }],
  last_message: { id: 'm', chat_id: 'g', text: 'Привет всем' },
  active_group_call: { call_id: 'c', active: true, participant_ids: ['u1', 'u2', 'u3'] },
};
const quiet: PreviewInputs = { draft: '', peerTyping: null, othersTyping: [], participants: 0, inThisCall: false };

describe('preview line', () => {
  it.each<[string, Partial<PreviewInputs>, ChatSummary, { kind: string; text: string }]>([
    ['a draft hides typing and the call', { draft: '  много   слов\nздесь ', othersTyping: [typer('u1', 'typing')], participants: 3 }, group, { kind: 'draft', text: 'много слов здесь' }],
    ['one member typing, named from the members', { othersTyping: [typer('u1', 'voice')], participants: 3 }, group, { kind: 'typing', text: '@anna записывает голосовое...' }],
    ['one unknown member typing', { othersTyping: [typer('u9', 'sticker')] }, group, { kind: 'typing', text: 'Участник выбирает стикер...' }],
    ['a tie goes to the kind met first', { othersTyping: [typer('u1', 'typing'), typer('u2', 'voice')] }, group, { kind: 'typing', text: '2 печатают...' }],
    ['the most frequent kind wins', { othersTyping: [typer('u1', 'typing'), typer('u2', 'video'), typer('u3', 'video')] }, group, { kind: 'typing', text: '3 записывают видеосообщение...' }],
    ['a running voice chat', { participants: 3 }, group, { kind: 'call', text: 'Голосовой чат · 3 участника' }],
    ['the call the user is in shows the message', { participants: 3, inThisCall: true }, group, { kind: 'message', text: 'Привет всем' }],
    ['a secret message stays hidden', {}, { chat: { id: 's', type: 'secret' }, last_message: { id: 'm', chat_id: 's', text: 'тайна' } }, { kind: 'message', text: 'Зашифрованное сообщение' }],
    ['a deleted secret message says so', {}, { chat: { id: 's', type: 'secret' }, last_message: { id: 'm', chat_id: 's', text: 'x', deleted_at: '2026-01-01' } }, { kind: 'message', text: 'Сообщение удалено' }],
    ['an empty channel', {}, { chat: { id: 'c', type: 'channel' } }, { kind: 'message', text: 'Создан канал' }],
    ['an empty saved chat', {}, { chat: { id: 'v', type: 'saved' } }, { kind: 'message', text: 'Сохраняйте сюда сообщения и файлы' }],
  ])('%s', (_name, inputs, summary, expected) => {
    expect(previewLine(summary, { ...quiet, ...inputs })).toMatchObject(expected);
  });

  it('shows a payment or call record only from the sender entitled to write it, as the bubble does', () => {
    const receipt = '[[crypto_payment]]{"v":1,"coin":"usdt","network":"trc","tx_hash":"h","status":"completed","amount":"5","from_username":"anna"}';
    const call = '[[call]]{"v":1,"call_id":"c","caller_id":"u1","callee_id":"u2","kind":"voice","status":"missed","duration_ms":0}';
    const members = [{ user_id: 'u1', user: { id: 'u1', username: 'anna' } }, { user_id: 'u2', user: { id: 'u2', username: 'boris' } }];
    const row = (text: string, sender: string): ChatSummary => ({ ...group, members, last_message: { id: 'm', chat_id: 'g', text, sender_id: sender } });
    expect(previewLine(row(receipt, 'u1'), quiet).text).toBe('Перевод 5 USDT');
    expect(previewLine(row(receipt, 'u2'), quiet).text).toBe(receipt.slice(0, 80) + '...');
    expect(previewLine(row(call, 'u2'), quiet).text).toBe('Пропущенный вызов');
    expect(previewLine(row(call, 'u3'), quiet).text).not.toBe('Пропущенный вызов');
  });

  it('cuts a long draft after 48 characters', () => {
    expect(previewLine(group, { ...quiet, draft: 'я'.repeat(60) }).text).toBe(`${'я'.repeat(48)}...`);
  });

  it('names a peer typing by the verb alone', () => {
    const direct: ChatSummary = { chat: { id: 'd', type: 'direct' }, peer: { id: 'p' } };
    expect(previewLine(direct, { ...quiet, peerTyping: typing('video') }).text).toBe('записывает видеосообщение...');
  });
});

describe('row figures', () => {
  it('counts voice-chat people from live presence first, then from the summary', () => {
    expect(callParticipants(group, null)).toBe(3);
    expect(callParticipants(group, { callId: 'c', chatId: 'g', title: '', participantCount: 5, participantIds: [], updatedAt: 0 })).toBe(5);
    expect(callParticipants({ ...group, active_group_call: { active: false, call_id: 'c', participant_count: 2 } }, null)).toBe(0);
    expect(callParticipants({ ...group, active_group_call: { participant_count: 2 } }, null)).toBe(0);
    expect(callParticipants({ ...group, chat: { id: 'c', type: 'channel' } }, null)).toBe(0);
  });

  it.each([
    [150, false, '150'],
    [150, true, '9+'],
    [9, true, '9'],
  ])('an unread count of %i reads %s (compact %s)', (n, compact, text) => {
    expect(unreadBadgeText(n, compact)).toBe(text);
  });

  it('titles saved, personal and untitled chats', () => {
    expect(chatTitle({ chat: { id: 'v', type: 'saved', title: 'x' } })).toBe('Избранное');
    expect(chatTitle({ chat: { id: 'd', type: 'direct' }, peer: { id: 'p', first_name: 'Анна', username: 'a' } })).toBe('Анна');
    expect(chatTitle({ chat: { id: 'g', type: 'group', title: '  ' } })).toBe('Без названия');
  });

  it('knows the group call the user is in', () => {
    expect(isInGroupCall({ isGroup: true, groupChatId: 'g' }, group)).toBe(true);
    expect(isInGroupCall({ isGroup: true, peer: { id: 'chat:g' } }, group)).toBe(true);
    expect(isInGroupCall({ isGroup: false, groupChatId: 'g' }, group)).toBe(false);
    expect(isInGroupCall(null, group)).toBe(false);
  });
});
