// Push registration and handling, and call actions that come from outside the page (notifications, telecom).
import { readChatMessage, readList, recordOrEmpty } from '../model/readers';
import { registerReset } from '../session/resets';
import { dispatchWindowEvent } from '../platform/windowEvents';
import { api } from '../api/api';
import { calls } from '../calls/callFacade';
import { loadChats } from '../chats/chats';
import { logPush, logSystem, logTagged, logTelecom, logWebrtc, logNetwork } from '../platform/devLog';
import { appendMessage, seedChatPreviewMessage } from '../messages/messages';
import { appKind } from '../platform/platform';
import { setNativeForeground } from '../realtime/realtimeLifecycle';
import { openChat } from '../session/routes';
import { showError } from '../platform/toasts';
import type { HostEventName } from '../transport/hostEventNames';
import { listenHostEvent } from '../transport/transport';
import { checkForUpdatesQuietly } from '../platform/updates';
import { listenServiceWorkerMessages, refreshWebPushSubscription, stopServiceWorkerMessages, unsubscribeWebPush } from './webPush';

export type PushPayload = Readonly<Record<string, unknown>>;

const CALL_ACCEPT = 'com.korvallin.mobile.CALL_ACCEPT';
const CALL_REJECT = 'com.korvallin.mobile.CALL_REJECT';
const TOKEN_RETRIES_MS = [1500, 5000, 15000] as const;
const END_SUPPRESSION_MS = 4000;
const LIVE_STATES: ReadonlySet<string> = new Set(['accepting', 'connecting', 'active']);

let pluginRemovers: Array<() => void> = [];
let retryTimers: Array<ReturnType<typeof setTimeout>> = [];
const acceptsInFlight = new Map<string, Promise<void>>();
const endSuppressed = new Map<string, number>();

const str = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

export function parsePushPayload(raw: unknown): PushPayload | null {
  if (typeof raw === 'string') {
    try {
      const parsed: unknown = JSON.parse(raw);
      return typeof parsed === 'object' && parsed !== null ? (parsed as PushPayload) : null;
    } catch {
      return null;
    }
  }
  return typeof raw === 'object' && raw !== null ? (raw as PushPayload) : null;
}

const liveFlag = (v: unknown) => v === true || v === 1 || v === '1' || v === 'true';

function parsedSdp(v: unknown): unknown {
  if (typeof v !== 'string' || v.trim() === '') return undefined;
  try {
    return JSON.parse(v);
  } catch {
    return undefined;
  }
}

export async function injectIncomingCallOffer(p: PushPayload): Promise<void> {
  if (!str(p.call_id) || !str(p.from_user_id)) return;
  await calls().handleCallSignal('call.offer', {
    call_id: str(p.call_id),
    call_kind: str(p.call_kind) || 'voice',
    from_user_id: str(p.from_user_id),
    sdp: parsedSdp(p.sdp),
    livekit: liveFlag(p.livekit),
  });
}

export function announceLoginAlert(): void {
  dispatchWindowEvent('korvallin:login-alert');
}

export async function checkLoginAlerts(): Promise<void> {
  announceLoginAlert();
}

export function suppressTelecomEnd(callId: string, now = Date.now()): void {
  endSuppressed.set(callId, now + END_SUPPRESSION_MS);
}

export function consumeTelecomEndSuppression(callId: string, now = Date.now()): boolean {
  const deadline = endSuppressed.get(callId);
  endSuppressed.delete(callId);
  return deadline !== undefined && now <= deadline;
}

export function acceptIncomingCallOnce(p: PushPayload, source: string): Promise<void> {
  const callId = str(p.call_id);
  if (!callId || !str(p.from_user_id)) return Promise.resolve();
  const running = acceptsInFlight.get(callId);
  if (running) {
    logTelecom(`duplicate answer joined callId=${callId} source=${source}`);
    return running;
  }
  const accept = (async () => {
    try {
      const session = calls().callSession();
      if (session?.id === callId && LIVE_STATES.has(session.state)) {
        logTelecom(`duplicate answer ignored callId=${callId} state=${session.state}`);
        return;
      }
      if (session?.id !== callId) await injectIncomingCallOffer(p);
      const now = calls().callSession();
      if (now?.id !== callId || now.state !== 'incoming') {
        logTelecom(`answer skipped callId=${callId} state=${now?.id === callId ? now.state : 'missing'}`);
        return;
      }
      const mic = await calls().ensureMicrophoneForCall();
      logWebrtc(`acceptIncomingCallOnce ${source} mic\n${calls().microphoneCheckSummary(mic)}`);
      if (mic.ok) await calls().acceptCall();
    } catch (error) {
      logTelecom(`acceptIncomingCallOnce FAIL callId=${callId} source=${source}`, error);
      showError(error);
    }
  })();
  acceptsInFlight.set(callId, accept);
  void accept.finally(() => {
    if (acceptsInFlight.get(callId) === accept) acceptsInFlight.delete(callId);
  });
  return accept;
}

