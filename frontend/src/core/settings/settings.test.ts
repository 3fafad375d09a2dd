// @vitest-environment jsdom
import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../api/invokeCommand', () => ({ invokeCommand: invoke }));

type Deferred = { resolve: (v: unknown) => void; reject: (e: unknown) => void };
let pushes: Array<{ args: Record<string, unknown> } & Deferred>;

async function fresh() {
  vi.resetModules();
  return import('./settings');
}

const server = (over: Record<string, unknown> = {}) => ({
  user_id: 'u1',
  theme: 'light',
  message_color: '#000',
  font_size: 'standard',
  extra: { chat_folders: [{ id: 'f1' }], chat_background: { type: 'preset', preset_id: 'tg-ocean' } },
  updated_at: '2026-01-01T10:00:00Z',
  ...over,
});

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('style');
  pushes = [];
  invoke.mockReset();
  invoke.mockImplementation(
    (_cmd: string, args: Record<string, unknown>) =>
      new Promise((resolve, reject) => pushes.push({ args: JSON.parse(JSON.stringify(args)), resolve, reject })),
  );
});

describe('saving', () => {
  it('coalesces edits made during a push and resolves both after the last answer', async () => {
    const s = await fresh();
    s.applyServerSettings(server());
    const first = s.saveSettings({ theme: 'dark' });
    const second = s.saveSettings({ font_size: 'large' });
    let settled = 0;
    void first.then(() => (settled += 1));
    void second.then(() => (settled += 1));
    expect(pushes).toHaveLength(1);
    expect(pushes[0].args).toMatchObject({ theme: 'dark', fontSize: 'standard' });
    pushes[0].resolve(server({ theme: 'dark', updated_at: '2026-01-01T11:00:00Z' }));
    await vi.waitFor(() => expect(pushes).toHaveLength(2));
    expect(get(s.appSettings).updated_at).toBe('2026-01-01T10:00:00Z');
    expect(pushes[1].args).toMatchObject({ theme: 'dark', fontSize: 'large' });
    expect(settled).toBe(0);
    pushes[1].resolve(server({ theme: 'dark', font_size: 'large', updated_at: '2026-01-01T12:00:00Z' }));
    const [a, b] = await Promise.all([first, second]);
    expect(a).toBe(b);
    expect(a).toMatchObject({ theme: 'dark', font_size: 'large', updated_at: '2026-01-01T12:00:00Z' });
  });

  it('never pushes the local default extra before the server record is known', async () => {
    const s = await fresh();
    const saved = s.saveSettings({ theme: 'dark' });
    expect(pushes[0].args).toEqual({ theme: 'dark', messageColor: s.defaultSettings.message_color, fontSize: 'standard' });
    pushes[0].resolve(server({ theme: 'dark' }));
    const after = await saved;
    expect(after.extra).toMatchObject({ chat_folders: [{ id: 'f1' }] });
    const next = s.saveSettings({ font_size: 'small' });
    expect(pushes[1].args.extra).toMatchObject({ chat_folders: [{ id: 'f1' }] });
    pushes[1].resolve(server());
    await next;
  });

  it('after sign-out, the next account never pushes the previous one\'s extra', async () => {
    const s = await fresh();
    const { runResets } = await import('../session/resets');
    s.applyServerSettings(server());
    await runResets('sign-out', () => undefined);
    void s.saveSettings({ theme: 'dark' });
    expect(pushes[0].args.extra).toBeUndefined();
  });

  it('sends the whole extra once the page changes it itself', async () => {
    const s = await fresh();
    void s.saveSettings({ extra: { message_text_scale: 1.2 } });
    expect(pushes[0].args.extra).toEqual({ message_text_scale: 1.2 });
  });

  it('keeps the optimistic value on failure, and a later save pushes again', async () => {
    const s = await fresh();
    s.applyServerSettings(server());
    const failing = s.saveSettings({ theme: 'dark' });
    pushes[0].reject({ kind: 'network', message: 'offline' });
    await expect(failing).rejects.toMatchObject({ kind: 'network' });
    expect(get(s.appSettings).theme).toBe('dark');
    s.mergeRemoteSettings(server({ updated_at: '2026-02-01T00:00:00Z' }));
    expect(get(s.appSettings).theme).toBe('dark');
    const retry = s.saveSettings({ font_size: 'large' });
    expect(pushes).toHaveLength(2);
    pushes[1].resolve(server({ theme: 'dark', font_size: 'large' }));
    await expect(retry).resolves.toMatchObject({ theme: 'dark', font_size: 'large' });
  });

  it('stores a per-chat image background through the settings push', async () => {
    const s = await fresh();
    s.applyServerSettings(server());
    void s.setChatBackgroundForChat('c1', { type: 'image', color: '', image_url: ' https://m/x.png ', dim: 20, preset_id: '' });
    expect(pushes[0].args.extra).toMatchObject({
      chat_folders: [{ id: 'f1' }],
      chat_backgrounds: { c1: { type: 'image', image_url: 'https://m/x.png', dim: 20 } },
    });
  });
});

