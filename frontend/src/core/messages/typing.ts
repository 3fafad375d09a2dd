// Who is typing where, with a lifetime per kind; readers check expiry themselves, the sweep only tidies.
import { registerReset } from '../session/resets';
import { get, writable, type Readable } from 'svelte/store';

export type TypingKind = 'typing' | 'voice' | 'video' | 'sticker';

export interface TypingEntry {
  readonly expires_at: number;
  readonly kind: TypingKind;
}

type TypingMap = Readonly<Record<string, Readonly<Record<string, TypingEntry>>>>;

const LIFETIME_MS: Readonly<Record<TypingKind, number>> = { typing: 5000, voice: 8000, video: 8000, sticker: 6000 };
const SWEEP_MS = 1000;

const state = writable<TypingMap>({});
export const typingByChat: Readable<TypingMap> = { subscribe: state.subscribe };

const normalizeKind = (kind: unknown): TypingKind =>
  kind === 'voice' || kind === 'video' || kind === 'sticker' ? kind : 'typing';

function withoutUser(map: TypingMap, chatId: string, userId: string): TypingMap {
  const { [userId]: _gone, ...rest } = map[chatId] ?? {};
  const { [chatId]: _chat, ...others } = map;
  return Object.keys(rest).length > 0 ? { ...others, [chatId]: rest } : others;
}

export function setTyping(chatId: string, userId: string, typing: boolean, kind: unknown = 'typing', now = Date.now()): void {
  if (!typing) {
    clearTypingOf(chatId, userId);
    return;
  }
  const k = normalizeKind(kind);
  state.update((map) => ({ ...map, [chatId]: { ...(map[chatId] ?? {}), [userId]: { expires_at: now + LIFETIME_MS[k], kind: k } } }));
}

export function clearTypingOf(chatId: string, userId: string): void {
  const map = get(state);
  if (map[chatId]?.[userId] === undefined) return;
  state.set(withoutUser(map, chatId, userId));
}

export function clearAllTyping(): void {
  state.set({});
}

export function typingEntryOf(map: TypingMap, chatId: string, userId: string | null | undefined, now = Date.now()): TypingEntry | null {
  if (!userId) return null;
  const entry = map[chatId]?.[userId];
  return entry && entry.expires_at > now ? entry : null;
}

export function activeTypers(map: TypingMap, chatId: string, except: string | null, now = Date.now()) {
  return Object.entries(map[chatId] ?? {})
    .filter(([userId, entry]) => userId !== except && entry.expires_at > now)
    .map(([userId, entry]) => ({ userId, entry }));
}

/** Drops expired entries; a new map only when something went. */
export function sweepTyping(now = Date.now()): void {
  const map = get(state);
  let changed = false;
  const next: Record<string, Record<string, TypingEntry>> = {};
  for (const [chatId, users] of Object.entries(map)) {
    const live = Object.entries(users).filter(([, e]) => e.expires_at > now);
    changed ||= live.length !== Object.keys(users).length;
    if (live.length > 0) next[chatId] = Object.fromEntries(live);
  }
  if (changed) state.set(next);
}

export interface TypingSweepOptions {
  readonly now?: () => number;
}

/** The 1 s sweep, started once with the page; stop is for tests and teardown. */
export function createTypingSweep(options: TypingSweepOptions = {}) {
  const now = options.now ?? Date.now;
  let timer: ReturnType<typeof setInterval> | null = null;
  return {
    start(): void {
      timer ??= setInterval(() => sweepTyping(now()), SWEEP_MS);
    },
    stop(): void {
      if (timer !== null) clearInterval(timer);
      timer = null;
    },
  };
}

registerReset({ name: 'typing', on: 'sign-out', phase: 'stores', run: clearAllTyping });
