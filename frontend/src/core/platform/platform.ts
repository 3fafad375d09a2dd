// Which platform the page runs on, which device this install is.
import { currentTransport, hostCommand, type TransportKind } from '../transport/transport';
import { readString, writeString } from './storage';

export type PlatformKind = 'android' | 'desktop' | 'web';

export interface DeviceFields {
  readonly clientDeviceId: string;
  readonly deviceName: string;
  readonly platform: 'windows' | 'android' | 'web';
  readonly deviceType: string;
  readonly hardwareId: string;
}

const DEVICE_ID_KEY = 'brenvask.device.id';
const MACHINE_BOUND_KEY = 'brenvask.device.machine_bound';

let hardwareId = '';
let machineBound: Promise<void> | null = null;

function userAgent(): string | null {
  return typeof navigator === 'undefined' ? null : navigator.userAgent;
}

/** The one fact screens read about where the page runs: in the host's window or in a browser tab. */
export function appKind(): TransportKind {
  return currentTransport().kind;
}

export function isAndroid(): boolean {
  return /\bandroid\b/i.test(userAgent() ?? '');
}

export function isAndroidHost(): boolean {
  return appKind() === 'desktop' && isAndroid();
}

export function platformKind(): PlatformKind {
  if (isAndroid()) return 'android';
  return appKind();
}

export function desktopName(ua: string | null): string {
  if (ua === null) return 'Windows PC';
  if (/windows nt 10/i.test(ua)) return 'Windows 11 PC';
  if (ua.includes('Windows NT')) return 'Windows PC';
  if (ua.includes('Mac OS X')) return 'Mac';
  if (ua.includes('Linux')) return 'Linux PC';
  return 'Desktop';
}

/** Kept in memory too, so a storage that refuses writes still gives one id for the page's life. */
let memoryDeviceId: string | null = null;

function rememberDeviceId(id: string): void {
  memoryDeviceId = id;
  writeString(DEVICE_ID_KEY, id);
}

function storedDeviceId(): string {
  const stored = readString(DEVICE_ID_KEY)?.trim();
  if (stored) return stored;
  if (!memoryDeviceId) rememberDeviceId(crypto.randomUUID());
  return memoryDeviceId as string;
}

export function deviceIdentity(): DeviceFields {
  const clientDeviceId = storedDeviceId();
  switch (platformKind()) {
    case 'android':
      return { clientDeviceId, deviceName: 'Android', platform: 'android', deviceType: 'Android phone', hardwareId };
    case 'desktop': {
      const name = desktopName(userAgent());
      return { clientDeviceId, deviceName: name, platform: 'windows', deviceType: name, hardwareId };
    }
    case 'web':
      return { clientDeviceId, deviceName: 'Browser', platform: 'web', deviceType: 'Web browser', hardwareId: '' };
  }
}

export interface AuthDeviceFields {
  readonly clientDeviceId: string;
  readonly client_device_id: string;
  readonly deviceName: string;
  readonly device_name: string;
  readonly platform: string;
  readonly deviceType: string;
  readonly device_type: string;
  readonly hardwareId: string;
  readonly hardware_id: string;
}

export function deviceFieldsForAuth(): AuthDeviceFields {
  const d = deviceIdentity();
  return {
    clientDeviceId: d.clientDeviceId,
    client_device_id: d.clientDeviceId,
    deviceName: d.deviceName,
    device_name: d.deviceName,
    platform: d.platform,
    deviceType: d.deviceType,
    device_type: d.deviceType,
    hardwareId: d.hardwareId,
    hardware_id: d.hardwareId,
  };
}

/** UUID-shaped id derived from the machine identifier (no version or variant bits). */
export async function machineBoundDeviceId(machineId: string): Promise<string> {
  const bytes = new TextEncoder().encode(`tarnivelkos:device:${machineId}`);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  const hex = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('').slice(0, 32);
  return [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20, 32)].join('-');
}

/** Without a host the command fails, and the id stays unbound. */
async function readMachineId(): Promise<string> {
  try {
    const answer = await hostCommand('account_machine_id');
    return typeof answer === 'string' ? answer.trim() : '';
  } catch {
    return '';
  }
}

async function bindDeviceId(): Promise<void> {
  const machineId = await readMachineId();
  hardwareId = machineId;
  if (machineId === '') return;
  const stored = readString(DEVICE_ID_KEY)?.trim();
  if (stored && readString(MACHINE_BOUND_KEY) === '1') return;
  rememberDeviceId(await machineBoundDeviceId(machineId));
  writeString(MACHINE_BOUND_KEY, '1');
}

/** Binds the device id to the machine once per page life; every caller shares one promise. */
export function ensureMachineBoundDeviceId(): Promise<void> {
  machineBound ??= bindDeviceId();
  return machineBound;
}

export function deviceGlyphName(platform: string): 'phone' | 'devices' {
  return platform === 'android' ? 'phone' : 'devices';
}
