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

it('copies the last call report, and keeps a diagnostics report when the clipboard refuses it', async () => {
  const writeText = vi.fn((text: string) => (text.includes('diag-') ? Promise.reject(new Error('denied')) : Promise.resolve()));
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { enumerateDevices: () => Promise.resolve([]), getUserMedia: () => Promise.reject(new DOMException('no', 'NotAllowedError')) },
  });
  render(DevLogScreen);
  await fireEvent.click(screen.getByRole('button', { name: 'Отчёт звонка' }));
  await screen.findByText(/^callId=|^Нет данных звонка$/);
  expect(get(toasts).map((t) => t.message)).toContain('Отчёт последнего звонка скопирован');
  await fireEvent.click(screen.getByRole('button', { name: 'Диагностика' }));
  await waitFor(() => expect(get(toasts).map((t) => t.message)).toContain('Отчёт сохранён на устройстве'));
  expect(screen.queryByText('Диагностика…')).toBeNull();
});
