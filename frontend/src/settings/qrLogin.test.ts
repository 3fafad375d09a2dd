import { encode } from 'uqr';
import { describe, expect, it } from 'vitest';
import { decodeQrPixels, fallbackSize, parseQrLoginToken, scannerGenerations } from './qrLogin';

const HEX32 = '0123456789abcdef0123456789ABCDEF';

it.each([
  [`tarnivelkos://login?token=${HEX32}`, HEX32],
  [`tarnivelkos://login?token=abc123#frag`, 'abc123'],
  [`https://x.test/login?a=1&token=beef&b=2`, 'beef'],
  [`https://x.test/login?token=zz`, null],
  [`https://x.test/login?token=zz&token=aa`, 'aa'],
  [`  ${HEX32}  `, HEX32],
  [HEX32.slice(1), null],
  [`${HEX32}g`, null],
  ['', null],
  ['hello', null],
])('the token of %j is %j', (text, token) => expect(parseQrLoginToken(text)).toBe(token));

it.each([
  [1920, 1080, 960, 540],
  [640, 480, 640, 480],
  [1, 5000, 1, 960],
])('a %ix%i frame decodes at %ix%i', (w, h, tw, th) => expect(fallbackSize(w, h)).toEqual({ width: tw, height: th }));

describe('decoding camera pixels', () => {
  function pixels(text: string, inverted: boolean) {
    const modules = encode(text, { ecc: 'M', border: 0 }).data;
    const cell = 6;
    const quiet = 4;
    const side = (modules.length + quiet * 2) * cell;
    const data = new Uint8ClampedArray(side * side * 4);
    for (let y = 0; y < side; y += 1) {
      for (let x = 0; x < side; x += 1) {
        const mx = Math.floor(x / cell) - quiet;
        const my = Math.floor(y / cell) - quiet;
        const dark = mx >= 0 && my >= 0 && mx < modules.length && my < modules.length && modules[my][mx];
        const v = dark !== inverted ? 0 : 255;
        data.set([v, v, v, 255], (y * side + x) * 4);
      }
    }
    return { data, side };
  }

  it.each([false, true])('reads the desktop code (inverted: %s)', (inverted) => {
    const text = `tarnivelkos://login?token=${HEX32}`;
    const { data, side } = pixels(text, inverted);
    expect(decodeQrPixels(data, side, side)).toBe(text);
  });
});

it('a stop makes every earlier start stale', () => {
  const g = scannerGenerations();
  const first = g.begin();
  expect(g.isCurrent(first)).toBe(true);
  g.stop();
  expect(g.isCurrent(first)).toBe(false);
  expect(g.isCurrent(g.begin())).toBe(true);
});
