// The archive settings kept in the synced settings, and the rule that files chats with new contacts away.
import { readChatSummary } from '../model/readers';
import { isRecord } from '../model/guards';
import { get } from 'svelte/store';
import { api } from '../api/api';
import { updateChatSummary } from './chats';
import type { ChatSummary } from '../model/types';
import { currentUser } from '../session/routes';
import { appSettings, saveSettings } from '../settings/settings';

export type AutoLockMinutes = 5 | 10 | 30 | 60 | 'never';

export interface ArchiveSettings {
  readonly enabled: boolean;
  readonly hidden: boolean;
  readonly password_enabled: boolean;
  readonly password_hash: string;
  readonly biometric_enabled: boolean;
  readonly auto_lock_minutes: AutoLockMinutes;
  readonly archive_new_contacts: boolean;
  readonly notify_new_contacts: boolean;
}

type Rec = Record<string, unknown>;
const flag = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);
const LOCK_CHOICES: readonly AutoLockMinutes[] = [5, 10, 30, 60, 'never'];

export function archiveSettings(extra: unknown): ArchiveSettings {
  const a = isRecord(extra) && isRecord(extra.archives) ? extra.archives : {};
  const lock = LOCK_CHOICES.find((c) => c === a.auto_lock_minutes) ?? 10;
  return {
    enabled: flag(a.enabled, false),
    hidden: flag(a.hidden, false),
    password_enabled: flag(a.password_enabled, false),
    password_hash: typeof a.password_hash === 'string' ? a.password_hash : '',
    biometric_enabled: flag(a.biometric_enabled, false),
    auto_lock_minutes: lock,
    archive_new_contacts: flag(a.archive_new_contacts, false),
    notify_new_contacts: flag(a.notify_new_contacts, true),
  };
}

export function patchArchiveSettings(extra: unknown, patch: Partial<ArchiveSettings>): Rec {
  const base = isRecord(extra) ? extra : {};
  const next = { ...archiveSettings(base), ...patch };
  // Turning the archive off also clears its hidden flag.
  return { ...base, archives: patch.enabled === false ? { ...next, hidden: false } : next };
}

/** Pushes a change of the archive settings with the synced settings; fails as the push does. */
export async function writeArchiveSettings(patch: Partial<ArchiveSettings>): Promise<void> {
  await saveSettings({ extra: patchArchiveSettings(get(appSettings).extra, patch) });
}

export function isNewContactChat(summary: ChatSummary): boolean {
  const me = get(currentUser)?.id;
  if (summary.chat.type !== 'direct' || !me) return false;
  return summary.last_message === undefined || summary.last_message.sender_id !== me;
}

export async function autoArchiveNewContact(summary: ChatSummary): Promise<void> {
  try {
    if (!isNewContactChat(summary)) return;
    const settings = archiveSettings(get(appSettings).extra);
    if (!settings.enabled) return;
    const archived = settings.archive_new_contacts && !summary.archived_at ? true : null;
    const mute = !settings.notify_new_contacts && !summary.muted;
    if (archived === null && !mute) return;
    const answer = await api.updateChatPreferences(summary.chat.id, {
      archived,
      muted: mute ? true : null,
      muted_until: null,
    });
    const updated = readChatSummary(answer);
    if (updated) updateChatSummary(updated);
  } catch {
    // the chat simply stays where it is
  }
}