describe('merging server settings', () => {
  it('drops remote records while a local edit is unacknowledged, then takes newer or equal ones', async () => {
    const s = await fresh();
    s.applyServerSettings(server());
    const saving = s.saveSettings({ theme: 'dark' });
    s.mergeRemoteSettings(server({ font_size: 'small', updated_at: '2026-03-01T00:00:00Z' }));
    expect(get(s.appSettings).font_size).toBe('standard');
    pushes[0].resolve(server({ theme: 'dark', updated_at: '2026-01-02T00:00:00Z' }));
    await saving;
    s.mergeRemoteSettings(server({ theme: 'light', font_size: 'large', updated_at: '2026-01-02T00:00:00Z' }));
    expect(get(s.appSettings).font_size).toBe('large');
    s.mergeRemoteSettings(server({ font_size: 'small', updated_at: '2025-12-01T00:00:00Z' }));
    expect(get(s.appSettings).font_size).toBe('large');
    s.mergeRemoteSettings(server({ font_size: 'small', updated_at: '' }));
    expect(get(s.appSettings).font_size).toBe('large');
  });

  it('takes a record without time only while no server time is known', async () => {
    const s = await fresh();
    s.mergeRemoteSettings(server({ font_size: 'small', updated_at: '' }));
    expect(get(s.appSettings).font_size).toBe('small');
  });
});

describe('normalising and the appearance cache', () => {
  it('resolves the preset colour whatever the server says', async () => {
    const s = await fresh();
    const out = s.normalizeSettings(server({ message_color: 'red' }));
    expect(out.message_color).toBe('linear-gradient(to bottom, #2a9a82 0%, #268a9a 50%, #2a7fb8 100%)');
    const colour = s.normalizeSettings({ extra: { chat_background: { type: 'color', color: '#123456', dim: 80 } } });
    expect(colour.extra.chat_background).toEqual({ type: 'preset', color: '#123456', image_url: '', dim: 65, preset_id: 'tg-mesh-green' });
  });

  it.each([
    [{ theme: 5, font_size: 'huge', extra: 'x', user_id: 7 }],
    [null],
    ['text'],
    [{ extra: { chat_background: { presetId: 'purple', dim: '30' } } }],
  ])('never throws on %j', async (raw) => {
    const s = await fresh();
    const out = s.normalizeSettings(raw);
    expect(out.theme).toBe('light');
    expect(out.font_size).toBe('standard');
    expect(typeof out.user_id).toBe('string');
  });

  it('reads old key spellings', async () => {
    const s = await fresh();
    const out = s.normalizeSettings({ extra: { chat_background: { presetId: 'purple', dim: '30' } } });
    expect(out.extra.chat_background).toMatchObject({ preset_id: 'tg-violet', dim: 0 });
  });

  it.each([
    ['{"theme":"sepia"}', null],
    ['not json', null],
    ['{"theme":"dark","font_size":"huge"}', { theme: 'dark', font_size: 'standard' }],
  ])('reads the cache %s', async (raw, want) => {
    const s = await fresh();
    localStorage.setItem('brenvask.settings.appearance', raw);
    const cache = s.readAppearanceCache();
    if (want === null) expect(cache).toBeNull();
    else expect(cache).toMatchObject(want);
  });

  it('starts from the cache and paints the root element', async () => {
    localStorage.setItem(
      'brenvask.settings.appearance',
      JSON.stringify({ theme: 'dark', font_size: 'large', extra: { chat_background: { preset_id: 'tg-night' }, message_text_scale: 2 } }),
    );
    document.documentElement.style.setProperty('--chat-bg-dim', '0.3');
    const s = await fresh();
    const root = document.documentElement;
    expect(get(s.appSettings)).toMatchObject({ theme: 'dark', font_size: 'large', message_color: '#4f8cff' });
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.getAttribute('data-font-size')).toBe('large');
    expect(root.style.getPropertyValue('--msg-out-text')).toBe('#ffffff');
    expect(root.style.getPropertyValue('--chat-msg-scale')).toBe('1.35');
    expect(root.style.getPropertyValue('--chat-bg-dim')).toBe('');
    const cache = JSON.parse(localStorage.getItem('brenvask.settings.appearance') ?? '{}') as Record<string, unknown>;
    expect(Object.keys(cache).sort()).toEqual(['extra', 'font_size', 'message_color', 'theme']);
  });
});
