// @vitest-environment jsdom
import { render, screen } from '@testing-library/svelte';
import { afterEach, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import DeveloperSettings from './DeveloperSettings.svelte';

afterEach(() => vi.useRealTimers());

it('refreshes the figures every 5 s and keeps the last good ones through a failure', async () => {
  vi.useFakeTimers();
  let uptime: unknown = 90061;
  const bridge = installFakeBridge((cmd) => {
    if (cmd === 'get_runtime_stats') {
      if (uptime === 'fail') throw new Error('down');
      return { uptime_sec: uptime, memory_mb: '512', memory_sys_mb: 2048, db_latency_ms: 9.46 };
    }
    if (cmd === 'get_client_memory') return { memory_mb: 100, memory_total_mb: 0 };
    return null;
  });
  render(DeveloperSettings);
  await vi.advanceTimersByTimeAsync(0);
  expect(screen.getByText('1 д 1 ч')).toBeTruthy();
  expect(screen.getByText('512.0 MB (25.0%)')).toBeTruthy();
  expect(screen.getByText('9.5 ms')).toBeTruthy();
  expect(screen.getByText('100.0 MB (0.0%)')).toBeTruthy();
  uptime = 3660;
  await vi.advanceTimersByTimeAsync(5000);
  expect(screen.getByText('1 ч 1 мин')).toBeTruthy();
  uptime = 'fail';
  await vi.advanceTimersByTimeAsync(5000);
  expect(screen.getByText('1 ч 1 мин')).toBeTruthy();
  expect(screen.queryByText(/Не удалось загрузить мониторинг/)).toBeNull();
  bridge.uninstall();
});

it('the microphone experiment asks in the click and reads whether the request reached the prompt', async () => {
  let count: unknown = 2;
  const bridge = installFakeBridge((cmd) => (cmd === 'get_webview_mic_diag' ? { request_count: count, last_grant: 'audio', last_resources: '' } : null));
  const getUserMedia = vi.fn(() => Promise.resolve({ getTracks: () => [{ stop: vi.fn() }] }));
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia } });
  try {
    render(DeveloperSettings);
    const button = screen.getByRole('button', { name: 'Проверить микрофон' });
    // [request count seen, what the page concludes]
    for (const [seen, answer] of [[2, 'да'], [2, 'нет'], ['x', 'неизвестно']] as const) {
      count = seen;
      button.click();
      expect(getUserMedia).toHaveBeenCalledTimes(1); // inside the click, before anything is awaited
      getUserMedia.mockClear();
      await screen.findByText(answer);
    }
    expect(screen.getByText('SUCCESS')).toBeTruthy();
    expect(screen.getAllByText('-', { selector: 'dd' })).toHaveLength(2); // no count, no resources
  } finally {
    bridge.uninstall();
  }
});
