// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeAll, expect, it, vi } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { clearDevLog, devLogFilter, logDev, toasts } from '../core/platform';
import DevLogScreen from './DevLogScreen.svelte';

beforeAll(stubAnimations);
afterEach(() => {
  clearDevLog();
  devLogFilter.set('ALL');
});

it('shows the last 300 of 5,000 network lines, copies all 5,000, and export fails outside the host', async () => {
  clearDevLog();
  for (let i = 0; i < 5000; i += 1) logDev('NETWORK', `GET /x ${i}`);
  const writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  render(DevLogScreen);
  await fireEvent.click(screen.getByRole('tab', { name: 'NETWORK' }));
  await screen.findByText('Показаны последние 300 из 5000 (всего 5001)');
  expect(document.querySelectorAll('.line')).toHaveLength(300);
  await fireEvent.click(screen.getByRole('button', { name: 'Копировать' }));
  await waitFor(() => expect(writeText).toHaveBeenCalledOnce());
  expect((writeText.mock.calls[0] as unknown as [string])[0].split('\n')).toHaveLength(5000);
  expect(get(toasts).map((t) => t.message)).toContain('Скопировано 5000 строк');
  await fireEvent.click(screen.getByRole('button', { name: 'Экспорт' }));
  await waitFor(() => expect(get(toasts).some((t) => t.type === 'error')).toBe(true));
  await fireEvent.click(screen.getByRole('tab', { name: 'VPN' }));
  await screen.findByText('Нет записей для фильтра «VPN»');
});
