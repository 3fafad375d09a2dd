// The developer log: categorised entries in memory and local storage, each mirrored to a diagnostic file.
import { derived, get, writable, type Readable } from 'svelte/store';
import { appendDiagnosticLine, currentTraceCallId, detailText, diagnosticLogFile } from './diagnostics';
import { readJson, readString, removeKey, writeString } from './storage';

export const DEV_LOG_CATEGORIES = [
  'CALL',
  'CALL_ENGINE',
  'WEBRTC',
  'MEDIA',
  'TELECOM',
  'NETWORK',
  'VPN',
  'AUTH',
  'CHAT',
  'PUSH',
  'SYSTEM',
  'ERROR',
] as const;
export type DevLogCategory = (typeof DEV_LOG_CATEGORIES)[number];
export type DevLogFilter = DevLogCategory | 'ALL';

export interface DevLogEntry {
  readonly id: number;
  readonly ts: number;
  readonly category: DevLogCategory;
  readonly message: string;
  readonly line: string;
}

const LOG_KEY = 'korvallin_dev_logs_v1';
const UNLOCK_KEY = 'korvallin_dev_unlocked';
const MAX_ENTRIES = 8000;
const PERSIST_DEBOUNCE_MS = 400;
const WIDE_FILTERS: ReadonlySet<string> = new Set(['CALL', 'CALL_ENGINE', 'WEBRTC', 'MEDIA', 'TELECOM', 'VPN']);

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

export function displayLine(ts: number, category: string, message: string): string {
  const d = new Date(ts);
  const time = `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`;
  return `[${time}] [${category}] ${message}`;
}

function isCategory(value: unknown): value is DevLogCategory {
  return typeof value === 'string' && (DEV_LOG_CATEGORIES as readonly string[]).includes(value);
}

/** Reads the stored list leniently: unknown categories are dropped, missing fields rebuilt. */
export function parseStoredEntries(raw: unknown, now: number): DevLogEntry[] {
  if (!Array.isArray(raw)) return [];
  const kept: DevLogEntry[] = [];
  raw.forEach((item: unknown, index) => {
    if (typeof item !== 'object' || item === null) return;
    const e = item as Record<string, unknown>;
    if (!isCategory(e.category)) return;
    const ts = typeof e.ts === 'number' ? e.ts : now;
    const message = typeof e.message === 'string' ? e.message : '';
    const line = typeof e.line === 'string' && e.line !== '' ? e.line : displayLine(ts, e.category, message);
    const id = typeof e.id === 'number' ? e.id : index + 1;
    kept.push({ id, ts, category: e.category, message, line });
  });
  return kept.slice(-MAX_ENTRIES);
}

const initial = parseStoredEntries(readJson(LOG_KEY), Date.now());
let nextId = initial.reduce((max, e) => Math.max(max, e.id), 0) + 1;
let persistTimer: ReturnType<typeof setTimeout> | null = null;

/** The log, owned here; readers get it through the store, which announces every change. */
const entries: DevLogEntry[] = initial;
const entriesStore = writable<readonly DevLogEntry[]>(entries);
export const devLogEntries: Readable<readonly DevLogEntry[]> = { subscribe: entriesStore.subscribe };
export const devLogFilter = writable<DevLogFilter>('ALL');
export const filteredDevLog = derived([entriesStore, devLogFilter], ([entries, filter]) =>
  filter === 'ALL' ? entries : entries.filter((e) => e.category === filter),
);
export const visibleDevLog = derived([filteredDevLog, devLogFilter], ([entries, filter]) =>
  entries.slice(WIDE_FILTERS.has(filter) ? -1500 : -300),
);

const unlockedStore = writable(readString(UNLOCK_KEY) === '1');
export const devModeUnlocked: Readable<boolean> = { subscribe: unlockedStore.subscribe };

function persist(): void {
  persistTimer = null;
  const entries = get(entriesStore);
  // A full storage keeps the newer half rather than nothing.
  if (writeString(LOG_KEY, JSON.stringify(entries.slice(-MAX_ENTRIES)))) return;
  writeString(LOG_KEY, JSON.stringify(entries.slice(-MAX_ENTRIES / 2)));
}

function schedulePersist(): void {
  if (persistTimer !== null) clearTimeout(persistTimer);
  persistTimer = setTimeout(persist, PERSIST_DEBOUNCE_MS);
}

export function logDev(category: DevLogCategory, text: string, detail?: unknown): void {
  const ts = Date.now();
  const extra = detailText(detail);
  let message = text;
  if (extra !== '') message = extra.includes('\n') ? `${text}\n${extra}` : `${text} — ${extra}`;
  const entry: DevLogEntry = { id: nextId, ts, category, message, line: displayLine(ts, category, message) };
  nextId += 1;
  // Appended in place: a burst of entries must not copy the whole log once per entry.
  entries.push(entry);
  if (entries.length > MAX_ENTRIES) entries.shift();
  entriesStore.set(entries);
  schedulePersist();
  void appendDiagnosticLine(diagnosticLogFile(category, text), `[${category}] ${text}`, detail, currentTraceCallId());
}

