// What the stores hold and which machinery runs: restore at start, bootstrap after sign-in, teardown at sign-out.
import { api } from './api';
import { setBlocks, type BlockEntry } from './blocks';
import { calls } from './callFacade';
import { hydrateChats, hydrateChatsFromCache, loadChats, resetChats, type ChatMessage, type ChatSummary } from './chats';
import { refreshConnectivity, syncBegin, syncEnd } from './connectivity';
import { logAuth, logChat, logTagged } from './devLog';
import { applySyncDrafts, resetDrafts, type ChatDraft } from './drafts';
import { isNetworkError, isUnauthenticatedError } from './errors';
import { setApiBase } from './mediaUrl';
import { applyReadsFromSync, hydrateMessagesFromCache, mergeSyncMessages, prefetchChatsDataInBackground, resetMessages } from './messages';
import { checkLoginAlerts, checkPendingCall, setupPush, setupPushListeners, teardownPush, teardownPushListeners } from './notificationActions';
import { flushOutboxQueue, hydrateOutboxMessages } from './outbox';
import { deviceIdentity, ensureMachineBoundDeviceId } from './platform';
import { setPresence } from './presence';
import {
  shouldConnectRealtimeNow,
  startRealtimeLifecycle,
  stopRealtimeLifecycle,
  subscribeRealtime,
  unsubscribeRealtime,
} from './realtimeLifecycle';
import { resetRoute, setCurrentUser, type User } from './routes';
import { applyServerSettings } from './settings';
import { showToast } from './toasts';
import { clearAllTyping } from './typing';

export const SESSION_ENDED_TEXT = 'Сеанс завершён. Войдите снова.';

export interface Snapshot {
  readonly profile?: User | null;
  readonly settings?: unknown;
  readonly blocks?: readonly BlockEntry[];
  readonly drafts?: readonly ChatDraft[];
  readonly chats?: readonly ChatSummary[];
  readonly messages?: readonly ChatMessage[];
  readonly reads?: ReadonlyArray<{ chat_id: string; message_id: string }>;
  readonly offline?: boolean;
}

/** The account whose chats and messages the stores hold, so another account never sees them. */
let storesOwner: string | null = null;

function claimStoresFor(userId: string | undefined): void {
  if (!userId || userId === storesOwner) return;
  if (storesOwner !== null) {
    resetChats();
    resetMessages();
  }
  storesOwner = userId;
}

const quietly = (p: Promise<unknown>) => p.catch(() => undefined);

export function applySnapshot(snapshot: Snapshot | null | undefined): void {
  const s = snapshot ?? {};
  if (s.profile) {
    claimStoresFor(s.profile.id);
    setCurrentUser(s.profile);
  }
  if (s.settings) applyServerSettings(s.settings);
  if (s.blocks) setBlocks(s.blocks);
  applySyncDrafts(s.drafts);
  if (s.chats && s.chats.length > 0) hydrateChats(s.chats);
  if (s.messages && s.messages.length > 0) mergeSyncMessages(s.messages);
  if (s.reads && s.reads.length > 0) applyReadsFromSync(s.reads);
  void quietly(hydrateMessagesFromCache());
  void prefetchChatsDataInBackground();
  for (const chat of s.chats ?? []) {
    const peer = chat.peer;
    if (peer?.id) setPresence(peer.id, peer.is_online === true, peer.last_seen_at as string | undefined, false);
  }
}

export async function loadLocalSnapshot(): Promise<boolean> {
  try {
    const snapshot = (await api.getLocalSnapshot()) as Snapshot | null;
    if (!snapshot?.profile) return false;
    applySnapshot(snapshot);
    return true;
  } catch {
    return false;
  }
}

export async function registerThisDevice(): Promise<void> {
  await ensureMachineBoundDeviceId();
  await api.registerDevice(deviceIdentity() as unknown as Record<string, unknown>);
}

