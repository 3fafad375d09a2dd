// The realtime link's subscription, status, presence towards the server, and suspend/resume with the page.
import { registerReset } from '../session/resets';
import { api } from '../api/api';
import { calls } from '../calls/callFacade';
import { loadChats } from '../chats/chats';
import { currentRealtimeStatus, readLinkStatus, setRealtimeStatus, type RealtimeStatus } from './connectivity';
import { logNetwork } from '../platform/devLog';
import { appKind, isAndroid } from '../platform/platform';
import { isAppActive, noteHostWindowActive, noteNativeForeground } from '../platform/appActivity';
import { handleRealtimeEvent } from './realtimeDispatch';
import { listenHostEvent } from '../transport/transport';
import { currentTransport } from '../transport/transport';
import { clearAllTyping } from '../messages/typing';
import { isRecord } from '../model/guards';

const RESUME_DELAY_MS = 150;

let removers: Array<() => void> = [];
let hooksInstalled = false;
let lifecycleStarted = false;
let suspended = false;
let resumeTimer: ReturnType<typeof setTimeout> | null = null;
let lastPresence = false;
let endRefusedSession: () => Promise<void> = async () => undefined;

/** The session hands over how it ends when the server refuses the link; the lifecycle knows no session. */
export function onLinkUnauthenticated(end: () => Promise<void>): void {
  endRefusedSession = end;
}

const ignore = (text: string) => (error: unknown) => logNetwork(text, error);
const hasDocument = () => typeof document !== 'undefined';
const documentHidden = () => hasDocument() && document.visibilityState === 'hidden';

function onLinkStatus(value: unknown): void {
  const status = readLinkStatus(value);
  if (status) onRealtimeStatus(status);
  else logNetwork('realtime status ignored: not a status');
}

export async function unsubscribeRealtime(): Promise<void> {
  const current = removers;
  removers = [];
  for (const remove of current) remove();
}

export async function subscribeRealtime(): Promise<void> {
  await unsubscribeRealtime();
  removers = [await currentTransport().listenRealtime((p) => handleRealtimeEvent(p), onLinkStatus)];
}

export function onRealtimeStatus(status: RealtimeStatus): void {
  setRealtimeStatus(status);
  lastPresence = false;
  if (status === 'connected') {
    logNetwork(`WebSocket connected`);
    syncPresence('connected');
    clearAllTyping();
    calls().refreshGroupCallPresenceForActiveChat().catch(() => undefined);
  } else if (status === 'disconnected') {
    logNetwork(`WebSocket disconnected`);
    clearAllTyping();
    if (calls().hasActiveCall()) {
      logNetwork(`WebSocket reconnect during active call`);
      api.connectRealtime().catch(ignore(`WebSocket call reconnect failed`));
    }
  } else if (status === 'unauthenticated') {
    logNetwork(`WebSocket unauthenticated`);
    endRefusedSession().catch(ignore(`WebSocket session end failed`));
  }
}

export async function sendPresence(active: boolean, reason: string, force = false): Promise<void> {
  if (currentRealtimeStatus() !== 'connected') {
    lastPresence = false;
    return;
  }
  if (!force && active === lastPresence) return;
  lastPresence = active;
  await api.wsSend(active ? 'presence.active' : 'presence.inactive', { reason });
}

export { isAppActive };

export function syncPresence(reason: string): void {
  sendPresence(isAppActive(), reason).catch(ignore('Presence activity sync failed'));
}

export const shouldConnectRealtimeNow = () => !hasDocument() || !isAndroid() || !documentHidden();

export function startRealtimeLifecycle(): void {
  lifecycleStarted = true;
  installLifecycleHooks();
}

export function stopRealtimeLifecycle(): void {
  lifecycleStarted = false;
  suspended = false;
  if (resumeTimer !== null) clearTimeout(resumeTimer);
  resumeTimer = null;
}

function suspend(reason: string): void {
  if (!lifecycleStarted) return;
  if (calls().hasActiveCall()) {
    logNetwork(`WebSocket lifecycle suspend skipped: active call (${reason})`);
    return;
  }
  if (resumeTimer !== null) clearTimeout(resumeTimer);
  resumeTimer = null;
  suspended = true;
  logNetwork(`WebSocket lifecycle suspend: ${reason}`);
  sendPresence(false, reason, true).catch(ignore('Presence inactive failed'));
  api.disconnectRealtime().catch(ignore(`WebSocket lifecycle disconnect failed`));
}

function resume(reason: string): void {
  if (!lifecycleStarted || documentHidden() || !suspended) return;
  suspended = false;
  if (resumeTimer !== null) clearTimeout(resumeTimer);
  resumeTimer = setTimeout(() => {
    resumeTimer = null;
    logNetwork(`WebSocket lifecycle resume: ${reason}`);
    api.connectRealtime().catch(ignore(`WebSocket lifecycle reconnect failed`));
  }, RESUME_DELAY_MS);
}

export function kickRealtime(reason: string): void {
  if (documentHidden() || currentRealtimeStatus() === 'connected') return;
  logNetwork(`WebSocket kick: ${reason}`);
  api.connectRealtime().catch(ignore(`WebSocket kick failed`));
}

const inactive = (reason: string, failure: string) => sendPresence(false, reason, true).catch(ignore(failure));

/** Once per page; the hooks stay but do nothing for suspend and resume while the lifecycle is stopped. */
export function installLifecycleHooks(): void {
  if (hooksInstalled || typeof window === 'undefined') return;
  hooksInstalled = true;
  const android = isAndroid();
  document.addEventListener('visibilitychange', () => {
    if (documentHidden()) {
      if (android) suspend('hidden');
      else void inactive('hidden', 'Presence hidden failed');
      return;
    }
    syncPresence('visible');
    resume('visible');
  });
  window.addEventListener('pagehide', () => {
    if (android) suspend('pagehide');
    else void inactive('pagehide', 'Presence pagehide failed');
  });
  window.addEventListener('beforeunload', () => void inactive('beforeunload', 'Presence inactive failed'));
  window.addEventListener('pageshow', () => {
    syncPresence('pageshow');
    resume('pageshow');
    kickRealtime('pageshow');
  });
  const onBlur = () => sendPresence(false, 'blur').catch(ignore('Presence blur failed'));
  const onFocus = () => {
    syncPresence('focus');
    resume('focus');
    kickRealtime('focus');
  };
  window.addEventListener('blur', onBlur);
  window.addEventListener('focus', onFocus);
  // The desktop host reports its window's focus and state, which the page itself may not see.
  if (appKind() === 'desktop') {
    listenHostEvent('window_activity', (payload) => {
      const active = isRecord(payload) && typeof payload.active === 'boolean' ? payload.active : null;
      if (active === null) return;
      noteHostWindowActive(active);
      if (active) onFocus();
      else void onBlur();
    }).catch(ignore('window activity listen failed'));
  }
  window.addEventListener('online', () => kickRealtime('online-event'));
}

export function setNativeForeground(foreground: boolean): void {
  noteNativeForeground(foreground);
  if (lifecycleStarted) syncPresence(foreground ? 'native-foreground' : 'native-background');
  if (!foreground) return;
  calls().refreshGroupCallPresenceForActiveChat().catch(() => undefined);
  loadChats().catch(() => undefined);
}

registerReset({ name: 'realtime lifecycle', on: 'sign-out', phase: 'realtime', run: stopRealtimeLifecycle });
registerReset({ name: 'realtime subscription', on: 'sign-out', phase: 'realtime', run: unsubscribeRealtime });
