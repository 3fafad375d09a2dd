import { describe, expect, it } from 'vitest';
import { keyboardOffset } from './keyboardOffset';

describe('keyboard offset', () => {
  it.each([
    ['a keyboard of 300 px', { height: 500, offsetTop: 0 }, 300],
    ['a keyboard under a page scrolled by 20 px', { height: 600, offsetTop: 20 }, 180],
    ['exactly 80 px: browser bars, not a keyboard', { height: 700, offsetTop: 20 }, 0],
    ['70 px', { height: 730, offsetTop: 0 }, 0],
    ['no visual viewport', null, 0],
  ])('%s', (_, viewport, px) => expect(keyboardOffset(800, viewport)).toBe(px));
});
