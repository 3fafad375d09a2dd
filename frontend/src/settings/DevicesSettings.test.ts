// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { toasts } from '../core/platform';
import { setCurrentUser } from '../core/session';
import DevicesSettings from './DevicesSettings.svelte';

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeAll(stubAnimations);
afterEach(() => {
  bridge?.uninstall();
  bridge = null;
  setCurrentUser(null);
  sessionStorage.clear();
});

const DEVICES = [
  { id: 'd1', device_name: 'Этот ПК', is_current: true, platform: 'windows', can_terminate: false },
  { id: 'd2', device_name: 'Pixel', platform: 'android', location_label: '', device_type: '', can_terminate: true },
  { id: 'd3', device_name: 'Новый ноутбук', platform: 'web', can_terminate: false },
];

describe('devices page in the desktop client', () => {
  it('opens without the gate or the QR button; only other devices can be ended, a locked one not', async () => {
    let ended = '';
    bridge = installFakeBridge((cmd, args) => {
      if (cmd === 'list_devices') return { devices: ended ? DEVICES.filter((d) => d.id !== ended) : DEVICES };
      if (cmd === 'list_device_login_history') throw new Error('history down');
      if (cmd === 'terminate_device') ended = String(args.deviceId);
      return { ok: true };
    });
    render(DevicesSettings);
    await screen.findByText('Этот ПК · это устройство');
    expect(screen.queryByText('Подтвердите аккаунт')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Войти по QR' })).toBeNull();
    expect(screen.getByText('Unknown location, android')).toBeTruthy();
    expect(screen.getByText('История пока пуста')).toBeTruthy();
    const ends = screen.getAllByRole('button', { name: 'Завершить' }) as HTMLButtonElement[];
    expect(ends.map((b) => b.disabled)).toEqual([false, true]);
    await fireEvent.click(ends[0]);
    await waitFor(() => expect(screen.queryByText('Pixel')).toBeNull());
    expect(get(toasts).map((t) => t.message)).toContain('Сессия завершена');
    expect(bridge.commands().filter((c) => c.cmd === 'terminate_device')).toHaveLength(1);
  });
});

describe('devices page in a browser', () => {
  it('asks once per tab and user, then lists the devices', async () => {
    setCurrentUser({ id: 'u7' });
    const first = render(DevicesSettings);
    await screen.findByText('После подтверждения покажем ваши устройства и историю входов.');
    await fireEvent.click(screen.getByRole('button', { name: 'Подтвердить' }));
    expect(sessionStorage.getItem('tarnivelkos:devices-access-v1:u7')).toBe('1');
    first.unmount();
    render(DevicesSettings);
    expect(screen.queryByRole('button', { name: 'Подтвердить' })).toBeNull();
  });
});
