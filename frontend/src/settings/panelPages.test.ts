import { describe, expect, it } from 'vitest';
import { isNavEntryActive, NAV_ENTRIES, panelPageOfRoute } from './panelPages';

describe('desktop settings panel', () => {
  it.each([
    ['settings', 'settings-interface'],
    ['settings-delete-account', 'settings-interface'],
    ['settings-blocked', 'settings-blocked'],
    ['settings-chat-folders', 'settings-chat-folders'],
    ['chats', null],
    ['profile', null],
  ] as const)('route %s selects %s', (route, page) => expect(panelPageOfRoute(route)).toBe(page));

  it('"Приватность" stays lit on its sub-pages and the navigation never offers the wallet', () => {
    const lit = (page: Parameters<typeof isNavEntryActive>[1]) => NAV_ENTRIES.filter((e) => isNavEntryActive(e.id, page)).map((e) => e.label);
    for (const page of ['settings-privacy', 'settings-privacy-profile', 'settings-privacy-security', 'settings-blocked'] as const) {
      expect(lit(page)).toEqual(['Приватность']);
    }
    expect(lit('settings-storage')).toEqual(['Хранилище']);
    expect(NAV_ENTRIES.map((e) => e.id)).not.toContain('settings-wallet');
  });
});
