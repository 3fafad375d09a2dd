// @vitest-environment jsdom
import { render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { activeCall } from '../../testing/callFixtures';
import CallChip from './CallChip.svelte';
import CallRail from './CallRail.svelte';
import { callMinimized, callSession, type ActiveCall } from './session';

vi.mock('./facade', async () => (await import('../../testing/callFacadeSpies')).facadeSpies);

const call = (extra: Partial<ActiveCall> = {}) =>
  activeCall({ peer: { id: 'u-anna', first_name: 'Анна', last_name: 'Петрова' }, state: 'outgoing', ...extra });

describe('minimised call widgets', () => {
  beforeEach(() => {
    stubAnimations();
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => {
    vi.useRealTimers();
    callSession.set(null);
    callMinimized.set(false);
  });

  it('follows the state: calling, accepting, connecting, then the running time', async () => {
    // A new call brings the overlay forward; the user minimises it afterwards.
    callSession.set(call());
    callMinimized.set(true);
    render(CallChip);
    render(CallRail);
    const chip = screen.getByRole('button', { name: 'Вернуться к звонку' });
    const timer = () => screen.getAllByRole('button', { name: 'Развернуть звонок' })[1].textContent?.trim();
    expect([chip.textContent, timer()]).toEqual([expect.stringContaining('Вызов...'), 'Вызов']);
    for (const [state, chipText, railText] of [
      ['accepting', 'Принимаем...', 'Прим.'],
      ['connecting', 'Соединение...', 'Соед.'],
    ] as const) {
      callSession.set(call({ state }));
      await vi.advanceTimersByTimeAsync(0);
      expect([chip.textContent, timer()]).toEqual([expect.stringContaining(chipText), railText]);
    }
    callSession.set(call({ state: 'active', startedAt: Date.now() - 65_000 }));
    await vi.advanceTimersByTimeAsync(1_000);
    expect([chip.textContent, timer()]).toEqual([expect.stringContaining('Идёт звонок · 01:06'), '01:06']);
    expect(chip.textContent).toContain('Анна Петрова');

    callSession.set(call({ state: 'active', startedAt: Date.now() + 60_000 }));
    await vi.advanceTimersByTimeAsync(0);
    expect([chip.textContent, timer()]).toEqual([expect.stringContaining('00:00'), '00:00']);
  });

  it('never shows for a ringing incoming call, and the chip hides while the overlay is up', async () => {
    callSession.set(call({ state: 'incoming', localInitiated: false }));
    callMinimized.set(true);
    render(CallChip);
    render(CallRail);
    expect(screen.queryByRole('button', { name: 'Вернуться к звонку' })).toBeNull();
    expect(screen.queryByRole('group', { name: 'Управление звонком' })).toBeNull();
    callSession.set(call({ state: 'active', startedAt: Date.now() }));
    callMinimized.set(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.queryByRole('button', { name: 'Вернуться к звонку' })).toBeNull();
  });
});
