import { describe, expect, it, vi } from 'vitest';
import type { ChatSummary, User } from '../core/model';
import { openMention, openPublicName, publicNameOfLink, type PublicLinkDeps } from './publicLinks';

function deps(overrides: Partial<PublicLinkDeps> = {}) {
  const log: string[] = [];
  const d: PublicLinkDeps = {
    getPublicChat: async () => {
      throw new Error('not found');
    },
    findChat: () => undefined,
    searchPeople: async () => [],
    openDirectChatWith: async (u) => `direct-${u.id}`,
    openChat: (id) => void log.push(`open ${id}`),
    showPreview: (s) => void log.push(`preview ${s.chat.id}`),
    openProfile: (id) => void log.push(`profile ${id}`),
    toast: (t) => void log.push(`toast ${t}`),
    showError: vi.fn(),
    ...overrides,
  };
  return { d, log };
}
const users = (...names: string[]): User[] => names.map((n) => ({ id: n, username: n }));
const channel = { chat: { id: 'ch', type: 'channel', username: 'news' } } as ChatSummary;

describe('a public name in a message', () => {
  it('previews a joinable chat instead of joining it, and opens one the user is already in', async () => {
    const a = deps({ getPublicChat: async () => channel });
    await openPublicName('@@news ', a.d);
    expect(a.log).toEqual(['preview ch']);
    const b = deps({ getPublicChat: async () => channel, findChat: () => channel });
    await openPublicName('news', b.d);
    expect(b.log).toEqual(['open ch']);
  });

  it('opens only the user named exactly, letter case aside', async () => {
    const exact = deps({ searchPeople: async () => users('ivanov_fan', 'Ivanov') });
    await openPublicName('ivanov', exact.d);
    expect(exact.log).toEqual(['open direct-Ivanov']);
    const partial = deps({ searchPeople: async () => users('ivanov_fan') });
    await openPublicName('ivanov', partial.d);
    expect(partial.log).toEqual(['toast Пользователь не найден']);
  });

  it('falls back to people when the name is a private chat or a person', async () => {
    const a = deps({ getPublicChat: async () => ({ chat: { id: 'd', type: 'direct' } }), searchPeople: async () => users('bob') });
    await openPublicName('bob', a.d);
    expect(a.log).toEqual(['open direct-bob']);
  });
});

describe('a mention', () => {
  it('opens the named profile or says there is no such user', async () => {
    const a = deps({ searchPeople: async () => users('alice') });
    await openMention('@Alice', a.d);
    await openMention('alic', a.d);
    expect(a.log).toEqual(['profile alice', 'toast Пользователя @alic не существует']);
  });
});

it('reads a public name only from links to the service itself', () => {
  expect(publicNameOfLink('https://site.example/@news', 'site.example')).toBe('news');
  expect(publicNameOfLink('https://evil.example/@news', 'site.example')).toBe('');
  expect(publicNameOfLink('https://site.example/@news/extra', 'site.example')).toBe('');
  expect(publicNameOfLink('not a url', 'site.example')).toBe('');
});
