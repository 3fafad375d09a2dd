import { describe, expect, it } from 'vitest';
import { createBackdropImage, pickBackdropUrl } from './backdropImage';

describe('the backdrop photo', () => {
  it('prefers the given address over the theme one', () => {
    expect(pickBackdropUrl('  ', ' /uploads/t.jpg ')).toBe('/uploads/t.jpg');
    expect(pickBackdropUrl('/uploads/a.jpg', '/uploads/t.jpg')).toBe('/uploads/a.jpg');
  });

  it('drops a cached copy that arrives after the address changed or the backdrop went away', async () => {
    const waiting = new Map<string, (v: string) => void>();
    const image = createBackdropImage({
      absolute: (u) => `https://s${u}`,
      resolve: (u) => new Promise((r) => waiting.set(u, r)),
    });
    const shown: string[] = [];
    expect(image.show('/a.jpg', (v) => shown.push(v))).toBe('https://s/a.jpg');
    image.show('/b.jpg', (v) => shown.push(v));
    waiting.get('https://s/a.jpg')!('blob:a');
    waiting.get('https://s/b.jpg')!('blob:b');
    await Promise.resolve();
    await Promise.resolve();
    expect(shown).toEqual(['blob:b']);
    image.show('/c.jpg', (v) => shown.push(v));
    image.stop();
    waiting.get('https://s/c.jpg')!('blob:c');
    await Promise.resolve();
    expect(shown).toEqual(['blob:b']);
  });
});
