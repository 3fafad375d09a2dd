import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../core/model';
import { ATTACH_MARKER, VIDEO_NOTE_MARKER } from '../core/messages';
import {
  botCallsDisabled,
  buildProfileTabs,
  extraUsernames,
  fileDateText,
  formatUsername,
  hiddenAliasCount,
  ownProfileName,
  visibleAliases,
} from './profileFacts';

describe('aliases', () => {
  const aliases = extraUsernames({ extra_usernames: ['@a', 'A', 'b', ' ', 5, 'c', 'd', 'e', 'f'] });

  it('drops repeats, blanks and non-texts, keeps five in stored order', () => {
    expect(aliases).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(extraUsernames({ extra_usernames: 'a' })).toEqual([]);
    expect(extraUsernames(null)).toEqual([]);
  });

  it.each([
    [aliases, false, ['a', 'b', 'c'], 2],
    [aliases, true, aliases, 0],
    [['x', 'y', 'z'], false, ['x', 'y', 'z'], 0],
  ])('folds %j (expanded %s) to three and the rest counted', (list, expanded, shown, more) => {
    expect(visibleAliases(list, expanded)).toEqual(shown);
    expect(hiddenAliasCount(list, expanded)).toBe(more);
  });
});

it.each([
  ['  @@Vera ', '@Vera'],
  ['TARNIVELKOS/vera', '@vera'],
  ['@', ''],
  [undefined, ''],
])('formatUsername(%j) is %j', (input, out) => expect(formatUsername(input)).toBe(out));

it.each([
  [{ first_name: ' Вера ', last_name: '' }, 'Вера'],
  [{ username: 'vera' }, 'vera'],
  [{}, 'Профиль'],
])('the own profile names %j as %j', (user, name) => expect(ownProfileName(user)).toBe(name));

it.each([
  [{ is_bot: true }, true],
  [{ profile_extra: { is_bot: true, calls_disabled: 'no' } }, true],
  [{ is_bot: true, profile_extra: { calls_disabled: false } }, false],
  [{ profile_extra: { calls_disabled: true } }, false],
])('a bot takes calls only when its profile enables them: %j', (user, disabled) => {
  expect(botCallsDisabled(user)).toBe(disabled);
});

describe('profile tabs', () => {
  const msg = (id: string, text: string): ChatMessage => ({ id, chat_id: 'c1', text, created_at: '2026-12-05T10:00:00Z' });
  const attach = (items: unknown[], caption = '') => `${ATTACH_MARKER}${JSON.stringify({ v: 1, items, caption })}`;

  it('sorts attachments and uploaded pictures into media and files, and keeps each link once per message but never an upload', () => {
    const tabs = buildProfileTabs(
      [
        msg('1', attach([
          { kind: 'image', url: '/uploads/a.jpg', name: 'a.jpg', size: 10, mime: 'image/jpeg' },
          { kind: 'document', url: '/uploads/b.pdf', name: 'b.pdf', size: 2048, mime: 'application/pdf' },
        ], 'see https://example.org/x')),
        msg('2', `${VIDEO_NOTE_MARKER}${JSON.stringify({ type: 'video_note', url: '/uploads/n.webm', durationSec: 3, camera: 'front', mime: 'video/webm' })}`),
        msg('3', 'https://example.org/x and again https://example.org/x, file http://h.test/uploads/f.png'),
        msg('4', 'https://example.org/x.'),
      ],
      (p) => (p.startsWith('http') ? p : `http://h.test${p}`),
      'http://h.test',
    );
    expect(tabs.media.map((m) => [m.message.id, m.type, m.url])).toEqual([
      ['1', 'photo', 'http://h.test/uploads/a.jpg'],
      ['2', 'video', 'http://h.test/uploads/n.webm'],
      ['3', 'photo', 'http://h.test/uploads/f.png'],
    ]);
    expect(tabs.files.map((f) => [f.name, f.size])).toEqual([['b.pdf', 2048]]);
    expect(tabs.links.map((l) => [l.message.id, l.url])).toEqual([
      ['1', 'https://example.org/x'],
      ['3', 'https://example.org/x'],
      ['4', 'https://example.org/x'],
    ]);
  });

  it('dates a file row by day and short month, nothing for a bad date', () => {
    expect(fileDateText('2026-12-05T10:00:00Z')).toMatch(/^05 дек/);
    expect(fileDateText('nope')).toBe('');
  });
});
