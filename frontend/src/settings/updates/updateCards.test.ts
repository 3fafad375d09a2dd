// @vitest-environment jsdom
import { render, screen } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../../testing/animations';
import { type UpdateCheckStatus, type UpdateState } from '../../core/platform';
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
  it.each<[string, UpdateState, boolean, boolean]>([
    ['available', 'available', false, true],
    ['dismissed', 'available', true, false],
    ['downloading', 'downloading', false, false],
  ])('the banner when %s', (_name, state, dismissed, shown) => {
    seedUpdates({ info: INFO, phase: state, dismissed });
    render(UpdateBanner);
    expect(screen.queryByRole('region', { name: 'Доступно обновление приложения' }) !== null).toBe(shown);
    if (shown) expect(screen.getByText('Версия 1.1.0 · 2.0 MB')).toBeTruthy();
  });

  it('the ready banner shows only for a ready update not put off', () => {
    seedUpdates({ phase: 'ready' });
    const { unmount } = render(UpdateReadyBanner);
    expect(screen.getByRole('region', { name: 'Обновление готово' })).toBeTruthy();
    unmount();
    seedUpdates({ readyBannerHidden: true });
    render(UpdateReadyBanner);
    expect(screen.queryByRole('region', { name: 'Обновление готово' })).toBeNull();
  });

  it.each<[UpdateState, string[]]>([
    ['ready', ['x', 'Установить']],
    ['error', ['x', 'Повторить', 'Скачать в браузере', 'Закрыть']],
    ['downloading', ['x']],
    ['idle', ['x', 'Закрыть']],
  ])('the progress dialog in state %s offers %j', (state, offered) => {
    seedUpdates({ dialogOpen: true, phase: state, error: 'Соединение оборвалось.', progress: { percent: 0, loaded: 1024, total: 0 } });
    render(UpdateDialog);
    expect(buttons().filter((b) => b !== '')).toEqual(offered);
    expect(screen.queryByText('Соединение оборвалось.') !== null).toBe(state === 'error');
    expect(screen.getByText('1.0 KB / 1.0 KB')).toBeTruthy();
  });

  it('a total of 0 shows only the loaded size', () => {
    seedUpdates({ dialogOpen: true, phase: 'idle' });
    render(UpdateDialog);
    expect(screen.getByText('0 B')).toBeTruthy();
  });

  it.each<[UpdateCheckStatus, string]>([
    ['checking', 'Проверка обновлений...'],
    ['available', 'Доступно обновление'],
    ['up_to_date', 'У вас установлена актуальная версия приложения.'],
    ['error', 'Не удалось проверить обновления'],
  ])('the check dialog when %s', (status, text) => {
    seedUpdates({ info: INFO, check: status });
    render(UpdateCheckDialog, { open: true });
    expect(screen.getByRole('dialog', { name: 'Проверка обновлений' }).textContent).toContain(text);
  });
});
