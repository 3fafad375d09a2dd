// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import ScreenSharePicker from './ScreenSharePicker.svelte';

const SCREENS = [
  { id: 'screen:0', kind: 'screen', title: 'Экран 1', app_name: '', thumbnail: 'data:image/png;base64,AAAA', width: 1920, height: 1080 },
  { id: 'screen:1', kind: 'screen', title: '', app_name: '', thumbnail: '', width: 1280, height: 1024 },
];
const WINDOW = { id: 'window:42', kind: 'window', title: 'Редактор', app_name: '', thumbnail: '', width: 800, height: 600 };
const INITIAL = { screenShareQuality: '720', screenShareFps: 15, screenShareAudio: true } as const;

const pressed = (name: string) => screen.getByRole('button', { name }).getAttribute('aria-pressed');
const primary = () => screen.getByRole('button', { name: /Поделиться|Запуск/ }) as HTMLButtonElement;

describe('screen-share picker', () => {
  let bridge: ReturnType<typeof installFakeBridge> | null = null;
  afterEach(() => {
    bridge?.uninstall();
    bridge = null;
  });

  it('lands on the screens tab when there are no windows, and keeps a valid selection per tab', async () => {
    bridge = installFakeBridge((cmd) => (cmd === 'list_capture_sources' ? SCREENS : null));
    const onStart = vi.fn();
    render(ScreenSharePicker, { open: true, initial: INITIAL, onStart });
    await vi.waitFor(() => expect(screen.getByRole('tab', { name: 'Весь экран' }).getAttribute('aria-selected')).toBe('true'));
    expect(screen.getByRole('button', { name: /Экран 1/ }).getAttribute('aria-pressed')).toBe('true');
    // A source without a title or picture still gets a card with the kind's name.
    expect(screen.getByRole('button', { name: 'Монитор' })).toBeTruthy();

    await fireEvent.click(screen.getByRole('tab', { name: 'Приложения' }));
    expect(screen.getByText('Нет доступных окон для демонстрации')).toBeTruthy();
    expect(primary().disabled).toBe(true);

    await fireEvent.click(screen.getByRole('tab', { name: 'Весь экран' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Монитор' }));
    await fireEvent.click(primary());
    expect(onStart).toHaveBeenCalledWith({ screenShareQuality: '720', screenShareFps: 15, screenShareAudio: true, sourceId: 'screen:1', sourceKind: 'screen' });
  });

  it('starts from the saved values again on every opening and loads the sources anew', async () => {
    let listed = 0;
    bridge = installFakeBridge((cmd) => {
      if (cmd !== 'list_capture_sources') return null;
      listed += 1;
      return [WINDOW];
    });
    const { rerender } = render(ScreenSharePicker, { open: true, initial: INITIAL });
    await screen.findByRole('button', { name: /Редактор/ });
    await fireEvent.click(screen.getByRole('button', { name: '1080p' }));
    await fireEvent.click(screen.getByRole('button', { name: '60' }));
    await fireEvent.click(screen.getByRole('button', { name: /Демонстрировать звук/ }));
    expect([pressed('1080p'), pressed('60'), pressed('720p')]).toEqual(['true', 'true', 'false']);

    await rerender({ open: false, initial: INITIAL });
    expect(screen.queryByRole('dialog')).toBeNull();
    await rerender({ open: true, initial: INITIAL });
    await screen.findByRole('button', { name: /Редактор/ });
    expect([pressed('720p'), pressed('15'), pressed('1080p')]).toEqual(['true', 'true', 'false']);
    expect(screen.getByText('Звук вкладки или системы будет слышен в звонке')).toBeTruthy();
    expect(listed).toBe(2);
  });

  it('shows a failed listing with a retry that loads again', async () => {
    let fail = true;
    bridge = installFakeBridge((cmd) => {
      if (cmd !== 'list_capture_sources') return null;
      if (fail) throw new Error('');
      return [WINDOW];
    });
    render(ScreenSharePicker, { open: true });
    expect(await screen.findByText('Не удалось получить список окон')).toBeTruthy();
    fail = false;
    await fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    expect(await screen.findByRole('button', { name: /Редактор/ })).toBeTruthy();
    expect(primary().disabled).toBe(false);
  });

  it('renders sources without ids, titles or loadable pictures and never offers one twice', async () => {
    const listing = [
      null,
      'junk',
      { kind: 'window', title: 'Без номера' },
      { id: 'window:7', kind: 'window', title: '', thumbnail: 'data:image/jpeg;base64,broken' },
      { id: 'window:7', kind: 'window', title: 'Повтор' },
      { ...WINDOW, thumbnail: 'data:image/png;base64,AAAA' },
    ];
    bridge = installFakeBridge((cmd) => (cmd === 'list_capture_sources' ? listing : null));
    const onStart = vi.fn();
    render(ScreenSharePicker, { open: true, onStart });
    const untitled = await screen.findByRole('button', { name: 'Приложение' });
    expect(document.querySelectorAll('.grid button')).toHaveLength(2);
    expect(screen.queryByRole('button', { name: /Без номера|Повтор/ })).toBeNull();
    expect(untitled.getAttribute('aria-pressed')).toBe('true');
    // A picture that cannot be decoded gives way to the icon.
    await fireEvent.error(untitled.querySelector('img') as HTMLImageElement);
    expect(untitled.querySelector('img')).toBeNull();
    expect(untitled.querySelector('svg')).not.toBeNull();
    await fireEvent.click(primary());
    expect(onStart).toHaveBeenCalledWith(expect.objectContaining({ sourceId: 'window:7', sourceKind: 'window' }));
  });

  it('moves the selection to a remaining window when the chosen one is gone from the next listing', async () => {
    let listing = [WINDOW, { ...WINDOW, id: 'window:43', title: 'Почта' }];
    bridge = installFakeBridge((cmd) => (cmd === 'list_capture_sources' ? listing : null));
    const onStart = vi.fn();
    const { rerender } = render(ScreenSharePicker, { open: true, onStart });
    await fireEvent.click(await screen.findByRole('button', { name: /Почта/ }));
    listing = [WINDOW];
    await rerender({ open: false, onStart });
    await rerender({ open: true, onStart });
    expect((await screen.findByRole('button', { name: /Редактор/ })).getAttribute('aria-pressed')).toBe('true');
    await fireEvent.click(primary());
    expect(onStart).toHaveBeenCalledWith(expect.objectContaining({ sourceId: 'window:42' }));
  });

  it('offers only the options in a browser, closes on Escape and holds the start while busy', async () => {
    const onStart = vi.fn();
    const onClose = vi.fn();
    const { rerender } = render(ScreenSharePicker, { open: true, onStart, onClose });
    expect(screen.getByText('На этой платформе откроется системный выбор источника.')).toBeTruthy();
    expect(screen.queryByRole('tablist')).toBeNull();
    await fireEvent.click(primary());
    expect(onStart).toHaveBeenCalledWith({ screenShareQuality: '1080', screenShareFps: 30, screenShareAudio: false });
    await fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    await rerender({ open: true, onStart, onClose, busy: true });
    expect(primary().textContent).toBe('Запуск...');
    expect(primary().disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Отмена' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
