// The list's first load: the cached list at once, then the server's; the skeleton stays a minimum time either way.
import { hydrateChatsFromCache, loadChatsForFirstScreen } from '../core/chats';
import { logTagged } from '../core/platform';

export const MIN_SKELETON_MS = 420;

export interface FirstLoadSteps {
  readonly hydrate: () => Promise<void>;
  readonly load: () => Promise<void>;
  readonly now?: () => number;
}

export async function runFirstLoad({ hydrate, load, now = Date.now }: FirstLoadSteps): Promise<void> {
  const started = now();
  await hydrate().catch(() => undefined);
  try {
    await load();
  } catch (error) {
    logTagged('chats.refresh', error);
  }
  const left = MIN_SKELETON_MS - (now() - started);
  if (left > 0) await new Promise((r) => setTimeout(r, left));
}

export const firstLoad = () => runFirstLoad({ hydrate: hydrateChatsFromCache, load: loadChatsForFirstScreen });
