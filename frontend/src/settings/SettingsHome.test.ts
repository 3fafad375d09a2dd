// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { toasts, updateCheckDialogOpen } from '../core/platform';
import { setCurrentUser } from '../core/session';
import SettingsHome from './SettingsHome.svelte';

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeAll(stubAnimations);
afterEach(() => {
  bridge?.uninstall();
  setCurrentUser(null);
});

function desktopHost() {
  bridge = installFakeBridge((cmd) => {
    if (cmd === 'app_version') return '1.2.3';
    if (cmd === 'friend_invite_status') return { invite_count: 3 };
    return null;
  });
  return bridge;
}

const user = (profile_extra: unknown) => ({ id: 'u1', username: 'vera', first_name: 'Guest', last_name: '', profile_extra });
const rowLabels = () => Array.from(document.querySelectorAll('section')[0].querySelectorAll('.label'), (e) => e.textContent);

describe('settings home in the desktop host', () => {
  it('shows the version and invite count; "Проверить обновления" twice gives one toast and no dialog', async () => {
    desktopHost();
    setCurrentUser(user({}));
    render(SettingsHome);
    await screen.findByText('1.2.3');
    await screen.findByText('Приглашено: 3');
    const check = screen.getByRole('button', { name: /Проверить обновления/ });
    await fireEvent.click(check);
    await fireEvent.click(check);
    expect(get(toasts).filter((t) => t.message === 'Обновления ПК-клиента ставятся с сайта')).toHaveLength(1);
    expect(get(updateCheckDialogOpen)).toBe(false);
    expect(screen.queryByRole('dialog', { name: 'Проверка обновлений' })).toBeNull();
  });

  it('a guest gets the confirmation row, no invite row, and its invite status is never asked', async () => {
    desktopHost();
    setCurrentUser(user({ temporary_account: true }));
    render(SettingsHome);
    await screen.findByText('1.2.3');
    expect(rowLabels()).toEqual(['Подтвердить аккаунт', 'Интерфейс', 'Приватность', 'Устройства', 'Чаты', 'Звонки', 'Хранилище']);
    expect(bridge!.commands().map((c) => c.cmd)).not.toContain('friend_invite_status');
  });

  // Last: the unlock lasts the page.
  it('seven taps on the version add the developer pages to the list', async () => {
    desktopHost();
    setCurrentUser(user({}));
    render(SettingsHome);
    await screen.findByText('1.2.3');
    const version = screen.getByRole('button', { name: /Версия приложения/ });
    for (let i = 0; i < 6; i += 1) await fireEvent.click(version);
    expect(rowLabels()).not.toContain('Для разработчиков');
    await fireEvent.click(version);
    expect(rowLabels().slice(-2)).toEqual(['Для разработчиков', 'Логи']);
  });
});
