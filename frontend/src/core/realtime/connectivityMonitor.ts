// Watches the browser's network and the realtime link: back online or reconnected means flush and resync.
import { loadChats } from '../chats/chats';
import { browserOnline, realtimeStatus, refreshConnectivity, setOffline, syncRunning } from './connectivity';
import { flushOutboxQueue } from '../messages/outbox';
import { bootstrapSession } from '../session/session';

let installed: (() => void) | null = null;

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
    if (syncRunning()) return;
    refreshConnectivity();
    if (status === 'connected' && browserOnline()) {
      loadChats().catch(() => undefined);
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
