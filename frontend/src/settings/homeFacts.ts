// What the settings home and the desktop navigation show about the app and the invites.
import { api } from '../core/api';
import { recordOrEmpty } from '../core/model';
import type { User } from '../core/model';
import { isGuestAccount } from './guest';

export const inviteHint = (count: number | null) => (count === null ? 'Ссылка приглашения' : `Приглашено: ${count}`);

/** Version text ("..." until known, "?" on failure) and the invite count (null until known). */
export function loadHomeFacts(user: User | null, set: (facts: { version?: string; inviteCount?: number }) => void): void {
  api.appVersion().then(
    (v) => set({ version: typeof v === 'string' ? v : String(v ?? '?') }),
    () => set({ version: '?' }),
  );
  if (isGuestAccount(user)) return;
  api.friendInviteStatus().then(
    (reply) => {
      const n = recordOrEmpty(reply).invite_count;
      set({ inviteCount: typeof n === 'number' && Number.isFinite(n) ? n : 0 });
    },
    () => undefined,
  );
}

export const INSTALL_SHORTCUT_EVENT = 'tarnivelkos:install-shortcut';
