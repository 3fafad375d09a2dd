// What the stores hold and which machinery runs: restore at start, bootstrap after sign-in, teardown at sign-out.
import { get } from 'svelte/store';
import { api } from '../api/api';
import { onSessionRefused } from '../api/invokeCommand';
import { setBlocks } from '../chats/blocks';
import { calls } from '../calls/callFacade';
import { chats, chatsMark, hydrateChats, hydrateChatsFromCache, loadChats, loadFirstChats, upsertChats } from '../chats/chats';
import { applySyncDrafts } from '../messages/drafts';
import { applyDeletedMessages, applyReadsFromSync, hydrateMessagesFromCache, mergeChangedMessages, mergeSyncMessages } from '../messages/messages';
import { flushOutboxQueue, hydrateOutboxMessages } from '../messages/outbox';
import { nonEmptyText } from '../model/guards';
import type { User } from '../model/types';
import { checkLoginAlerts, checkPendingCall, setupPush, setupPushListeners } from '../notifications/notificationActions';
import { createBackoff } from '../platform/backoff';
import { logAuth, logChat, logTagged } from '../platform/devLog';
import { isNetworkError, isUnauthenticatedError } from '../platform/errors';
import { setApiBase } from '../platform/mediaUrl';
import { showError, showToast } from '../platform/toasts';
import { deviceIdentity, ensureMachineBoundDeviceId } from '../platform/platform';
import { browserOnline, refreshConnectivity, setServerReachable, syncBegin, syncEnd, whenLinkUp } from '../realtime/connectivity';
import { setPresences } from '../realtime/presence';
import { onLinkUnauthenticated, shouldConnectRealtimeNow, startRealtimeLifecycle, subscribeRealtime } from '../realtime/realtimeLifecycle';
import { applyServerSettings } from '../settings/settings';
import { registerReset, runResets, runResetsNow } from './resets';
import { currentUserId, resetRoute, setCurrentUser } from './routes';
import { takeEarlySnapshot } from './earlySnapshot';
import { readSnapshot, type Snapshot } from './snapshot';

export const SESSION_ENDED_TEXT = 'Сеанс завершён. Войдите снова.';
/** How long a first sign-in's sync waits for the chat list to go first. */
export const LIST_HEAD_START_MS = 1000;
/** How long a sync waits for the realtime link to come up; a link that cannot connect then holds it back no more. */
const LINK_WAIT_MS = 5000;

/** The account whose chats and messages the stores hold, so another account never sees them. */
let storesOwner: string | null = null;

const logResetFailure = (name: string, error: unknown) => logTagged(`reset ${name}`, error);

function claimStoresFor(userId: string | undefined): void {
  if (!userId || userId === storesOwner) return;
  if (storesOwner !== null) runResetsNow('account-change', logResetFailure);
  storesOwner = userId;
}

const quietly = (p: Promise<unknown>) => p.catch(() => undefined);

/** `chatsAsked`: the chats store's mark taken when the snapshot was asked for. Changes only (a sync from the host's
 * cursor) merge into what the stores hold: a chat they leave out is unchanged, not gone, and their messages go only
 * to chats already loaded, the others loading theirs from the host's cache when opened. */
export function applySnapshot(s: Snapshot, chatsAsked = chatsMark()): void {
  if (s.profile) {
    claimStoresFor(s.profile.id);
    setCurrentUser(s.profile);
  }
  if (s.settings) applyServerSettings(s.settings);
  if (s.blocks) setBlocks(s.blocks);
  applySyncDrafts(s.drafts);
  if (s.chats && s.chats.length > 0) {
    if (s.changesOnly) upsertChats(s.chats);
    else hydrateChats(s.chats, chatsAsked);
  }
  if (s.messages && s.messages.length > 0) (s.changesOnly ? mergeChangedMessages : mergeSyncMessages)(s.messages);
  if (s.reads && s.reads.length > 0) applyReadsFromSync(s.reads);
  if (s.deletedMessages && s.deletedMessages.length > 0) applyDeletedMessages(s.deletedMessages);
  void quietly(hydrateMessagesFromCache());
  setPresences(
    (s.chats ?? []).flatMap(({ peer }) =>
      peer?.id ? [{ userId: peer.id, online: peer.is_online === true, lastSeenAt: nonEmptyText(peer.last_seen_at) }] : [],
    ),
  );
}

