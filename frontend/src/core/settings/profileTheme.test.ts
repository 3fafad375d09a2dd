import { describe, expect, it } from 'vitest';
import {
  birthdayText,
  displayNameStyle,
  hashedProfileTheme,
  mergeProfileExtras,
  nameGradientStyle,
  parseNameGradient,
  profileButtonStyle,
  profileHeaderGradient,
  readProfileTheme,
  uploadPath,
  writeProfileTheme,
} from './profileTheme';

const themeOf = (profile_theme: unknown) => readProfileTheme({ profile_theme });

describe('reading a profile theme', () => {
  it('gives the defaults for nothing', () => {
    expect(readProfileTheme(undefined)).toEqual({
      color: '#d9468f', brightness: 100, lightness: 50, buttonColors: {}, buttonImageUrls: {}, buttonOpacity: {},
    });
    expect(readProfileTheme({ profile_theme: [] })).toEqual(readProfileTheme(null));
  });

  it.each([
    ['120', 120],
    [200, 130],
    ['abc', 100],
    [true, 70],
  ])('brightness %j reads as %d', (brightness, want) => {
    expect(themeOf({ brightness }).brightness).toBe(want);
  });

  it('reads button opacities, colours and the name colour leniently', () => {
    const t = themeOf({
      buttonOpacity: { chat: null, call: 300 },
      buttonColors: { chat: '#ABCDEF', call: 'red', sound: '#fff' },
      name_color: '#00FF00',
      nameColor: 'red',
      nameFont: 'comic',
      name_font: 'oswald',
    });
    expect(t.buttonOpacity).toEqual({ chat: 15, call: 100 });
    expect(t.buttonColors).toEqual({ chat: '#ABCDEF' });
    expect(t.nameColor).toBe('#00FF00');
    expect(t.nameFont).toBe('oswald');
    expect(themeOf({ name_color: '#00FF00', nameColor: '#0000ff' }).nameColor).toBe('#0000ff');
  });

  it.each([
    [{ day: 31, month: 2, year: 1850 }, { day: 31, month: 2, year: 1900 }],
    [{ day: 0, month: 5 }, undefined],
    [{ day: 5, month: 5, year: '' }, { day: 5, month: 5, year: null }],
  ])('birthday %j', (birthday, want) => {
    expect(themeOf({ birthday }).birthday).toEqual(want);
  });

  it('tidies the city', () => {
    expect(themeOf({ city: '  Нижний   Новгород ' }).city).toBe('Нижний Новгород');
    expect(themeOf({ city: 'a'.repeat(70) }).city).toHaveLength(64);
    expect(themeOf({ city: 5 }).city).toBeUndefined();
  });

  it.each([
    [{ fromColor: '#111111', end: '#222222', flow_mode: 'alternate' }, { from: '#111111', to: '#222222', animated: true, flowMode: 'pingpong' }],
    [{ from: '#111111', to: '#222222', flowSpeed: '20' }, { from: '#111111', to: '#222222', animated: true, flowSpeed: 8 }],
    [{ from: '#111111', to: '#222222', animated: false }, { from: '#111111', to: '#222222' }],
    [{ from: '#111111', to: 'blue' }, undefined],
  ])('gradient %j', (g, want) => {
    expect(parseNameGradient({ name_gradient: g })).toEqual(want);
  });
});

describe('merging and writing', () => {
  const grad = (g: unknown) => ({ profile_theme: { nameGradient: g } });

  it('keeps an earlier gradient when a later source has none, and merges field by field', () => {
    const first = grad({ from: '#111111', to: '#222222' });
    expect(mergeProfileExtras(first, { profile_theme: { color: '#333333' } }).profile_theme).toEqual({
      nameGradient: { from: '#111111', to: '#222222' },
      color: '#333333',
    });
    expect(mergeProfileExtras(first, null, grad({ to: '#999999' })).profile_theme).toEqual({
      nameGradient: { from: '#111111', to: '#999999' },
    });
  });

  it('writes a theme with a short upload path, keeps older keys of the base, drops a gradient the theme has not', () => {
    const base = { avatar_color: '#123456', profile_theme: { old_key: 1, name_gradient: { from: '#111111', to: '#222222' } } };
    const theme = { ...themeOf({ color: '#abcdef' }), backgroundImageUrl: 'https://cdn.any/uploads/bg.png?v=2', birthdayUpdatedAt: 'T' };
    const written = writeProfileTheme(base, theme);
    expect(written.avatar_color).toBe('#123456');
    expect(written.profile_theme).toMatchObject({
      old_key: 1,
      color: '#abcdef',
      backgroundImageUrl: '/uploads/bg.png?v=2',
      birthday_updated_at: 'T',
    });
    const plain = JSON.parse(JSON.stringify(written.profile_theme));
    for (const gone of ['buttonImageUrls', 'nameGradient', 'name_gradient']) expect(plain).not.toHaveProperty(gone);
  });

  it.each([
    ['https://x.test/uploads/a.png?x=1', '/uploads/a.png?x=1'],
    ['uploads/a.png', '/uploads/a.png'],
    [' https://x.test/other/a.png ', 'https://x.test/other/a.png'],
    ['', ''],
  ])('uploadPath %s', (input, want) => {
    expect(uploadPath(input)).toBe(want);
  });
});

describe('style texts', () => {
  it('draws animated gradients with their timing', () => {
    const style = nameGradientStyle({ from: '#111111', to: '#222222', animated: true, flowMode: 'vertical' });
    expect(style).toContain('--profile-name-flow-duration: 3.2s');
    expect(style).toContain('animation-name: profile-name-flow-vertical');
    expect(style.endsWith('animation-timing-function: linear')).toBe(true);
  });

  it('colours the name only outside chats', () => {
    const t = readProfileTheme(undefined);
    expect(displayNameStyle(t, 'chat').style).not.toContain('color:');
    expect(displayNameStyle(t).style).toContain('color: #ffffff; text-shadow: 0 2px 16px rgba(0, 0, 0, 0.35)');
    const g = themeOf({ nameGradient: { from: '#111111', to: '#222222', flow: true } });
    expect(displayNameStyle(g, 'chat').className).toBe(
      'profile-name-text profile-name-text-animated profile-name-text-flow-pingpong',
    );
  });

  it('mixes header and button colours', () => {
    expect(profileHeaderGradient('#d9468f', 50)).toBe('linear-gradient(180deg, #eca3c7 0%, #492544 100%)');
    const t = themeOf({ buttonColors: { call: '#112233' }, buttonOpacity: { call: 15 } });
    expect(profileButtonStyle(t, 'call')).toBe(
      'background: linear-gradient(rgba(0, 0, 0, 0.14), rgba(0, 0, 0, 0.14)), rgba(17, 34, 51, 0.273);',
    );
    expect(profileButtonStyle(t, 'chat')).toContain('rgba(255, 255, 255, 0.18);');
  });

  it('hashes a chat id to its colour', () => {
    expect(hashedProfileTheme('chat').color).toBe('#2f4dd0');
    expect(hashedProfileTheme('  ').color).toBe('#d9468f');
  });

  it.each([
    [{ day: 5, month: 5, year: null }, '5 мая'],
    [{ day: 5, month: 5, year: 1990 }, '5 мая 1990'],
    [{ day: 5, month: 13, year: null }, ''],
  ])('birthday text %j', (b, want) => {
    expect(birthdayText(b)).toBe(want);
  });
});
