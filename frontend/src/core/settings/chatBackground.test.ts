// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import {
  chatBackgroundParallaxOffset,
  chatBackgroundPresets,
  chatBackgroundStyle,
  contrastTextColor,
  defaultChatBackgroundPreset,
  findChatBackgroundPreset,
  imageBackgroundStyle,
  messageTextScalePercent,
  parseChatBackground,
  presetBackgroundStyle,
  readChatBackground,
  resolveChatBackgroundPreset,
  setPerChatBackground,
  usesPresetBackground,
  type ChatBackground,
} from './chatBackground';
import { absoluteMediaUrl, setApiBase } from '../platform/mediaUrl';

const bg = (over: Partial<ChatBackground>): ChatBackground => ({
  type: 'preset', color: '', image_url: '', dim: 0, preset_id: 'tg-mesh-green', ...over,
});

afterEach(() => {
  delete (window as { __KORVALLIN_API__?: unknown }).__KORVALLIN_API__;
});

describe('presets', () => {
  it('has fifteen swatches in order, green by default, dark only first', () => {
    expect(chatBackgroundPresets.map((p) => p.id)).toEqual([
      'tg-full-dark', 'tg-mesh-green', 'tg-space', 'tg-mesh-sunset', 'tg-mesh-mint', 'tg-cats', 'tg-sport',
      'tg-food', 'tg-mesh-sky', 'tg-slate', 'tg-ocean', 'tg-violet', 'tg-rose', 'tg-gold', 'tg-night',
    ]);
    expect(defaultChatBackgroundPreset.id).toBe('tg-mesh-green');
    expect(chatBackgroundPresets.filter((p) => p.uiTheme === 'dark').map((p) => p.id)).toEqual(['tg-full-dark']);
  });

  it('writes layers with the shortest round-trip alphas', () => {
    expect(findChatBackgroundPreset('tg-slate')?.gradient).toBe(
      'radial-gradient(ellipse 125% 85% at 50% -8%, rgba(255,255,255,0.14) 0%, rgba(255,255,255,0.049) 34%, transparent 72%), ' +
        'radial-gradient(ellipse 48% 40% at 62% 18%, rgba(255,255,255,0.28) 0%, rgba(255,255,255,0.06160000000000001) 30%, transparent 66%), ' +
        'radial-gradient(ellipse 82% 62% at 20% 80%, #a8b8c8 0%, transparent 56%), ' +
        'radial-gradient(ellipse 82% 62% at 80% 20%, #788898 0%, transparent 56%), ' +
        'linear-gradient(180deg, #a8b8c8 0%, #788898 100%)',
    );
    expect(findChatBackgroundPreset('tg-mesh-green')?.gradient).toContain('rgba(255,255,255,0.098) 34%');
    expect(findChatBackgroundPreset('tg-mesh-sky')?.gradient.startsWith('radial-gradient(ellipse 125% 85% at 50% -8%, rgba(255,255,255,0.3) 0%, rgba(255,255,255,0.105) 34%')).toBe(true);
  });

  it.each([
    ['purple', 'tg-violet'],
    ['green-gradient', 'tg-mesh-green'],
    ['no-such', 'tg-mesh-green'],
    ['', 'tg-mesh-green'],
  ])('resolves %s to %s', (id, want) => {
    expect(resolveChatBackgroundPreset(bg({ preset_id: id })).id).toBe(want);
  });
});

describe('reading backgrounds', () => {
  it.each([
    [80, 65],
    [12.6, 13],
    ['30', 0],
    [-4, 0],
  ])('dim %j reads as %d', (dim, want) => {
    expect(parseChatBackground({ dim })?.dim).toBe(want);
  });

  it('is lenient about types and the old key', () => {
    expect(parseChatBackground('x')).toBeNull();
    expect(parseChatBackground({ type: 'default', presetId: 'tg-gold', color: 5 })).toEqual(bg({ preset_id: 'tg-gold' }));
    expect(readChatBackground(null)).toEqual(bg({}));
  });

  it('adds and removes per-chat image backgrounds', () => {
    const one = setPerChatBackground({ keep: 1 }, 'c1', bg({ type: 'image', image_url: ' /u/x.png ', dim: 10 }));
    expect(one).toEqual({ keep: 1, chat_backgrounds: { c1: { type: 'image', image_url: '/u/x.png', dim: 10 } } });
    expect(setPerChatBackground(one, 'c1', null)).toEqual({ keep: 1 });
    expect(setPerChatBackground(one, 'c1', bg({ type: 'image', image_url: '   ' }))).toEqual({ keep: 1 });
  });

  it('tells preset backgrounds apart', () => {
    expect(usesPresetBackground(bg({ type: 'image', image_url: 'u' }))).toBe(false);
    expect(usesPresetBackground(bg({ type: 'color' }))).toBe(false);
    expect(usesPresetBackground({ type: 'default' })).toBe(true);
  });
});

describe('style texts', () => {
  it('puts the dim overlay in front of the preset', () => {
    const p = defaultChatBackgroundPreset;
    expect(presetBackgroundStyle(p, 65)).toContain('background-image:linear-gradient(rgba(0,0,0,1), rgba(0,0,0,1)),radial');
    expect(presetBackgroundStyle(p, 13)).toContain('rgba(0,0,0,0.2)');
    expect(presetBackgroundStyle(p, 0)).toBe(
      `background-color:#0f141a;background-image:${p.gradient};background-size:cover;background-position:center center;background-repeat:no-repeat`,
    );
  });

  it('draws colour and image backgrounds', () => {
    expect(chatBackgroundStyle(bg({ type: 'color', color: '#111111' }))).toBe(
      'background-color:#111111;background-image:none;background-size:cover;background-position:center center;background-repeat:no-repeat;',
    );
    expect(imageBackgroundStyle(bg({ type: 'image', image_url: "https://m/it's.png" }))).toBe(
      "background-color:var(--bg);background-image:url('https://m/it\\'s.png');background-size:cover;background-position:center;background-repeat:no-repeat;",
    );
  });

  it.each([
    ['#ffffff', '#0f1419'],
    ['#4f8cff', '#ffffff'],
    ['#fff', '#ffffff'],
  ])('contrast text on %s is %s', (c, want) => {
    expect(contrastTextColor(c)).toBe(want);
  });

  it('computes parallax and text scale', () => {
    expect(chatBackgroundParallaxOffset(1000, 500)).toBe(-70);
    expect(chatBackgroundParallaxOffset(100, 500)).toBe(-22);
    expect(chatBackgroundParallaxOffset(100, 0)).toBe(0);
    expect(messageTextScalePercent({ message_text_scale: 2 })).toBe(135);
    expect(messageTextScalePercent({})).toBe(112);
  });
});

describe('absoluteMediaUrl', () => {
  it.each([
    ['', ''],
    ['uploads/a.png', 'https://api.test/uploads/a.png'],
    ['/uploads/a.png', 'https://api.test/uploads/a.png'],
    ['http://127.0.0.1:8080/uploads/a.png?s=1', 'https://api.test/uploads/a.png?s=1'],
    ['https://cdn.other/x.png', 'https://cdn.other/x.png'],
    ['blob:https://app/1', 'blob:https://app/1'],
    ['//cdn.other/x.png', 'http://cdn.other/x.png'],
  ])('%s gives %s', (path, want) => {
    setApiBase(' https://api.test/ ');
    expect(absoluteMediaUrl(path)).toBe(want);
  });
});
