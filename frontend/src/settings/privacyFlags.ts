// The account's privacy flags in the synced settings extra: booleans, with text "true"/"false" read as well.
import { isRecord } from '../core/model';

export type PrivacyFlag = 'show_last_seen' | 'allow_forwarding' | 'hide_from_search' | 'allow_new_chats';

const DEFAULTS: Readonly<Record<PrivacyFlag, boolean>> = {
  show_last_seen: true,
  allow_forwarding: true,
  hide_from_search: false,
  allow_new_chats: true,
};

export function privacyFlag(extra: unknown, key: PrivacyFlag): boolean {
  const v = isRecord(extra) ? extra[key] : undefined;
  if (DEFAULTS[key]) return !(v === false || v === 'false');
  return v === true || v === 'true';
}

export function withPrivacyFlag(extra: unknown, key: PrivacyFlag, value: boolean): Record<string, unknown> {
  return { ...(isRecord(extra) ? extra : {}), [key]: value };
}
