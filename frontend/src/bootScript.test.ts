// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import page from '../index.html?raw';

const inline = /<script>([\s\S]*?)<\/script>/.exec(page)?.[1] ?? '';
const root = document.documentElement;

function boot(stored: string | null): void {
  localStorage.clear();
  if (stored !== null) localStorage.setItem('brenvask.settings.appearance', stored);
  new Function(inline)();
}

beforeEach(() => {
  root.removeAttribute('data-theme');
  root.removeAttribute('data-font-size');
  root.removeAttribute('style');
});

describe('page boot script', () => {
  it('has exactly one inline script and no outside resources', () => {
    expect(inline).toContain('brenvask.settings.appearance');
    expect(page).not.toMatch(/https?:\/\//);
  });

  it('paints the stored look before the bundle runs', () => {
    boot(
      JSON.stringify({
        theme: 'dark',
        font_size: 'large',
        message_color: '#4f8cff',
        extra: { chat_background: { type: 'color', color: '#101010', dim: 37.6 } },
      }),
    );
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.style.colorScheme).toBe('dark');
    expect(root.getAttribute('data-font-size')).toBe('large');
    expect(root.style.getPropertyValue('--msg-out-bg')).toBe('#4f8cff');
    expect(root.style.getPropertyValue('--accent')).toBe('#4f8cff');
    expect(root.style.getPropertyValue('--chat-bg-dim')).toBe('0.38');
    expect(root.style.getPropertyValue('--chat-bg-color')).toBe('#101010');
  });

  it.each([null, 'not json', '{"theme":"sepia"}', 'null', '{"theme":"light","extra":{"chat_background":{"dim":"x"}}}'])(
    'leaves the page alone or partly painted without throwing for %s',
    (stored) => {
      expect(() => boot(stored)).not.toThrow();
      expect(root.style.getPropertyValue('--chat-bg-dim')).toBe('');
    },
  );

  it('clamps the dim to 0..100 percent', () => {
    boot(JSON.stringify({ theme: 'light', extra: { chat_background: { dim: 250 } } }));
    expect(root.style.getPropertyValue('--chat-bg-dim')).toBe('1');
  });
});
