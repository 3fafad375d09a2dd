// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { callRecordLabel, callPreviewText, displayName, initials, messagePreviewOf, messagePreviewText, presenceText } from './previews';
import { setCurrentUser } from '../session/routes';

const call = (extra: Record<string, unknown>) =>
  `[[call]]${JSON.stringify({ v: 1, call_id: 'c', caller_id: 'a', callee_id: 'b', kind: 'voice', status: 'ended', ...extra })}`;
const item = (kind: string, name: string) => ({ kind, url: `/uploads/${name}`, name, size: 1, mime: '' });
const attach = (...items: unknown[]) => `[[attach]]${JSON.stringify({ v: 1, items })}`;

describe('message previews in Russian', () => {
  it.each([
    ['deleted', 'что угодно', true, 'Сообщение удалено'],
    ['negative call duration', call({ duration_ms: -1 }), false, 'Звонок, 0 сек.'],
    ['long call', call({ duration_ms: 125_000 }), false, 'Звонок, 2:05'],
    ['missed call', call({ status: 'missed' }), false, 'Пропущенный вызов'],
    ['album of three', attach(item('image', 'a.png'), item('image', 'b.png'), item('image', 'c.png')), false, 'Альбом (3)'],
    ['image then video', attach(item('image', 'a.png'), item('video', 'b.mp4')), false, 'Фото'],
    ['voice note', attach({ ...item('audio', 'voice-1.ogg'), voice: true }), false, 'Голосовое'],
    ['song', attach(item('audio', 'Песня.mp3')), false, 'Песня.mp3'],
    ['broken attachment', '[[attach]]{broken', false, 'Файл'],
    ['payment', '[[crypto_payment]]{"v":1,"coin":"ton","network":"ton","tx_hash":"h","status":"completed","amount":"1.5"}', false, 'Перевод 1.5 TON'],
    ['sticker', '[[sticker]]{"v":1,"sticker":{"url":"/u/s.webp"}}', false, 'Стикер'],
    ['empty', '   ', false, 'Нет сообщений'],
    ['an override does not turn the line around', 'начало \u202Eконец\u202C', false, 'начало конец'],
    ['a bot text with its buttons', 'Нажмите кнопку:\u200B[[fm:{"inline_keyboard":[[{"text":"A","callback_data":"a"}]]}]]', false, 'Нажмите кнопку:'],
    ['poll is cut without an ellipsis', `📊 ${'в'.repeat(100)}`, false, `📊 ${'в'.repeat(77)}`],
    ['81 units get an ellipsis', 'д'.repeat(81), false, `${'д'.repeat(80)}...`],
  ])('%s', (_n, text, deleted, want) => {
    expect(messagePreviewText(text, deleted)).toBe(want);
  });

  it('labels calls by direction and outcome', () => {
    expect(callRecordLabel({ v: 1, call_id: 'c', caller_id: 'a', callee_id: 'b', kind: 'video', status: 'ended', duration_ms: 0 }, true)).toBe('Исходящий видеозвонок');
    expect(callPreviewText('привет')).toBeNull();
  });

  it('shows service records and keyboards only from the senders entitled to write them', () => {
    setCurrentUser({ id: 'me', username: 'me' });
    const chat = { chat: { id: 'd', type: 'direct' }, peer: { id: 'peer', username: 'peer' } };
    const receipt = '[[crypto_payment]]{"v":1,"coin":"ton","network":"ton","tx_hash":"h","status":"completed","amount":"9","from_username":"boss"}';
    expect(messagePreviewOf({ id: '1', chat_id: 'd', sender_id: 'peer', text: receipt }, chat)).toBe(receipt.slice(0, 80) + '...');
    const own = receipt.replace('boss', 'peer');
    expect(messagePreviewOf({ id: '2', chat_id: 'd', sender_id: 'peer', text: own }, chat)).toBe('Перевод 9 TON');
    const forged = call({ caller_id: 'x', callee_id: 'y' });
    expect(messagePreviewOf({ id: '3', chat_id: 'd', sender_id: 'peer', text: forged }, chat)).not.toMatch(/^Звонок/);
    const real = call({ caller_id: 'peer', callee_id: 'me' });
    expect(messagePreviewOf({ id: '4', chat_id: 'd', sender_id: 'peer', text: real }, chat)).toBe('Звонок, 0 сек.');
  });
});

describe('people and times', () => {
  const now = new Date(2026, 5, 15, 12, 0);
  it.each([
    [false, new Date(2026, 5, 14, 23, 59).toISOString(), false, 'был(а) вчера'],
    [false, new Date(1999, 1, 1).toISOString(), false, 'был(а) недавно'],
    [false, new Date(2026, 5, 15, 9, 5).toISOString(), true, 'был(а) недавно'],
    [false, new Date(2026, 2, 4).toISOString(), false, 'был(а) 04.03'],
    [false, new Date(2024, 2, 4).toISOString(), false, 'был(а) 04.03.24'],
    [true, undefined, false, 'в сети'],
  ])('presence %s %s %s', (online, seen, hidden, want) => {
    expect(presenceText(online, seen, hidden, now)).toBe(want);
  });

  it('names, initials and sizes', () => {
    expect(displayName({ first_name: ' Анна ', last_name: '' })).toBe('Анна');
    expect(initials({ username: 'zoe' })).toBe('Z');
    expect(initials(null)).toBe('?');
  });
});
