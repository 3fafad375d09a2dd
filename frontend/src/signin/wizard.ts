// Rules of the sign-in wizard: user names, password strength, error classes and the theme morph.
import { asApiError, mediaBaseUrl } from '../core/platform';
import type { Theme } from '../core/settings';

export function sanitizeUsername(text: string): string {
  return text.replace(/^@+/, '').replace(/@/g, '');
}

export type UsernameProblem = 'short' | 'chars' | null;

export function usernameProblem(name: string): UsernameProblem {
  if (name.length < 3) return 'short';
  return /^[A-Za-z0-9_.]+$/.test(name) ? null : 'chars';
}

export function passwordClassCount(p: string): number {
  return [/[a-z]/, /[A-Z]/, /[0-9]/, /[^a-zA-Z0-9]/].filter((re) => re.test(p)).length;
}

export const isAcceptablePassword = (p: string) => p.length >= 8 && passwordClassCount(p) >= 2;

export type Strength = 'empty' | 'weak' | 'medium' | 'strong';

export function passwordStrength(p: string): Strength {
  if (p === '') return 'empty';
  const classes = passwordClassCount(p);
  if (p.length < 8 || classes < 2) return 'weak';
  const score = [p.length >= 10, p.length >= 14, classes >= 3, classes === 4].filter(Boolean).length;
  return score <= 1 ? 'medium' : 'strong';
}

export const STRENGTH_LOOK: Readonly<Record<Strength, { fill: number; color: string; hint: string }>> = {
  empty: { fill: 0, color: '', hint: 'Минимум 8 символов, из двух разных типов (буквы/цифры/символы)' },
  weak: { fill: 33, color: '#ef4444', hint: 'Слабый пароль' },
  medium: { fill: 66, color: '#f59e0b', hint: 'Средний пароль' },
  strong: { fill: 100, color: '#22c55e', hint: 'Надёжный пароль' },
};

function lowerText(error: unknown): string {
  const e = asApiError(error);
  return String(e ? e.message : error).toLowerCase();
}

export function isInvalidCredentials(error: unknown): boolean {
  if (asApiError(error)?.code === 'invalid_credentials') return true;
  const t = lowerText(error);
  return ['invalid username or password', 'invalid password', 'invalid_credentials'].some((f) => t.includes(f));
}

export function isInvalidInput(error: unknown): boolean {
  if (asApiError(error)?.code === 'invalid_input') return true;
  const t = lowerText(error);
  return ['invalid input', 'username must', 'username may'].some((f) => t.includes(f));
}

export const themeMorphPalettes: Readonly<Record<Theme, Readonly<Record<string, string>>>> = {
  light: {
    '--bg': '#ffffff', '--text': '#0f1419', '--bg-elevated': '#f5f6f8', '--bg-input': '#eef0f3',
    '--border': '#e4e6eb', '--text-muted': '#6b7280', '--msg-in-bg': '#eef0f3',
  },
  dark: {
    '--bg': '#0f141a', '--text': '#e7ebf0', '--bg-elevated': '#1a212b', '--bg-input': '#232b36',
    '--border': '#2a3442', '--text-muted': '#94a3b8', '--msg-in-bg': '#232b36',
  },
};

function channels(hex: string): number[] {
  const h = hex.length === 4 ? `#${[...hex.slice(1)].map((c) => c + c).join('')}` : hex;
  return [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
}

export function mixRgb(from: string, to: string, e: number): string {
  const a = channels(from);
  const b = channels(to);
  return `rgb(${a.map((c, i) => Math.round(c + (b[i] - c) * e)).join(' ')})`;
}

const MORPH_MS = 820;

export interface MorphEnv {
  readonly root: HTMLElement;
  readonly reducedMotion: boolean;
  frame(cb: (now: number) => void): void;
}

/** Sweeps the seven colours toward the target theme over 820 ms, then applies it. */
export function morphTheme(target: Theme, apply: () => void, env: MorphEnv): void {
  const currentTheme: Theme = env.root.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
  if (env.reducedMotion || currentTheme === target) {
    apply();
    return;
  }
  const from = themeMorphPalettes[currentTheme];
  const to = themeMorphPalettes[target];
  env.root.classList.add('theme-morph');
  let start: number | null = null;
  const step = (now: number) => {
    start ??= now;
    const p = Math.min(1, (now - start) / MORPH_MS);
    const e = 1 - (1 - p) ** 3;
    for (const name of Object.keys(to)) env.root.style.setProperty(name, mixRgb(from[name], to[name], e));
    if (p < 1) {
      env.frame(step);
      return;
    }
    apply();
    for (const name of Object.keys(to)) env.root.style.removeProperty(name);
    env.root.classList.remove('theme-morph');
  };
  env.frame(step);
}

export const userAgreementUrl = () =>
  `${mediaBaseUrl() || (typeof window === 'undefined' ? '' : window.location.origin)}/agreement`;

