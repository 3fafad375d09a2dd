import { describe, expect, it } from 'vitest';
import type { ChatSummary } from '../core/model';
import type { TypingEntry, TypingKind } from '../core/messages';
import { chatSubtitle, groupTypingText, type SubtitleInputs } from './chatHeading';

const typing = (kind: TypingKind): TypingEntry => ({ kind, expires_at: Date.now() + 5000 }) as TypingEntry;
const direct = { chat: { id: 'c', type: 'direct' }, peer: { id: 'p', username: 'peer', first_name: 'Пётр' } } as ChatSummary;
const group = { chat: { id: 'g', type: 'group', username: 'team' } } as ChatSummary;
const base: SubtitleInputs = {
  summary: direct,
  members: [],
  peerTyping: null,
  typers: [],
  peerOnline: false,
  peerLastSeen: '',
  peerLastSeenHidden: false,
  peerShadowBlocked: false,
  peerIsBot: false,
  tagFilterLabel: null,
};

describe('chat subtitle', () => {
  it.each<[string, Partial<SubtitleInputs>, string, boolean]>([
    ['saved chat', { summary: { chat: { id: 's', type: 'saved' } } }, 'Сохраняйте сюда сообщения и файлы', false],
    ['saved chat with a tag filter', { summary: { chat: { id: 's', type: 'saved' } }, tagFilterLabel: 'Работа' }, 'Фильтр: Работа', false],
    ['shadow-blocked peer hides typing and presence', { peerShadowBlocked: true, peerOnline: true, peerTyping: typing('typing') }, 'офлайн', false],
    ['peer recording voice', { peerTyping: typing('voice') }, 'записывает голосовое', true],
    ['typing comes before the bot line', { peerTyping: typing('typing'), peerIsBot: true }, 'печатает', true],
    ['bot', { peerIsBot: true, peerOnline: true }, 'бот', false],
    ['group without typers', { summary: group, members: [{ user_id: 'a' }, { user_id: 'b' }] }, '@team · 2 участника', false],
    ['channel', { summary: { chat: { id: 'ch', type: 'channel', members_count: 21 } } }, '21 подписчик', false],
  ])('%s', (_name, patch, text, isTyping) => {
    expect(chatSubtitle({ ...base, ...patch })).toEqual({ text, typing: isTyping });
  });
});

describe('group typing text', () => {
  const members = [{ user_id: 'a', user: { id: 'a', username: 'anna' } }, { user_id: 'b', user: { id: 'b', first_name: 'Борис' } }];
  const t = (userId: string, kind: TypingKind) => ({ userId, entry: typing(kind) });

  it('names a single typer by user name, display name or a fallback', () => {
    expect(groupTypingText([t('a', 'sticker')], members)).toBe('@anna выбирает стикер');
    expect(groupTypingText([t('b', 'typing')], members)).toBe('Борис печатает');
    expect(groupTypingText([t('x', 'video')], members)).toBe('Участник записывает видеосообщение');
  });

  it('counts several typers under the dominant kind, a tie going to the kind met first', () => {
    expect(groupTypingText([t('a', 'voice'), t('b', 'typing')], members)).toBe('2 записывают голосовое');
    expect(groupTypingText([t('a', 'typing'), t('b', 'voice'), t('c', 'voice')], members)).toBe('3 записывают голосовое');
    expect(groupTypingText([t('a', 'typing'), t('b', 'sticker')], members)).toBe('2 печатают');
  });
});
