// Saved-message tags: the user's own labels for messages of the saved chat, kept in the synced settings
// (`saved_tags`) so they follow the account to every device.
import { get, writable, type Readable } from 'svelte/store';
import { isRecord } from '../core/model';
import { readJson, removeKey } from '../core/platform';
import { registerReset } from '../core/session';
import { appSettings, saveSettings, type AppSettings } from '../core/settings';

export interface SavedTag {
  readonly id: string;
  readonly label: string;
  readonly color: string;
}

export interface SavedTagsValue {
  readonly tags: readonly SavedTag[];
  readonly messageTags: Readonly<Record<string, string>>;
}

export const TAG_COLORS = ['#3b82f6', '#ef4444', '#22c55e', '#f59e0b', '#a855f7', '#ec4899', '#06b6d4', '#64748b'] as const;
export const TAG_LABEL_MAX = 32;

const EMPTY: SavedTagsValue = { tags: [], messageTags: {} };
export const legacyTagsKey = (userId: string) => `brenvask.saved-tags.${userId}`;

const text = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** The synced form as the store holds it: malformed tags and references are dropped one by one. */
export function readSavedTags(extra: unknown): SavedTagsValue {
  const raw = isRecord(extra) ? extra.saved_tags : undefined;
  if (!isRecord(raw)) return EMPTY;
  const tags: SavedTag[] = [];
  if (Array.isArray(raw.tags)) {
    for (const t of raw.tags) {
      if (isRecord(t) && text(t.id) && typeof t.label === 'string' && t.label.trim() !== '' && text(t.color)) {
        tags.push({ id: t.id, label: t.label.trim(), color: t.color });
      }
    }
  }
  const messageTags: Record<string, string> = {};
  if (isRecord(raw.message_tags) && !Array.isArray(raw.message_tags)) {
    for (const [id, tagId] of Object.entries(raw.message_tags)) if (text(tagId)) messageTags[id] = tagId;
  }
  return { tags, messageTags };
}

export function writeSavedTags(extra: unknown, value: SavedTagsValue): Record<string, unknown> {
  const base = isRecord(extra) ? extra : {};
  return {
    ...base,
    saved_tags: {
      v: 1,
      tags: value.tags.map((t) => ({ id: t.id, label: t.label.trim(), color: t.color })),
      message_tags: { ...value.messageTags },
    },
  };
}

/** The record an earlier build kept on this device; anything unreadable counts as empty. */
export function readLegacyTags(userId: string): SavedTagsValue {
  if (!userId) return EMPTY;
  const raw = readJson(legacyTagsKey(userId));
  if (!isRecord(raw)) return EMPTY;
  return {
    tags: Array.isArray(raw.tags) ? (raw.tags as SavedTag[]) : [],
    messageTags: isRecord(raw.messageTags) ? (raw.messageTags as Record<string, string>) : {},
  };
}

const hasAny = (v: SavedTagsValue) => v.tags.length > 0 || Object.keys(v.messageTags).length > 0;

// --- the store ----------------------------------------------------------------------

const state = writable<SavedTagsValue>(EMPTY);
export const savedTags: Readable<SavedTagsValue> = { subscribe: state.subscribe };

let loadedUserId = '';
let pushing = false;

function push(value: SavedTagsValue): void {
  pushing = true;
  // A failed push stays local; the next settings change from the server decides.
  void saveSettings({ extra: writeSavedTags(get(appSettings).extra, value) }).finally(() => {
    pushing = false;
  });
}

function change(next: SavedTagsValue): void {
  state.set(next);
  if (loadedUserId) push(next);
}

export function loadSavedTags(userId: string): void {
  loadedUserId = userId;
  const synced = readSavedTags(get(appSettings).extra);
  if (!hasAny(synced)) {
    const legacy = readLegacyTags(userId);
    if (hasAny(legacy)) {
      state.set(legacy);
      push(legacy);
      removeKey(legacyTagsKey(userId));
      return;
    }
  }
  state.set(synced);
}

appSettings.subscribe((s: AppSettings) => {
  if (pushing || !loadedUserId) return;
  if (s.user_id && s.user_id !== loadedUserId) return;
  state.set(readSavedTags(s.extra));
});

export function createSavedTag(label: string, color?: string): SavedTag | null {
  const trimmed = label.trim();
  if (!trimmed) return null;
  const tag: SavedTag = { id: crypto.randomUUID(), label: trimmed, color: color || TAG_COLORS[0] };
  const current = get(state);
  change({ ...current, tags: [...current.tags, tag] });
  return tag;
}

export function deleteSavedTag(tagId: string): void {
  const current = get(state);
  const messageTags = Object.fromEntries(Object.entries(current.messageTags).filter(([, t]) => t !== tagId));
  change({ tags: current.tags.filter((t) => t.id !== tagId), messageTags });
}

export function setMessageTag(messageId: string, tagId: string | null): void {
  const current = get(state);
  const messageTags = { ...current.messageTags };
  if (tagId) messageTags[messageId] = tagId;
  else delete messageTags[messageId];
  change({ ...current, messageTags });
}

function forget(): void {
  loadedUserId = '';
  state.set(EMPTY);
}
registerReset({ name: 'saved-tags', on: 'sign-out', phase: 'stores', run: forget });
registerReset({ name: 'saved-tags', on: 'account-change', phase: 'stores', run: forget });
