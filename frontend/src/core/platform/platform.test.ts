// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';

const WINDOWS_10 = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/126 Safari/537.36';
const ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126 Mobile Safari/537.36';

async function freshPlatform() {
  vi.resetModules();
  return import('./platform');
}

function setUserAgent(ua: string) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete (window as { __KORVALLIN_IPC__?: unknown }).__KORVALLIN_IPC__;
});

describe('desktop name', () => {
  it.each([
    [null, 'Windows PC'],
    [WINDOWS_10, 'Windows 11 PC'],
    ['Mozilla/5.0 (Windows NT 6.1; WOW64)', 'Windows PC'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Linux PC'],
    ['SomethingElse/1.0', 'Desktop'],
  ])('%s gives %s', async (ua, name) => {
    const { desktopName } = await freshPlatform();
    expect(desktopName(ua)).toBe(name);
  });
});

describe('platform and identity', () => {
  it('reads a browser on an Android phone as android without a hardware id', async () => {
    setUserAgent(ANDROID);
    const p = await freshPlatform();
    expect(p.appKind()).toBe('web');
    expect(p.platformKind()).toBe('android');
    expect(p.deviceIdentity()).toMatchObject({ platform: 'android', deviceName: 'Android', hardwareId: '' });
  });

  it('names a plain desktop browser as web', async () => {
    setUserAgent(WINDOWS_10);
    const p = await freshPlatform();
    expect(p.platformKind()).toBe('web');
    expect(p.deviceIdentity()).toMatchObject({ deviceName: 'Browser', platform: 'web', deviceType: 'Web browser' });
  });

  it('keeps one random id across calls and spreads auth fields under both spellings', async () => {
    const p = await freshPlatform();
    const first = p.deviceIdentity().clientDeviceId;
    expect(first).toMatch(/^[0-9a-f-]{36}$/);
    expect(p.deviceIdentity().clientDeviceId).toBe(first);
    const auth = p.deviceFieldsForAuth();
    expect(auth.client_device_id).toBe(first);
    expect(auth.device_type).toBe(auth.deviceType);
  });

  it.each([
    ['0123456789abcdef0123456789abcdef', '764dc463-38d3-77ac-0ec3-43cbb9d351a8'],
    ['machine-Ä', 'e2231697-8bbf-2b66-9127-c605863128b3'],
  ])('derives the machine-bound id of %s', async (machineId, expected) => {
    const p = await freshPlatform();
    expect(await p.machineBoundDeviceId(machineId)).toBe(expected);
  });

  it('binds the id to the machine once on the desktop host, and never rebinds', async () => {
    setUserAgent(WINDOWS_10);
    let machineId = ' 0123456789abcdef0123456789abcdef\n';
    const bridge = installFakeBridge((cmd) => (cmd === 'account_machine_id' ? machineId : null));
    const p = await freshPlatform();
    const random = p.deviceIdentity().clientDeviceId;
    await Promise.all([p.ensureMachineBoundDeviceId(), p.ensureMachineBoundDeviceId()]);
    expect(bridge.commands().filter((c) => c.cmd === 'account_machine_id')).toHaveLength(1);
    const bound = p.deviceIdentity();
    expect(bound.clientDeviceId).toBe('764dc463-38d3-77ac-0ec3-43cbb9d351a8');
    expect(bound.clientDeviceId).not.toBe(random);
    expect(bound).toMatchObject({ platform: 'windows', deviceName: 'Windows 11 PC', hardwareId: machineId.trim() });
    expect(localStorage.getItem('brenvask.device.machine_bound')).toBe('1');

    machineId = 'another-machine';
    const restarted = await freshPlatform();
    await restarted.ensureMachineBoundDeviceId();
    expect(restarted.deviceIdentity().clientDeviceId).toBe('764dc463-38d3-77ac-0ec3-43cbb9d351a8');
  });

  it('leaves the id alone when the machine id is not a string or fails', async () => {
    installFakeBridge((cmd) => {
      if (cmd === 'account_machine_id') throw new Error('no machine id');
      return null;
    });
    const p = await freshPlatform();
    const before = p.deviceIdentity().clientDeviceId;
    await p.ensureMachineBoundDeviceId();
    expect(p.deviceIdentity()).toMatchObject({ clientDeviceId: before, hardwareId: '' });
    expect(localStorage.getItem('brenvask.device.machine_bound')).toBeNull();
  });

  it('survives a storage that throws', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const p = await freshPlatform();
    const id = p.deviceIdentity().clientDeviceId;
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(p.deviceIdentity().clientDeviceId).toBe(id);
  });
});
