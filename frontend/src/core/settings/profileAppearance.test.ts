// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  cacheProfileAppearanceFromUser,
  extractProfileAppearance,
  loadCachedProfileAppearance,
  mergeProfileAppearance,
  readCachedProfileAppearance,
} from './profileAppearance';
import { installFakeBridge } from '../../../testing/fakeBridge';

const user = {
  id: 'u1',
  avatar_url: '/a.png',
  profile_extra: {
    avatar_color: '#112233',
    profile_theme: { color: '#445566', city: 'Москва', birthday: { day: 1, month: 1 }, name_gradient: { from: '#111111', to: '#222222' } },
  },
};

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete (window as { __KORVALLIN_IPC__?: unknown }).__KORVALLIN_IPC__;
});

describe('profile appearance', () => {
  it('keeps only the look, not birthday or city', () => {
    expect(extractProfileAppearance(user)).toEqual({
      id: 'u1',
      avatar_url: '/a.png',
      profile_extra: { avatar_color: '#112233', profile_theme: { color: '#445566', name_gradient: { from: '#111111', to: '#222222' } } },
    });
    expect(extractProfileAppearance({ id: 'u2' })).toEqual({ id: 'u2', avatar_url: '' });
  });

  it('caches in the browser and reads back only matching ids', () => {
    cacheProfileAppearanceFromUser(user);
    expect(readCachedProfileAppearance('u1')?.avatar_url).toBe('/a.png');
    localStorage.setItem('brenvask.profile.appearance.v2', JSON.stringify({ u3: { id: 'other' } }));
    expect(readCachedProfileAppearance('u3')).toBeUndefined();
    localStorage.setItem('brenvask.profile.appearance.v2', '[broken');
    expect(readCachedProfileAppearance('u1')).toBeUndefined();
  });

  it('writes nothing inside the host and asks the host first', async () => {
    const bridge = installFakeBridge((cmd, args) => (cmd === 'get_cached_user_appearance' ? { id: 'other', args } : null));
    cacheProfileAppearanceFromUser(user);
    expect(localStorage.getItem('brenvask.profile.appearance.v2')).toBeNull();
    await expect(loadCachedProfileAppearance('u1')).resolves.toBeUndefined();
    expect(bridge.commands()).toEqual([{ cmd: 'get_cached_user_appearance', args: { userId: 'u1', user_id: 'u1' } }]);
  });

  it('fills a fresh record from the cached look, fresh values winning', () => {
    const cached = extractProfileAppearance(user);
    expect(mergeProfileAppearance({ id: 'u9' }, cached)).toEqual({ id: 'u9' });
    const merged = mergeProfileAppearance({ id: 'u1', avatar_url: '' }, cached);
    expect(merged).toEqual({
      id: 'u1',
      avatar_url: '/a.png',
      profile_extra: {
        avatar_color: '#112233',
        profile_theme: { color: '#445566', nameGradient: { from: '#111111', to: '#222222' } },
      },
    });
    const fresh = mergeProfileAppearance({ id: 'u1', profile_extra: { profile_theme: { color: '#000000' } } }, cached);
    expect((fresh.profile_extra as { profile_theme: { color: string } }).profile_theme.color).toBe('#000000');
  });
});
