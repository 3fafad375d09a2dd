import { expect, it } from 'vitest';
import { latencyText, mbText, shareText, statNumber, uptimeText } from './devFormat';

it.each([
  [90061, '1 д 1 ч'],
  [3660, '1 ч 1 мин'],
  [59, '0 мин'],
  [-5, '0 мин'],
  ['12', '0 мин'],
])('uptime %j reads %j', (s, text) => expect(uptimeText(s)).toBe(text));

it.each([
  [9.46, '9.5 ms'],
  [10.4, '10 ms'],
  [Number.NaN, '0 ms'],
])('latency %j reads %j', (ms, text) => expect(latencyText(ms)).toBe(text));

it('sizes and shares', () => {
  expect([mbText(2048), mbText(512), mbText(0), mbText(undefined)]).toEqual(['2.0 GB', '512.0 MB', '0 MB', '0 MB']);
  expect(shareText(512, 0)).toEqual({ used: '512.0 MB (0.0%)', total: 'из 0 MB' });
  expect(shareText(512, 2048)).toEqual({ used: '512.0 MB (25.0%)', total: 'из 2.0 GB' });
});

it('reads statistics given as numbers or number texts, drops the rest', () => {
  expect([statNumber(3), statNumber(' 4.5 '), statNumber('x'), statNumber(null), statNumber('')]).toEqual([3, 4.5, undefined, undefined, undefined]);
});
