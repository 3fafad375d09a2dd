// Web push in the browser: the service-worker subscription, its registration with the server, tapped notifications.
import { nonEmptyText } from '../model/guards';
import { recordOrEmpty } from '../model/readers';
import { api } from '../api/api';
import { logPush, logTagged } from '../platform/devLog';
import { appKind } from '../platform/platform';

export type EnableWebPushResult = 'enabled' | 'needs_install' | 'server_disabled' | 'denied' | 'unsupported';

let swListener: ((e: MessageEvent) => void) | null = null;

export function isWebPushSupported(): boolean {
  return (
    typeof window !== 'undefined' &&
    appKind() === 'web' &&
    window.isSecureContext &&
    'serviceWorker' in navigator &&
    'PushManager' in window &&
    'Notification' in window
  );
}

export function notificationPermission(): NotificationPermission | 'unsupported' {
  if (typeof window === 'undefined' || !('Notification' in window)) return 'unsupported';
  return Notification.permission;
}

export function isIosDevice(): boolean {
  if (typeof navigator === 'undefined') return false;
  const ua = navigator.userAgent.toLowerCase();
  return /iphone|ipad|ipod/.test(ua) || (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
}

export function isStandaloneDisplay(): boolean {
  if (typeof window === 'undefined') return false;
  const media = (q: string) => typeof window.matchMedia === 'function' && window.matchMedia(q).matches;
  return media('(display-mode: standalone)') || media('(display-mode: fullscreen)') || (navigator as { standalone?: boolean }).standalone === true;
}

export const needsHomeScreenInstall = () => isIosDevice() && !isStandaloneDisplay();
/** The banner never offers web push. */
export const webPushBannerAllowed = () => false;
export const webPushPlatform = () => (isIosDevice() ? 'ios-web' : 'web');

export function base64UrlToBytes(text: string): Uint8Array {
  const padded = text.replace(/-/g, '+').replace(/_/g, '/').padEnd(Math.ceil(text.length / 4) * 4, '=');
  return Uint8Array.from(atob(padded), (c) => c.charCodeAt(0));
}

export const subscriptionToken = (sub: PushSubscription) => JSON.stringify(sub.toJSON());

async function serviceWorkerRegistration(): Promise<ServiceWorkerRegistration> {
  // The worker lives beside the page (under /app/ in web mode), so its scope is the page's.
  const existing = await navigator.serviceWorker.getRegistration();
  if (!existing) await navigator.serviceWorker.register(new URL('sw.js', document.baseURI));
  return navigator.serviceWorker.ready;
}

async function registerSubscription(sub: PushSubscription): Promise<void> {
  await api.registerPushToken(subscriptionToken(sub), webPushPlatform());
}

export async function enableWebPush(): Promise<EnableWebPushResult> {
  if (!isWebPushSupported()) return 'unsupported';
  if (needsHomeScreenInstall()) return 'needs_install';
  const config = recordOrEmpty(await api.getWebPushConfig());
  const publicKey = nonEmptyText(config.public_key);
  if (config.enabled === false || !publicKey) return 'server_disabled';
  let permission = Notification.permission;
  if (permission === 'default') permission = await Notification.requestPermission();
  if (permission !== 'granted') return 'denied';
  const registration = await serviceWorkerRegistration();
  const sub =
    (await registration.pushManager.getSubscription()) ??
    (await registration.pushManager.subscribe({
      userVisibleOnly: true,
      applicationServerKey: base64UrlToBytes(publicKey) as BufferSource,
    }));
  await registerSubscription(sub);
  logPush('web push registered');
  return 'enabled';
}

export async function refreshWebPushSubscription(): Promise<void> {
  if (!isWebPushSupported() || Notification.permission !== 'granted') return;
  try {
    const sub = await (await serviceWorkerRegistration()).pushManager.getSubscription();
    if (!sub) return;
    await registerSubscription(sub);
    logPush('web push subscription refreshed');
  } catch (error) {
    logTagged('webPush.refresh', error);
  }
}

export async function unsubscribeWebPush(): Promise<void> {
  if (!isWebPushSupported()) return;
  const sub = await (await navigator.serviceWorker.ready).pushManager.getSubscription();
  if (!sub) return;
  await api.unregisterPushToken(subscriptionToken(sub)).catch(() => undefined);
  await sub.unsubscribe().catch(() => undefined);
  logPush('web push unregistered');
}

export function listenServiceWorkerMessages(onOpened: (payload: unknown) => unknown): void {
  if (swListener || typeof navigator === 'undefined' || !('serviceWorker' in navigator)) return;
  swListener = (e: MessageEvent) => {
    const data = e.data as { type?: unknown; payload?: unknown } | null;
    if (data?.type === 'push_opened' && data.payload) void onOpened(data.payload);
  };
  navigator.serviceWorker.addEventListener('message', swListener);
}

export function stopServiceWorkerMessages(): void {
  if (!swListener) return;
  navigator.serviceWorker.removeEventListener('message', swListener);
  swListener = null;
}
