import { describe, expect, it } from 'vitest';
import type { ChatMember, ChatSummary, User } from '../core/model';
import type { BlockEntry } from '../core/chats';
import { banSuggestions, composerNotice, placeholderText, sendRules, type SendInputs } from './sendRules';

const ME = 'me';
const PEER: User = { id: 'peer', username: 'peer' };
const member = (id: string, role = 'member', extra: Partial<ChatMember> = {}): ChatMember => ({
  user_id: id,
  role,
  user: { id, username: id, first_name: id.toUpperCase() },
  ...extra,
});
const chat = (type: string, extra: Record<string, unknown> = {}): ChatSummary => ({ chat: { id: 'c', type, ...extra }, ...(type === 'direct' ? { peer: PEER } : {}) });
const inputs = (over: Partial<SendInputs>): SendInputs => ({
  summary: chat('group'),
  members: [member(ME)],
  roles: [],
  isBanned: false,
  currentUserId: ME,
  blocks: [],
  desktop: false,
  editing: false,
  draft: '',
  ...over,
});
const block = (type: BlockEntry['block_type']): BlockEntry => ({ blocked_id: PEER.id, block_type: type });

function view(over: Partial<SendInputs>) {
  const input = inputs(over);
  const rules = sendRules(input);
  return { rules, notice: composerNotice(rules, input.isBanned, false), placeholder: placeholderText(rules, input.editing) };
}

describe('send permissions and what replaces the composer', () => {
  it.each<[string, Partial<SendInputs>, string | null, string, boolean]>([
    ['a group member writes', {}, null, 'Сообщение', true],
    ['a channel subscriber', { summary: chat('channel'), members: [member(ME)] }, 'Вы не можете писать в этот канал', 'Вы не можете писать в этот канал', false],
    ['a channel owner', { summary: chat('channel'), members: [member(ME, 'owner')] }, null, 'Сообщение', true],
    ['a group role without sending', { roles: [{ id: 'r', permissions: { send_messages: false } }], members: [member(ME, 'member', { custom_role_id: 'r' })] }, 'Вы не можете писать в эту группу', 'Вы не можете писать в эту группу', false],
    ['media only', { roles: [{ id: 'r', permissions: { send_messages: true, send_text: false } }], members: [member(ME, 'member', { custom_role_id: 'r' })] }, null, 'Текстовые сообщения недоступны', false],
    ['banned in a group', { isBanned: true }, 'Вы были забанены в этой группе', 'Вы не можете писать в эту группу', false],
    ['banned in a channel', { isBanned: true, summary: chat('channel') }, 'Вы были забанены в этом канале', 'Вы не можете писать в этот канал', false],
    ['a direct chat', { summary: chat('direct'), members: [] }, null, 'Сообщение', true],
    ['a peer blocked (standard)', { summary: chat('direct'), members: [], blocks: [block('standard')] }, null, 'Пользователь заблокирован', false],
    ['a peer blocked (shadow)', { summary: chat('direct'), members: [], blocks: [block('shadow')] }, null, 'Сообщение', true],
  ])('%s', (_name, over, notice, placeholder, canText) => {
    const v = view(over);
    expect(v.notice).toBe(notice);
    expect(v.placeholder).toBe(placeholder);
    expect(v.rules.canText).toBe(canText);
  });

  it('checks the content kind of a text: links need their own permission', () => {
    const { rules } = view({ roles: [{ id: 'r', permissions: { send_messages: true, send_links: false } }], members: [member(ME, 'member', { custom_role_id: 'r' })] });
    expect(rules.allowsText('привет')).toBe(true);
    expect(rules.allowsText('смотри https://a.example')).toBe(false);
  });

  it('reads "Изменить сообщение..." while editing and keeps circles off the desktop', () => {
    expect(view({ editing: true }).placeholder).toBe('Изменить сообщение...');
    expect(view({ summary: chat('direct'), members: [], desktop: true }).rules.canCircle).toBe(false);
    expect(view({ summary: chat('direct'), members: [] }).rules.canToggleRecordMode).toBe(true);
  });
});

describe('ban suggestions', () => {
  const members = [member(ME, 'admin'), member('owner1', 'owner'), ...Array.from({ length: 10 }, (_, i) => member(`user${i}`))];
  const admin = sendRules(inputs({ members }));

  it('lists up to 8 members, never the user or an owner, filtered by user name prefix or display name', () => {
    const all = banSuggestions('/ban @', admin, members, ME);
    expect(all).toHaveLength(8);
    expect(all.map((u) => u.id)).not.toContain(ME);
    expect(all.map((u) => u.id)).not.toContain('owner1');
    expect(banSuggestions('/ban @user1', admin, members, ME).map((u) => u.id)).toEqual(['user1']);
    expect(banSuggestions('/BAN USER3', admin, members, ME).map((u) => u.id)).toEqual(['user3']);
  });

  it('shows nothing without the ban right, in a direct chat, or once a reason follows the name', () => {
    expect(banSuggestions('/ban @', sendRules(inputs({ members: [member(ME), ...members.slice(1)] })), members, ME)).toEqual([]);
    expect(banSuggestions('/ban @', sendRules(inputs({ members, summary: chat('direct') })), members, ME)).toEqual([]);
    expect(banSuggestions('/ban @user1 спам', admin, members, ME)).toEqual([]);
  });
});