export async function handleCallAction(p: PushPayload): Promise<void> {
  const action = str(p.call_action);
  if (action === CALL_ACCEPT) return acceptIncomingCallOnce(p, 'notification');
  if (action !== CALL_REJECT) return;
  if (calls().callSession()) return calls().rejectCall();
  if (str(p.call_id) && str(p.from_user_id)) {
    await api.sendCallSignal(str(p.from_user_id), str(p.call_id), 'reject', { call_kind: str(p.call_kind) || 'voice' });
  }
}

const TELECOM_LINES: Readonly<Record<string, string>> = { answer: 'onAnswer', reject: 'onReject', end: 'onDisconnect', abort: 'onAbort' };

export async function handleTelecomEvent(raw: unknown): Promise<void> {
  const p = parsePushPayload(raw) ?? {};
  const action = str(p.action);
  const callId = str(p.call_id);
  const line = TELECOM_LINES[action];
  logTelecom(line ? `${line} callId=${callId}` : `telecom event action=${action || 'unknown'} callId=${callId} outgoing=${str(p.outgoing)}`);
  if (!callId || !str(p.from_user_id)) return;
  try {
    const session = calls().callSession();
    if (action === 'answer') {
      const { call_id, from_user_id, caller_name, sdp, avatar_url } = p;
      await acceptIncomingCallOnce({ call_id, from_user_id, caller_name, sdp, avatar_url }, 'telecom');
    } else if (action === 'reject') {
      if (session?.id === callId) await calls().rejectCall();
      else await api.sendCallSignal(str(p.from_user_id), callId, 'reject', {});
    } else if (action === 'end' && session?.id === callId) {
      if (consumeTelecomEndSuppression(callId)) logTelecom(`telecom end suppressed callId=${callId}`);
      else await calls().endCall();
    }
  } catch (error) {
    logTelecom(`telecom handler FAIL callId=${callId || 'unknown'}`, error);
    showError(error);
  }
}

async function seedMessageFromPush(p: PushPayload): Promise<void> {
  const chatId = str(p.chat_id);
  const messageId = str(p.message_id);
  try {
    seedChatPreviewMessage(chatId, messageId || undefined);
    if (!messageId) return;
    const found = readList(recordOrEmpty(await api.listMessages(chatId, undefined, 20)).messages, readChatMessage).find(
      (m) => m.id === messageId,
    );
    if (found) appendMessage(found);
  } catch (error) {
    logTagged('push.open.seedMessage', error);
  }
}

export async function handlePushOpened(raw: unknown): Promise<void> {
  const p = parsePushPayload(raw);
  if (!p) return;
  const type = str(p.type);
  logPush(`push opened type=${type || 'unknown'}`);
  if (type === 'call') return injectIncomingCallOffer(p);
  if (type === 'update') return checkForUpdatesQuietly();
  if (type === 'login_alert') return announceLoginAlert();
  if (!str(p.chat_id)) return;
  await loadChats().catch(() => undefined);
  await seedMessageFromPush(p);
  openChat(str(p.chat_id), { messageId: str(p.message_id) || undefined });
}

export async function handlePushReceived(raw: unknown): Promise<void> {
  const p = parsePushPayload(raw);
  if (!p) return;
  const type = str(p.type);
  const callId = str(p.call_id);
  logPush(`push received type=${type || 'unknown'}`);
  if (type === 'call_accepted') {
    await calls().handleCallAcceptedOnAnotherDevice(callId, str(p.accepted_by_device_id)).catch((e: unknown) => logTagged('push.callAccepted', e));
  } else if ((type === 'call_end' || type === 'call_reject') && callId) {
    await calls().stopIncomingCallAlert(callId);
    const session = calls().callSession();
    if (session?.id === callId && LIVE_STATES.has(session.state)) {
      logPush(`call_end ignored for live session state=${session.state}`);
      return;
    }
    suppressTelecomEnd(callId);
    await calls().endTelecomCall(callId).catch((e: unknown) => logTagged('push.callEnd', e));
  } else if (type === 'call' && callId && str(p.from_user_id)) {
    if (!calls().callSession()) await injectIncomingCallOffer(p);
  } else if (type === 'update') {
    await checkForUpdatesQuietly();
  } else if (type === 'login_alert') {
    announceLoginAlert();
  }
}

