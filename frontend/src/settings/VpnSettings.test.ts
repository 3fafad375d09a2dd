// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { installWebCommandFallback } from '../core/transport/webRuntime';
import VpnSettings from './VpnSettings.svelte';

afterEach(() => installWebCommandFallback(null));

describe('VPN page in web mode', () => {
  it('shows the fixed status, and a switch refused by the browser shows why', async () => {
    const WEB_ONLY = 'VPN доступен только в приложении Android/Windows';
    installWebCommandFallback(async (cmd) => {
      if (cmd === 'vpn_status') return { connected: false, connecting: false, region: 'Netherlands', city: 'Amsterdam', server: 'TARNIVElkos NL-1' };
      if (cmd === 'vpn_info') throw new Error('offline');
      throw new Error(WEB_ONLY);
    });
    const { container } = render(VpnSettings);
    await screen.findByText('Отключено');
    expect(container.querySelector('[data-ptt-ignore]')).not.toBeNull();
    await fireEvent.click(screen.getByRole('switch', { name: 'Выключено' }));
    await screen.findByText(WEB_ONLY);
    expect(screen.getByRole('switch', { name: 'Выключено' }).getAttribute('aria-checked')).toBe('false');
  });
});