const helper = (category: DevLogCategory) => (text: string, detail?: unknown) => logDev(category, text, detail);
export const logCall = helper('CALL');
export const logCallEngine = helper('CALL_ENGINE');
export const logWebrtc = helper('WEBRTC');
export const logMedia = helper('MEDIA');
export const logTelecom = helper('TELECOM');
export const logNetwork = helper('NETWORK');
export const logVpn = helper('VPN');
export const logAuth = helper('AUTH');
export const logChat = helper('CHAT');
export const logPush = helper('PUSH');
export const logSystem = helper('SYSTEM');
export const logError = helper('ERROR');

type TaggedRoute = { category: DevLogCategory; text: string; passDetail: boolean };

function routeTag(tag: string, text: string): TaggedRoute {
  const t = tag.toLowerCase();
  if (t.includes('call_engine') || t.includes('call.engine')) return { category: 'CALL_ENGINE', text, passDetail: false };
  if (t.includes('call.trace') || t.startsWith('calls.')) {
    if (text.includes('[WEBRTC]')) return { category: 'WEBRTC', text: text.replace(/^\[WEBRTC\]\s*/, ''), passDetail: false };
    const telecom = text.includes('[TELECOM]') || text.includes('telecom');
    return { category: telecom ? 'TELECOM' : 'CALL', text, passDetail: false };
  }
  if (t.includes('telecom')) return { category: 'TELECOM', text, passDetail: false };
  if (t.includes('push')) return { category: 'PUSH', text, passDetail: false };
  if (t.includes('vpn')) return { category: 'VPN', text, passDetail: true };
  if (t.includes('call.mic') || t.includes('permission') || t.includes('updates')) {
    return { category: 'SYSTEM', text, passDetail: false };
  }
  if (t.includes('error') || t.includes('fail')) return { category: 'ERROR', text, passDetail: true };
  return { category: 'SYSTEM', text, passDetail: true };
}

/** Entry point for modules that label lines by a dotted tag instead of a category. */
export function logTagged(tag: string, detail?: unknown): void {
  let text = tag;
  if (typeof detail === 'string') text = `${tag} ${detail}`;
  else if (detail !== undefined && detail !== null) text = `${tag} ${detailText(detail)}`;
  const bracket = /^\[([A-Z_]+)\]\s*/.exec(text);
  if (bracket && isCategory(bracket[1])) {
    const rest = text.slice(bracket[0].length);
    logDev(bracket[1], rest === '' ? text : rest);
    return;
  }
  const route = routeTag(tag, text);
  logDev(route.category, route.text, route.passDetail && detail instanceof Error ? detail : undefined);
}

export function clearDevLog(): void {
  entries.length = 0;
  entriesStore.set(entries);
  if (persistTimer !== null) clearTimeout(persistTimer);
  persistTimer = null;
  removeKey(LOG_KEY);
}

export function devLogText(filter: DevLogFilter = 'ALL'): string {
  return get(entriesStore)
    .filter((e) => filter === 'ALL' || e.category === filter)
    .map((e) => e.line)
    .join('\n');
}

/** Every category but the account and chat ones: what a call's uploaded log needs. */
const NOT_CALL: ReadonlySet<string> = new Set(['AUTH', 'CHAT', 'PUSH', 'SYSTEM']);
const CALL_CATEGORIES: ReadonlySet<string> = new Set(DEV_LOG_CATEGORIES.filter((c) => !NOT_CALL.has(c)));

export function recentCallLogLines(filter?: string | null, max = 400): string[] {
  return get(entriesStore)
    .filter((e) => CALL_CATEGORIES.has(e.category))
    .filter((e) => !filter || e.message.includes(filter) || e.line.includes(filter))
    .slice(-max)
    .map((e) => e.line);
}

export function isDevModeUnlocked(): boolean {
  return get(unlockedStore);
}

export function unlockDevMode(): void {
  writeString(UNLOCK_KEY, '1');
  unlockedStore.set(true);
}

/** Logs uncaught errors; returns the function that removes the hooks. */
export function installGlobalErrorHooks(): () => void {
  if (typeof window === 'undefined') return () => {};
  const onError = (event: ErrorEvent) => {
    if (String(event.message ?? event.error).includes('ResizeObserver loop')) return;
    logError('Unhandled exception', event.error ?? event.message);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    const text = String(event.reason);
    if (['ResizeObserver loop', '"status":403', 'forbidden'].some((f) => text.includes(f))) return;
    logError('Unhandled promise rejection', event.reason);
  };
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onRejection);
  return () => {
    window.removeEventListener('error', onError);
    window.removeEventListener('unhandledrejection', onRejection);
  };
}
