// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { isInvalidCredentials, isInvalidInput, mixRgb, morphTheme, passwordStrength, sanitizeUsername, usernameProblem } from './wizard';

describe('sign-in wizard rules', () => {
  it('sanitises user names and checks them before asking the server', () => {
    expect(sanitizeUsername('@@ann@')).toBe('ann');
    expect([usernameProblem('ab'), usernameProblem('a-b'), usernameProblem('a.b_1')]).toEqual(['short', 'chars', null]);
  });

  it.each([
    ['', 'empty'],
    ['abcdefgh', 'weak'],
    ['abcd1234', 'medium'],
    ['Abcdefgh1', 'medium'],
    ['Abcdefgh12', 'strong'],
    ['abcdefgh1234', 'medium'],
    ['abcdefghij1234', 'strong'],
  ])('password %j is %s', (password, want) => {
    expect(passwordStrength(password)).toBe(want);
  });

  it('classifies sign-in failures by code or message', () => {
    expect(isInvalidCredentials({ message: 'x', code: 'invalid_credentials' })).toBe(true);
    expect(isInvalidCredentials(new Error('Invalid username or password'))).toBe(true);
    expect(isInvalidInput({ message: 'Username must be 3 characters' })).toBe(true);
    expect(isInvalidInput({ message: 'taken', code: 'username_taken' })).toBe(false);
  });

  it('mixes theme colours channel by channel in the rgb() form', () => {
    expect(mixRgb('#fff', '#000000', 0.5)).toBe('rgb(128 128 128)');
  });
});

describe('theme morph', () => {
  beforeEach(() => {
    document.documentElement.setAttribute('data-theme', 'light');
  });

  /** Runs the morph with hand-fed animation frames; answers the frame feeder and what it saw. */
  function morph(target: 'light' | 'dark', reducedMotion = false) {
    const frames: Array<(now: number) => void> = [];
    let applied = 0;
    morphTheme(target, () => (applied += 1), { root: document.documentElement, reducedMotion, frame: (cb) => frames.push(cb) });
    const tick = (now: number) => frames.shift()?.(now);
    return { tick, applied: () => applied, pending: () => frames.length };
  }

  it('applies at once with reduced motion or when the page already has the theme', () => {
    expect([morph('dark', true).applied(), morph('light').applied()]).toEqual([1, 1]);
    expect(document.documentElement.classList.contains('theme-morph')).toBe(false);
  });

  it('sweeps the colours over 820 ms, then applies the theme and cleans up', () => {
    const root = document.documentElement;
    const m = morph('dark');
    expect(root.classList.contains('theme-morph')).toBe(true);
    m.tick(1000);
    m.tick(1410);
    // Half way in time is 7/8 of the way in colour with the cubic ease-out.
    expect(root.style.getPropertyValue('--bg')).toBe('rgb(45 49 55)');
    expect(m.applied()).toBe(0);
    m.tick(1820);
    expect([m.applied(), m.pending(), root.style.getPropertyValue('--bg'), root.classList.contains('theme-morph')]).toEqual([1, 0, '', false]);
  });
});
