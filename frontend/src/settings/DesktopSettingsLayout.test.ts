// @vitest-environment jsdom
import { render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { navigate, resetRoute, route } from '../core/session';
import DesktopSettingsLayout from '../shell/DesktopSettingsLayout.svelte';
import './routes';

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeAll(stubAnimations);
afterEach(() => bridge?.uninstall());

describe('desktop settings panel', () => {
  it('turns the deletion route into the interface page and lights the entry of the route it follows', async () => {
    bridge = installFakeBridge((cmd) => (cmd === 'app_version' ? '1.0.0' : null));
    resetRoute({ name: 'settings' });
    navigate({ name: 'settings-delete-account' });
    render(DesktopSettingsLayout, { desktopBuild: true });
    expect(get(route).name).toBe('settings-interface');
    await screen.findByText('Тема');
    expect(screen.queryByText('Удалить аккаунт')).toBeNull();

    navigate({ name: 'settings-blocked' });
    await screen.findByText('Нет заблокированных пользователей');
    expect(document.querySelector('[aria-current="page"]')?.textContent?.trim()).toBe('Приватность');
  });
});