async function pushSetupGroup(): Promise<void> {
  try {
    await calls().setupTelecom();
    await setupPushListeners();
    await checkPendingCall();
    await setupPush();
  } catch (error) {
    logTagged('push setup', error);
  }
}

export async function bootstrapSession(options: { fromReconnect?: boolean } = {}): Promise<void> {
  logChat(options.fromReconnect ? 'sync started (reconnect)' : 'sync started');
  syncBegin();
  try {
    const result = ((await api.fullSync()) ?? {}) as Snapshot;
    applySnapshot(result);
    if (!result.chats || result.chats.length === 0) await loadChats().catch((e: unknown) => logTagged('loadChats', e));
    const userId = result.profile?.id;
    if (userId) {
      await hydrateOutboxMessages(userId).catch((e: unknown) => logTagged('outbox.hydrate', e));
      await flushOutboxQueue().catch((e: unknown) => logTagged('outbox.flush', e));
    }
    await subscribeRealtime();
    calls().loadWebrtcConfig().catch((e: unknown) => logTagged('webrtc.preload', e));
    startRealtimeLifecycle();
    await pushSetupGroup();
    if (shouldConnectRealtimeNow()) await api.connectRealtime();
    refreshConnectivity();
    logChat(result.offline ? 'sync completed (offline cache)' : 'sync completed');
  } catch (error) {
    refreshConnectivity();
    throw error;
  } finally {
    syncEnd();
  }
}

async function startSignedIn(): Promise<void> {
  await ensureMachineBoundDeviceId();
  await bootstrapSession();
  await registerThisDevice().catch((e: unknown) => logTagged('devices.register', e));
  await checkLoginAlerts().catch(() => undefined);
}

export async function tryRestoreSession(): Promise<boolean> {
  try {
    const base = await api.apiBase();
    if (typeof base === 'string') setApiBase(base);
  } catch {
    // the built-in base stays
  }
  if (!(await api.isAuthenticated())) return false;
  const fromSnapshot = await loadLocalSnapshot();
  if (!fromSnapshot) await hydrateChatsFromCache();
  await quietly(hydrateMessagesFromCache());
  try {
    await startSignedIn();
    return true;
  } catch (error) {
    logTagged('restoreSession', error);
    if (isUnauthenticatedError(error)) {
      logAuth('session expired', error);
    } else if (isNetworkError(error) && fromSnapshot) {
      logAuth('offline restore from local cache');
      refreshConnectivity();
      await quietly(subscribeRealtime());
      try {
        startRealtimeLifecycle();
      } catch {
        // offline either way
      }
      return true;
    } else {
      logAuth('session restore failed', error);
    }
    await clearLocalSession();
    return false;
  }
}

export async function afterAuth(user: User): Promise<void> {
  claimStoresFor(user.id);
  setCurrentUser(user);
  logAuth(`login userId=${user.id} username=${user.username ?? ''}`);
  try {
    await startSignedIn();
  } catch (error) {
    if (!isNetworkError(error)) {
      await clearLocalSession();
      throw error;
    }
    refreshConnectivity();
  }
  resetRoute({ name: 'chats' });
}

export async function clearLocalSession(): Promise<void> {
  await quietly(teardownPush());
  await quietly(teardownPushListeners());
  try {
    stopRealtimeLifecycle();
  } catch {
    // nothing running
  }
  await quietly(unsubscribeRealtime());
  await quietly(api.clearSession());
  setCurrentUser(null);
  setBlocks([]);
  resetDrafts();
  clearAllTyping();
}

/** The server ended this session (the device was ended elsewhere, the sign-in was refused): back to sign-in. */
export async function sessionEndedByServer(): Promise<void> {
  logAuth('session ended by the server');
  await clearLocalSession();
  resetRoute({ name: 'register' });
  showToast(SESSION_ENDED_TEXT, 'info', 'session-ended');
}

export async function endSession(): Promise<void> {
  logAuth('logout');
  await api.logout().catch((e: unknown) => logTagged('logout', e));
  await clearLocalSession();
  resetRoute({ name: 'register' });
}
