// Start-up steps of the application root that touch the page and the host: deep links, the back trap, the restore race.
import { logTagged, showToast } from '../core/platform';
import { hostCommand, listenHostEvent } from '../core/platform';
import { parseInviteDeepLink } from './layout';

export const RESTORE_RACE_MS = 8000;

/** The first of the restore and the timer; a thrown restore counts as not restored. The restore itself runs on. */
export function raceRestore(restore: () => Promise<boolean>, ms = RESTORE_RACE_MS): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<boolean>((resolve) => {
    timer = setTimeout(() => resolve(false), ms);
  });
  const restored = restore().then(
    (live) => live === true,
    () => false,
  );
  return Promise.race([restored, timeout]).finally(() => clearTimeout(timer));
}

/** Takes the links that started the host and those that come later; answers the removal. */
export async function takeDeepLinks(): Promise<() => void> {
  try {
    const current = await hostCommand('plugin:deep-link|get_current');
    for (const url of Array.isArray(current) ? current : []) parseInviteDeepLink(String(url));
    return await listenHostEvent('deep-link://new-url', (payload) => {
      for (const url of Array.isArray(payload) ? payload : [payload]) parseInviteDeepLink(String(url));
    });
  } catch (error) {
    logTagged('deep links', error);
    return () => {};
  }
}

export const TOKENS_UNSAVED_TEXT =
  'Не удалось сохранить вход на этом компьютере. Если так и останется, после перезапуска придётся войти снова.';

/** The host could not write a new or renewed sign-in to disk (full disk, read-only folder): say so once. */
export async function watchTokenStorage(): Promise<() => void> {
  try {
    return await listenHostEvent('tokens_unsaved', () => showToast(TOKENS_UNSAVED_TEXT, 'error', 'tokens-unsaved'));
  } catch (error) {
    logTagged('token storage', error);
    return () => {};
  }
}

const TRAP_KEY = '__tarnivelkosAndroidBackTrap';

/** Keeps one history entry on top that swallows the system back gesture; answers the removal. */
export function installBackTrap(onBack: () => void): () => void {
  if (typeof history === 'undefined' || typeof history.pushState !== 'function') return () => {};
  let active = true;
  const arm = () => {
    const state: unknown = history.state;
    if (typeof state === 'object' && state !== null && TRAP_KEY in state) return;
    const next = typeof state === 'object' && state !== null ? { ...state, [TRAP_KEY]: true } : { [TRAP_KEY]: true };
    history.pushState(next, '', location.href);
  };
  const onPop = () => {
    onBack();
    setTimeout(() => {
      if (active) arm();
    }, 0);
  };
  arm();
  window.addEventListener('popstate', onPop);
  return () => {
    active = false;
    window.removeEventListener('popstate', onPop);
  };
}
