// The synced settings record: optimistic edits pushed one at a time, server merges, and the page's look.
import { recordOrEmpty } from '../model/readers';
import { registerReset } from '../session/resets';
import { isRecord, textOr } from '../model/guards';
import { get, writable } from 'svelte/store';
import { api } from '../api/api';
import {
  defaultChatBackground,
  defaultChatBackgroundPreset,
  messageTextScale,
  presetCssVariables,
  readChatBackground,
  resolveChatBackgroundPreset,
  setPerChatBackground,
  writeChatBackground,
  type ChatBackground,
  type SettingsExtra,
} from './chatBackground';
import { readJson, writeJson } from '../platform/storage';

export type Theme = 'light' | 'dark';
export type FontSize = 'small' | 'standard' | 'large';

export interface AppSettings {
  readonly user_id: string;
  readonly theme: string;
  readonly message_color: string;
  readonly font_size: string;
  readonly extra: SettingsExtra;
  readonly updated_at: string;
}

export type SettingsPatch = Partial<Pick<AppSettings, 'theme' | 'message_color' | 'font_size' | 'extra'>>;

export interface AppearanceCache {
  readonly theme: Theme;
  readonly message_color: string;
  readonly font_size: FontSize;
  readonly extra: SettingsExtra;
}

const APPEARANCE_KEY = 'brenvask.settings.appearance';
const FONT_SIZES: readonly string[] = ['small', 'standard', 'large'];

export const defaultAppearance = {
  message_color: defaultChatBackgroundPreset.messageColor,
  extra: { chat_background: { ...defaultChatBackground } } as SettingsExtra,
} as const;

export const defaultSettings: AppSettings = {
  user_id: '',
  theme: 'light',
  message_color: defaultAppearance.message_color,
  font_size: 'standard',
  extra: defaultAppearance.extra,
  updated_at: '',
};


/** Lenient: any record from the server or another client becomes a well-formed, preset-resolved one. */
export function normalizeSettings(raw: unknown): AppSettings {
  const r = isRecord(raw) ? raw : {};
  const extra = isRecord(r.extra) ? r.extra : {};
  const bg = readChatBackground(extra);
  const preset = resolveChatBackgroundPreset(bg);
  const resolved: ChatBackground = { ...bg, type: 'preset', preset_id: preset.id };
  return {
    user_id: textOr(r.user_id),
    theme: r.theme === 'dark' ? 'dark' : 'light',
    message_color: preset.messageColor,
    font_size: FONT_SIZES.includes(textOr(r.font_size)) ? textOr(r.font_size) : 'standard',
    extra: writeChatBackground(extra, resolved),
    updated_at: textOr(r.updated_at),
  };
}

export function readAppearanceCache(): AppearanceCache | null {
  const raw = readJson(APPEARANCE_KEY);
  if (!isRecord(raw) || (raw.theme !== 'light' && raw.theme !== 'dark')) return null;
  return {
    theme: raw.theme,
    message_color: textOr(raw.message_color) || defaultAppearance.message_color,
    font_size: FONT_SIZES.includes(textOr(raw.font_size)) ? (raw.font_size as FontSize) : 'standard',
    extra: raw.extra !== undefined && raw.extra !== null ? (raw.extra as SettingsExtra) : defaultAppearance.extra,
  };
}

export function writeAppearanceCache(s: AppSettings): void {
  writeJson(APPEARANCE_KEY, { theme: s.theme, message_color: s.message_color, font_size: s.font_size, extra: s.extra });
}

function initialSettings(): AppSettings {
  const cache = readAppearanceCache();
  return cache ? normalizeSettings({ ...defaultSettings, ...cache }) : defaultSettings;
}

/** Theme attributes and the run-time variables on the root element. */
function paint(look: { theme: string; font_size: string; extra: SettingsExtra }): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  root.setAttribute('data-theme', look.theme);
  root.setAttribute('data-font-size', look.font_size);
  root.style.colorScheme = look.theme;
  const vars = presetCssVariables(resolveChatBackgroundPreset(readChatBackground(look.extra)));
  for (const [name, value] of Object.entries(vars)) root.style.setProperty(name, value);
  root.style.setProperty('--chat-msg-scale', String(messageTextScale(look.extra)));
  for (const name of ['--chat-bg-color', '--chat-bg-dim', '--chat-bg-image']) root.style.removeProperty(name);
}