/** `early`: the snapshot already asked for, if any. */
export async function loadLocalSnapshot(early: Promise<unknown> | null = null): Promise<boolean> {
  const asked = chatsMark();
  try {
    const snapshot = readSnapshot(await (early ?? api.getLocalSnapshot()));
    if (!snapshot.profile) return false;
    applySnapshot(snapshot, asked);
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
    // A first sign-in has no rows to show: the list, a small answer, goes before the whole sync, which a big
    // account's server takes long to build and this side to store.
    const listFirst = !options.fromReconnect && get(chats).length === 0;
    if (listFirst) claimStoresFor(currentUserId());
    const list = listFirst ? loadFirstChats().catch((e: unknown) => logTagged('loadChats', e)) : null;
    // The link is up before the sync is asked for: whatever changes after the sync's answer was made (a new chat,
    // a message, a delete) arrives as an event, and the stores' merge keeps it over the older answer.
    await subscribeRealtime();
    if (shouldConnectRealtimeNow()) {
      await api.connectRealtime();
      await whenLinkUp(LINK_WAIT_MS);
    }
    // A slow list holds the sync back for a moment only; a late one changes nothing the sync brought.
    if (list) await Promise.race([list, new Promise((resolve) => setTimeout(resolve, LIST_HEAD_START_MS))]);
    const asked = chatsMark();
    const result = readSnapshot(await api.fullSync());
    applySnapshot(result, asked);
    if (!listFirst && (!result.chats || result.chats.length === 0)) await loadChats().catch((e: unknown) => logTagged('loadChats', e));
    const userId = result.profile?.id;
    if (userId) {
      await hydrateOutboxMessages(userId).catch((e: unknown) => logTagged('outbox.hydrate', e));
      await flushOutboxQueue().catch((e: unknown) => logTagged('outbox.flush', e));
    }
    calls().loadWebrtcConfig().catch((e: unknown) => logTagged('webrtc.preload', e));
    startRealtimeLifecycle();
    await pushSetupGroup();
    if (!result.offline) startRetry.settled(false);
    setServerReachable(true);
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

/**
 * A restored session whose start failed on the server's side (a renewal or sync answered 5xx, a broken body, a
 * dropped connection) keeps its stored session and tries again on its own, each pause longer, until the server
 * answers or refuses the session.
 */
const startRetry = createBackoff({ pass: () => void retryStart() });

async function retryStart(): Promise<void> {
  try {
    await startSignedIn();
  } catch (error) {
    logTagged('restoreSession.retry', error);
    if (!isUnauthenticatedError(error)) {
      setServerReachable(false);
      startRetry.settled(true);
      return;
    }
    startRetry.stop();
    await sessionEndedByServer();
  }
}

registerReset({
  name: 'session start retries',
  on: 'sign-out',
  phase: 'stores',
  run: () => {
    startRetry.stop();
    setServerReachable(true);
  },
});

export async function tryRestoreSession(): Promise<boolean> {
  // Nothing fills the chat list before this restore, so the mark its snapshot takes here stands for the ask.
  const early = takeEarlySnapshot();
  try {
    const base = await api.apiBase();
    if (typeof base === 'string') setApiBase(base);
  } catch {
    // the built-in base stays
  }
  if (!(await api.isAuthenticated())) return false;
  const fromSnapshot = await loadLocalSnapshot(early);
  if (!fromSnapshot) await hydrateChatsFromCache();
  await quietly(hydrateMessagesFromCache());
  try {
    await startSignedIn();
    return true;
  } catch (error) {
    logTagged('restoreSession', error);
    // Only the server refusing the session ends it; an unreachable or failing server keeps the stored session.
    if (isUnauthenticatedError(error)) {
      logAuth('session expired', error);
      await clearLocalSession();
      return false;
    }
    logAuth(isNetworkError(error) ? 'offline restore from local cache' : 'session restore failed', error);
    refreshConnectivity();
    if (!fromSnapshot) return false;
    // An offline browser comes back through its online event; a failing server only through these retries.
    if (browserOnline()) {
      setServerReachable(false);
      startRetry.waiting();
    }
    await quietly(subscribeRealtime());
    try {
      startRealtimeLifecycle();
    } catch {
      // offline either way
    }
    return true;
  }
}

export async function afterAuth(user: User): Promise<void> {
  claimStoresFor(user.id);
  setCurrentUser(user);
  // The frame shows at once, before the first sync: a screen opened meanwhile must stay open.
  resetRoute({ name: 'chats' });
  logAuth(`login userId=${user.id} username=${user.username ?? ''}`);
  try {
    await startSignedIn();
  } catch (error) {
    if (!isNetworkError(error)) {
      await clearLocalSession();
      resetRoute({ name: 'register' });
      throw error;
    }
    refreshConnectivity();
  }
}

/** Every domain's sign-out reset, in phase order; each failure is logged and the rest still run. */
export async function clearLocalSession(): Promise<void> {
  await runResets('sign-out', logResetFailure);
}

registerReset({ name: 'host session', on: 'sign-out', phase: 'host', run: async () => void (await api.clearSession()) });

/** One ending at a time, so answers that arrive while a sign-out runs never start another. */
let ending: Promise<void> | null = null;
function endOnce(run: () => Promise<void>): Promise<void> {
  ending ??= run().finally(() => (ending = null));
  return ending;
}

/** The server ended this session (the device was ended elsewhere, the sign-in was refused): back to sign-in. */
export function sessionEndedByServer(): Promise<void> {
  return endOnce(async () => {
    logAuth('session ended by the server');
    await clearLocalSession();
    resetRoute({ name: 'register' });
    showToast(SESSION_ENDED_TEXT, 'info', 'session-ended');
  });
}

export function endSession(): Promise<void> {
  return endOnce(async () => {
    logAuth('logout');
    // The sign-out goes on whatever the answer; a failure the user must know of (the session
    // file that stays on disk) is shown once the sign-in screen is up.
    const failure = await api.logout().then(
      () => null,
      (e: unknown) => e,
    );
    await clearLocalSession();
    resetRoute({ name: 'register' });
    if (failure !== null && !isNetworkError(failure)) showError(failure, 'logout');
    else if (failure !== null) logTagged('logout', failure);
  });
}

onLinkUnauthenticated(sessionEndedByServer);
// A command refused after a failed renewal ends a signed-in session as the socket's refusal does.
onSessionRefused(() => {
  if (currentUserId() !== '' && ending === null) sessionEndedByServer().catch((e: unknown) => logTagged('session end', e));
});
