// The devices page's gate: asked once per browser tab and user, never in the desktop client.
import { appKind, isAndroid } from '../core/platform';

const KEY = 'tarnivelkos:devices-access-v1';

export const devicesGateNeeded = (desktop: boolean): boolean => !desktop && !(appKind() === 'desktop' && !isAndroid());

export function devicesAccessGranted(userId: string): boolean {
  try {
    return Boolean(userId) && sessionStorage.getItem(`${KEY}:${userId}`) === '1';
  } catch {
    return false;
  }
}

export function grantDevicesAccess(userId: string): void {
  if (!userId) return;
  try {
    sessionStorage.setItem(`${KEY}:${userId}`, '1');
  } catch {
    // without storage the page still opens for this visit
  }
}

export interface DeviceSession {
  readonly id: string;
  readonly device_name?: string;
  readonly is_current?: boolean;
  readonly location_label?: string;
  readonly device_type?: string;
  readonly platform?: string;
  readonly can_terminate?: boolean;
}

export interface LoginHistoryEvent {
  readonly id: string;
  readonly device_name?: string;
  readonly location_label?: string;
  readonly device_type?: string;
  readonly platform?: string;
  readonly created_at?: string;
  readonly is_trusted?: boolean;
}

const place = (e: { location_label?: string }) => (typeof e.location_label === 'string' && e.location_label) || 'Unknown location';
const kind = (e: { device_type?: string; platform?: string }) =>
  (typeof e.device_type === 'string' && e.device_type) || (typeof e.platform === 'string' ? e.platform : '');

export const deviceLine = (d: DeviceSession) => `${place(d)}, ${kind(d)}`;
export const historyLine = (e: LoginHistoryEvent) => `${place(e)} · ${kind(e)}`;

export function loginTime(iso: unknown): string {
  const d = new Date(typeof iso === 'string' ? iso : '');
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit' });
}
