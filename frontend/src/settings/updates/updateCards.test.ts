// @vitest-environment jsdom
import { render, screen } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../../testing/animations';
import { type CheckDialogView, type UpdatePhase, type UpdatesState } from '../../core/platform';
import { resetUpdates, seedUpdates } from '../../../testing/updates';
import UpdateBanner from './UpdateBanner.svelte';
import UpdateCheckDialog from './UpdateCheckDialog.svelte';
import UpdateDialog from './UpdateDialog.svelte';
import UpdateReadyBanner from './UpdateReadyBanner.svelte';

const INFO = { current_version: '1.0.0', latest_version: '1.1.0', available: true, download_url: 'https://x/app.apk', apk_size_bytes: 2 * 1024 * 1024, release_notes: '', mandatory: false };
beforeAll(stubAnimations);

const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent?.trim());

afterEach(resetUpdates);

describe('update cards', () => {
  it.each<[string, UpdatePhase, boolean, boolean]>([
    ['available', { name: 'available' }, false, true],
    ['dismissed', { name: 'available' }, true, false],
    ['downloading', { name: 'downloading', step: 'downloading' }, false, false],
  ])('the banner when %s', (_name, phase, dismissed, shown) => {
    seedUpdates({ info: INFO, phase, dismissed });
    render(UpdateBanner);
    expect(screen.queryByRole('region', { name: 'Доступно обновление приложения' }) !== null).toBe(shown);
    if (shown) expect(screen.getByText('Версия 1.1.0 · 2.0 MB')).toBeTruthy();
  });

  it('the ready banner shows only for a ready update not put off', () => {
    seedUpdates({ phase: { name: 'ready' } });
    const { unmount } = render(UpdateReadyBanner);
    expect(screen.getByRole('region', { name: 'Обновление готово' })).toBeTruthy();
    unmount();
    seedUpdates({ readyBannerHidden: true });
    render(UpdateReadyBanner);
    expect(screen.queryByRole('region', { name: 'Обновление готово' })).toBeNull();
  });

  it.each<[UpdatePhase, string[]]>([
    [{ name: 'ready' }, ['x', 'Установить']],
    [{ name: 'failed', error: 'Соединение оборвалось.' }, ['x', 'Повторить', 'Скачать в браузере', 'Закрыть']],
    [{ name: 'downloading', step: 'downloading' }, ['x']],
    [{ name: 'idle' }, ['x', 'Закрыть']],
  ])('the progress dialog in phase %o offers %j', (phase, offered) => {
    seedUpdates({ dialogOpen: true, phase, progress: { percent: 0, loaded: 1024, total: 0 } });
    render(UpdateDialog);
    expect(buttons().filter((b) => b !== '')).toEqual(offered);
    expect(screen.queryByText('Соединение оборвалось.') !== null).toBe(phase.name === 'failed');
    expect(screen.getByText('1.0 KB / 1.0 KB')).toBeTruthy();
  });

  it('a total of 0 shows only the loaded size', () => {
    seedUpdates({ dialogOpen: true, phase: { name: 'idle' } });
    render(UpdateDialog);
    expect(screen.getByText('0 B')).toBeTruthy();
  });

  it.each<[CheckDialogView, Partial<UpdatesState>, string]>([
    ['checking', { info: INFO, phase: { name: 'checking' } }, 'Проверка обновлений...'],
    ['available', { info: INFO }, 'Доступно обновление'],
    ['up_to_date', { info: { ...INFO, available: false } }, 'У вас установлена актуальная версия приложения.'],
    ['failed', { info: null }, 'Не удалось проверить обновления'],
  ])('the check dialog when %s', (_view, seed, text) => {
    seedUpdates({ checkDialogOpen: true, ...seed });
    render(UpdateCheckDialog, { open: true });
    expect(screen.getByRole('dialog', { name: 'Проверка обновлений' }).textContent).toContain(text);
  });
});
