// The connection badge: the realtime link's status, the browser's online flag and running syncs.
import { derived, writable, type Readable } from 'svelte/store';

export type RealtimeStatus = 'idle' | 'connected' | 'disconnected' | 'unauthenticated';
const LINK_STATUSES: ReadonlySet<unknown> = new Set(['connected', 'disconnected', 'unauthenticated']);

/** A status the link reports; anything else is not one. */
export const readLinkStatus = (value: unknown): RealtimeStatus | null => (LINK_STATUSES.has(value) ? (value as RealtimeStatus) : null);
export type Connectivity = 'online' | 'offline' | 'syncing';

const WATCHDOG_MS = 45_000;

const statusState = writable<RealtimeStatus>('idle');
export const realtimeStatus: Readable<RealtimeStatus> = { subscribe: statusState.subscribe };
let currentStatus: RealtimeStatus = 'idle';

const connectivityState = writable<Connectivity>('online');
export const connectivity: Readable<Connectivity> = { subscribe: connectivityState.subscribe };

/** What the badge shows: a dropped realtime link is the server gone away, even while the network itself is up. */
export const linkShown: Readable<Connectivity> = derived([connectivityState, statusState], ([value, link]) =>
  value === 'online' && link === 'disconnected' ? 'offline' : value,
);

let syncCount = 0;
// False while a session start waits for a server that failed: the badge shows the link as connecting.
let serverReachable = true;
let watchdog: ReturnType<typeof setTimeout> | null = null;

// Called on every report of the link, also one that repeats the status (a second failed attempt).
const statusReports = new Set<() => void>();

export function setRealtimeStatus(status: RealtimeStatus): void {
  currentStatus = status;
  statusState.set(status);
  for (const report of [...statusReports]) report();
}

export const currentRealtimeStatus = () => currentStatus;
export const syncRunning = () => syncCount > 0;
export const browserOnline = () => typeof navigator === 'undefined' || navigator.onLine !== false;

function stopWatchdog(): void {
  if (watchdog !== null) clearTimeout(watchdog);
  watchdog = null;
}

// A sync that never ends must not leave the badge on "syncing" for good.
function restartWatchdog(): void {
  stopWatchdog();
  watchdog = setTimeout(() => {
    watchdog = null;
    syncCount = 0;
    refreshConnectivity();
  }, WATCHDOG_MS);
}

export function refreshConnectivity(): void {
  if (!browserOnline() || !serverReachable) {
    stopWatchdog();
    connectivityState.set('offline');
  } else if (syncCount > 0) {
    connectivityState.set('syncing');
  } else {
    stopWatchdog();
    connectivityState.set('online');
  }
}

export function syncBegin(): void {
  syncCount += 1;
  // Each new try of a start that waits for a failed server is still the link connecting, not a load.
  if (serverReachable) connectivityState.set('syncing');
  restartWatchdog();
}

export function syncEnd(): void {
  syncCount = Math.max(0, syncCount - 1);
  if (syncCount > 0) {
    restartWatchdog();
    return;
  }
  stopWatchdog();
  refreshConnectivity();
}

/** Resolves once the link is up or refused, or reports any attempt after this call, or after `limitMs`. */
export function whenLinkUp(limitMs: number): Promise<void> {
  if (currentStatus === 'connected' || currentStatus === 'unauthenticated') return Promise.resolve();
  return new Promise((resolve) => {
    const finish = () => {
      clearTimeout(timer);
      statusReports.delete(finish);
      resolve();
    };
    const timer = setTimeout(finish, limitMs);
    statusReports.add(finish);
  });
}

/** A session start failed on the server's side (false), or one went through (true). */
export function setServerReachable(reachable: boolean): void {
  serverReachable = reachable;
  refreshConnectivity();
}

export function setOffline(): void {
  connectivityState.set('offline');
}