export function applyAppearance(settings: AppSettings): void {
  const s = normalizeSettings(settings);
  paint(s);
  writeAppearanceCache(s);
}

export function applyCachedAppearance(): void {
  const cache = readAppearanceCache();
  if (cache) paint(cache);
}

export const appSettings = writable<AppSettings>(initialSettings());
appSettings.subscribe((s) => {
  if (typeof document !== 'undefined') applyAppearance(s);
});

let localEditSeq = 0;
let pushedEditSeq = 0;
let lastServerUpdatedAt = '';
/** Whether the store's extra is the server's; until then a push must not send the local default extra. */
let extraFromServer = false;
let extraEdited = false;
/** The tail of the push queue while pushes run; null when idle, so the next push starts at once. */
let pushTail: Promise<void> | null = null;

function settingsTime(stamp: string): number {
  const t = stamp ? Date.parse(stamp) : Number.NaN;
  return Number.isFinite(t) ? t : 0;
}

async function pushSettings(): Promise<void> {
  while (localEditSeq > pushedEditSeq) {
    const n = localEditSeq;
    const s = get(appSettings);
    // Before the server's record is known, sending the default extra would erase synced folders, tags and packs.
    const extra = extraFromServer || extraEdited ? s.extra : undefined;
    const answer = recordOrEmpty(await api.updateSettings(s.theme, s.message_color, s.font_size, extra));
    const updatedAt = textOr(answer.updated_at);
    if (updatedAt) lastServerUpdatedAt = updatedAt;
    if (localEditSeq !== n) continue;
    pushedEditSeq = n;
    const current = get(appSettings);
    const takeExtra = extra === undefined && isRecord(answer.extra);
    appSettings.set(
      normalizeSettings({
        ...current,
        user_id: textOr(answer.user_id) || current.user_id,
        updated_at: updatedAt || current.updated_at,
        ...(takeExtra ? { extra: answer.extra } : {}),
      }),
    );
    if (takeExtra) extraFromServer = true;
  }
}

export function saveSettings(patch: SettingsPatch): Promise<AppSettings> {
  localEditSeq += 1;
  if (patch.extra !== undefined) extraEdited = true;
  appSettings.update((s) => ({
    ...s,
    theme: patch.theme ?? s.theme,
    message_color: patch.message_color ?? s.message_color,
    font_size: patch.font_size ?? s.font_size,
    extra: patch.extra ?? s.extra,
  }));
  const run = pushTail ? pushTail.then(pushSettings) : pushSettings();
  const tail = run.catch(() => undefined);
  pushTail = tail;
  void tail.then(() => {
    if (pushTail === tail) pushTail = null;
  });
  return run.then(() => get(appSettings));
}

export function setChatBackgroundForChat(chatId: string, bg: ChatBackground | null): Promise<AppSettings> {
  return saveSettings({ extra: setPerChatBackground(get(appSettings).extra, chatId, bg) });
}

/** Forgets what the previous account's server said, so its extras are never pushed for the next one. */
export function resetSettingsSync(): void {
  lastServerUpdatedAt = '';
  extraFromServer = false;
  extraEdited = false;
}

/** The sync snapshot always wins; pending local edits count as settled. */
export function applyServerSettings(settings: unknown): void {
  const s = normalizeSettings(settings);
  lastServerUpdatedAt = s.updated_at;
  pushedEditSeq = localEditSeq;
  extraFromServer = true;
  appSettings.set(s);
}

/** A realtime update: dropped while a local edit is unacknowledged or when older than what we have. */
export function mergeRemoteSettings(settings: unknown): void {
  if (localEditSeq > pushedEditSeq) return;
  const incoming = textOr(isRecord(settings) ? settings.updated_at : undefined);
  if (settingsTime(incoming) < settingsTime(lastServerUpdatedAt)) return;
  if (incoming) lastServerUpdatedAt = incoming;
  extraFromServer = true;
  appSettings.set(normalizeSettings(settings));
}

registerReset({ name: 'settings sync', on: 'sign-out', phase: 'stores', run: resetSettingsSync });