async function registerDeviceToken(reason: string): Promise<void> {
  try {
    const token = str(await api.getFcmToken());
    if (!token) {
      logPush(`push token missing (${reason})`);
      return;
    }
    await api.registerPushToken(token, 'android');
    logPush(`push token registered (${reason}, len=${token.length})`);
  } catch (error) {
    logPush(`push token register failed (${reason})`);
    logTagged(`push.register.${reason}`, error);
  }
}

function scheduleTokenRetries(): void {
  retryTimers.forEach(clearTimeout);
  retryTimers = TOKEN_RETRIES_MS.map((ms) => setTimeout(() => void registerDeviceToken(`retry ${ms}ms`), ms));
}

export async function setupPush(): Promise<void> {
  if (appKind() === 'web') return refreshWebPushSubscription();
  try {
    await api.setupPush();
    logPush('push setup requested');
  } catch (error) {
    logPush('push setup failed');
    logTagged('push.setup', error);
    return;
  }
  await registerDeviceToken('setup');
  scheduleTokenRetries();
}

export async function teardownPush(): Promise<void> {
  if (appKind() === 'web') return unsubscribeWebPush();
  try {
    const token = str(await api.getFcmToken());
    if (token) await api.unregisterPushToken(token);
  } catch {
    // the registration dies with the server session anyway
  }
}

export async function checkPendingCall(): Promise<void> {
  try {
    const pending = parsePushPayload(await api.getPendingCall());
    if (!pending) return;
    if (str(pending.call_action)) await handleCallAction(pending);
    else if (str(pending.call_id) && str(pending.from_user_id)) {
      logPush(`pending call open callId=${str(pending.call_id)}`);
      await injectIncomingCallOffer(pending);
    }
  } catch (error) {
    logTagged('push.pendingCall', error);
  }
}

async function onForeground(): Promise<void> {
  logSystem('app foreground');
  setNativeForeground(true);
  await setupPush();
  api.connectRealtime().catch(() => undefined);
  logNetwork('Web' + 'Socket reconnect (foreground)');
  void checkPendingCall();
  void checkForUpdatesQuietly();
}

function onBackground(): void {
  logSystem('app background');
  setNativeForeground(false);
  if (calls().hasActiveCall()) {
    logNetwork('Web' + 'Socket kept alive during active call (background)');
    return;
  }
  api.disconnectRealtime().catch(() => undefined);
  logNetwork('Web' + 'Socket disconnect (background)');
}

const PLUGIN_EVENTS: ReadonlyArray<[HostEventName, (p: PushPayload) => unknown]> = [
  ['plugin:korvallin-mobile|fcm_token', (p) => {
    if (!str(p.token)) return;
    logPush('push token registered');
    return api.registerPushToken(str(p.token), 'android').catch((e: unknown) => logTagged('push.register', e));
  }],
  ['plugin:korvallin-mobile|push_received', handlePushReceived],
  ['plugin:korvallin-mobile|push_opened', handlePushOpened],
  ['plugin:korvallin-mobile|call_action', handleCallAction],
  ['plugin:korvallin-mobile|telecom_call_event', handleTelecomEvent],
  ['plugin:korvallin-mobile|pending_call_unlock', (p) => {
    if (!str(p.call_id) || !str(p.from_user_id)) return;
    logPush(`pending call unlock callId=${str(p.call_id)}`);
    return injectIncomingCallOffer(p);
  }],
  ['plugin:korvallin-mobile|app_background', onBackground],
  ['plugin:korvallin-mobile|app_foreground', onForeground],
];

export async function teardownPushListeners(): Promise<void> {
  const removers = pluginRemovers;
  pluginRemovers = [];
  for (const remove of removers) {
    try {
      remove();
    } catch {
      // already gone
    }
  }
  stopServiceWorkerMessages();
  retryTimers.forEach(clearTimeout);
  retryTimers = [];
}

export async function setupPushListeners(): Promise<void> {
  if (appKind() === 'web') {
    listenServiceWorkerMessages(handlePushOpened);
    return;
  }
  await teardownPushListeners();
  for (const [event, handle] of PLUGIN_EVENTS) {
    const remove = await listenHostEvent(event, (raw) => void handle(parsePushPayload(raw) ?? {}));
    pluginRemovers.push(remove);
  }
}

registerReset({ name: 'push registration', on: 'sign-out', phase: 'notifications', run: teardownPush });
registerReset({ name: 'push listeners', on: 'sign-out', phase: 'notifications', run: teardownPushListeners });
