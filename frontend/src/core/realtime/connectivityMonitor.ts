// Watches the browser's network and the realtime link: back online or reconnected means flush and catch up.
import { loadChats } from '../chats/chats';
import { browserOnline, realtimeStatus, refreshConnectivity, setOffline, syncRunning, type RealtimeStatus } from './connectivity';
import { flushOutboxQueue } from '../messages/outbox';
import { catchUpAfterReconnect } from '../session/catchUp';
import { registerReset } from '../session/resets';
import { bootstrapSession } from '../session/session';

let installed: (() => void) | null = null;
/** The link's status last heard; a sign-out forgets it, so the next account's first connect is no reconnect. */
let lastStatus: RealtimeStatus = 'idle';
registerReset({ name: 'link status heard', on: 'sign-out', phase: 'realtime', run: () => void (lastStatus = 'idle') });

export async function resyncAfterOnline(): Promise<void> {
  try {
    await flushOutboxQueue();
    await bootstrapSession({ fromReconnect: true });
  } catch {
    refreshConnectivity();
  }
}

/** Installed once by the application root; a second call does nothing. Returns the removal. */
export function installConnectivityListeners(): () => void {
  if (installed || typeof window === 'undefined') return installed ?? (() => undefined);
  const onOnline = () => {
    if (!browserOnline()) setOffline();
    else if (!syncRunning()) void resyncAfterOnline();
    else refreshConnectivity();
  };
  const onOffline = () => setOffline();
  window.addEventListener('online', onOnline);
  window.addEventListener('offline', onOffline);
  const unsubscribe = realtimeStatus.subscribe((status) => {
    // Back after a drop, the link has missed what happened meanwhile; a first connect follows a sync of its own.
    const reconnected = status === 'connected' && lastStatus === 'disconnected';
    lastStatus = status;
    if (syncRunning()) return;
    refreshConnectivity();
    if (status === 'connected' && browserOnline()) {
      void (reconnected ? catchUpAfterReconnect() : loadChats().catch(() => undefined));
      flushOutboxQueue().catch(() => undefined);
    }
  });
  refreshConnectivity();
  installed = () => {
    window.removeEventListener('online', onOnline);
    window.removeEventListener('offline', onOffline);
    unsubscribe();
    installed = null;
  };
  return installed;
}
