// @vitest-environment jsdom
import { afterEach, expect, it } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { deviceIdentity } from '../core/platform';
import { requestQrCode } from './qrStart';

let bridge: ReturnType<typeof installFakeBridge> | undefined;
afterEach(() => bridge?.uninstall());

it('asks for the desktop code with the device id the window keeps after signing in', async () => {
  localStorage.clear();
  bridge = installFakeBridge((cmd) => (cmd === 'account_machine_id' ? 'machine-1' : { token: 't' }));
  await requestQrCode();
  const asked = bridge.commands().find((c) => c.cmd === 'qr_login_create');
  expect(asked?.args.clientDeviceId).toBe(deviceIdentity().clientDeviceId);
  expect(localStorage.getItem('brenvask.device.machine_bound')).toBe('1');
});
