// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { facadeSpies as facade } from '../../testing/callFacadeSpies';
import { activeCall } from '../../testing/callFixtures';
import { dismissToast, toasts } from '../core/platform';
import { appSettings } from '../core/settings';
import CallControls from './CallControls.svelte';
import type { ActiveCall } from './session';

vi.mock('./facade', async () => (await import('../../testing/callFacadeSpies')).facadeSpies);
const saved = vi.hoisted(() => vi.fn(async () => ({})));
vi.mock('../core/settings', async (original) => ({ ...(await original<typeof import('../core/settings')>()), saveSettings: saved }));

const call = (extra: Partial<ActiveCall> = {}) => activeCall({ startedAt: Date.now(), ...extra });
const lastToast = () => get(toasts).at(-1)?.message;

describe('call controls', () => {
  beforeEach(() => {
    for (const spy of Object.values(facade)) spy.mockClear();
    saved.mockClear();
  });
  afterEach(() => {
    appSettings.update((s) => ({ ...s, extra: {} }));
    // A toast keeps its place when its kind repeats, so each case starts with none.
    for (const toast of get(toasts)) dismissToast(toast.id);
  });

  it.each([
    [false, 'Screen share', 'Microphone'],
    [true, 'Демонстрация экрана', 'Выключить микрофон'],
  ])('compact=%s has no screen-share button for a peer that cannot show a share', (compact, share, mic) => {
    render(CallControls, { session: call({ peerSupportsScreenShare: false }), compact });
    expect(screen.queryByRole('button', { name: share })).toBeNull();
    expect(screen.getByRole('button', { name: mic })).toBeTruthy();
  });

  it.each([
    [false, 'Microphone', 'Микрофон не переключился в окне звонка'],
    [true, 'Выключить микрофон', 'Микрофон не переключился на панели'],
  ])('compact=%s says when the microphone fails to switch', async (compact, name, message) => {
    facade.toggleMic.mockRejectedValueOnce(new Error(message));
    render(CallControls, { session: call(), compact });
    await fireEvent.click(screen.getByRole('button', { name }));
    await vi.waitFor(() => expect(lastToast()).toBe(message));
  });

  it('lists devices, switches choosers, and stores an empty id for the system device', async () => {
    const enumerateDevices = vi.fn(async () => [
      { kind: 'audioinput', deviceId: 'mic-a', label: 'USB Mic' },
      { kind: 'audioinput', deviceId: 'mic-b', label: '' },
      { kind: 'videoinput', deviceId: 'cam-a', label: '' },
    ]);
    Object.defineProperty(navigator, 'mediaDevices', { value: { enumerateDevices }, configurable: true });
    appSettings.update((s) => ({ ...s, extra: { calls: { microphone_id: 'mic-a' } } }));
    render(CallControls, { session: call() });
    await fireEvent.click(screen.getByRole('button', { name: 'Выбрать микрофон' }));
    expect(await screen.findByRole('menuitemradio', { name: 'Микрофон 2' })).toBeTruthy();
    expect(screen.getByRole('menuitemradio', { name: 'USB Mic' }).getAttribute('aria-checked')).toBe('true');
    await fireEvent.click(screen.getByRole('button', { name: 'Выбрать камеру' }));
    expect(await screen.findByRole('menuitemradio', { name: 'Камера 1' })).toBeTruthy();
    expect(screen.queryByRole('menuitemradio', { name: 'USB Mic' })).toBeNull();
    await fireEvent.click(screen.getByRole('button', { name: 'Выбрать микрофон' }));
    await fireEvent.click(await screen.findByRole('menuitemradio', { name: 'Системное устройство' }));
    await vi.waitFor(() => expect(facade.switchMicrophoneDevice).toHaveBeenCalledWith(''));
    expect(saved).toHaveBeenCalledWith({ extra: expect.objectContaining({ calls: expect.objectContaining({ microphone_id: '' }) }) });
    await vi.waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
  });

  it('shows the camera failure text and keeps the controls usable', async () => {
    facade.toggleCamera.mockRejectedValueOnce(new DOMException('busy', 'NotReadableError'));
    render(CallControls, { session: call() });
    await fireEvent.click(screen.getByRole('button', { name: 'Video' }));
    await vi.waitFor(() =>
      expect(lastToast()).toBe('Камера занята другим приложением. Закройте эмулятор или другую программу с камерой и повторите.'),
    );
    await fireEvent.click(screen.getByRole('button', { name: 'Video' }));
    expect(facade.toggleCamera).toHaveBeenCalledTimes(2);
  });

  it('keeps the picker open when a share is refused and closes it after a start', async () => {
    facade.startScreenShare.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'));
    render(CallControls, { session: call() });
    await fireEvent.click(screen.getByRole('button', { name: 'Screen share' }));
    await fireEvent.click(await screen.findByRole('button', { name: 'Поделиться' }));
    await vi.waitFor(() => expect(lastToast()).toBe('Демонстрация экрана отменена или доступ запрещён.'));
    expect(screen.getByRole('dialog', { name: 'Демонстрация экрана' })).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: 'Поделиться' }));
    await vi.waitFor(() => expect(screen.queryByRole('dialog', { name: 'Демонстрация экрана' })).toBeNull());
    expect(facade.startScreenShare).toHaveBeenLastCalledWith({ screenShareQuality: '1080', screenShareFps: 30, screenShareAudio: false });
  });

  it('labels the compact controls by state and keeps a refused share in the open picker', async () => {
    facade.startScreenShare.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'));
    facade.toggleCamera.mockRejectedValueOnce(new DOMException('busy', 'NotReadableError'));
    const { rerender } = render(CallControls, { session: call({ muted: true, videoSource: 'camera' }), compact: true });
    expect(screen.getByRole('button', { name: 'Включить микрофон' })).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: 'Выключить камеру' }));
    await vi.waitFor(() => expect(lastToast()).toBe('Камера занята другим приложением.'));

    await fireEvent.click(screen.getByRole('button', { name: 'Демонстрация экрана' }));
    await fireEvent.click(await screen.findByRole('button', { name: 'Поделиться' }));
    await vi.waitFor(() => expect(lastToast()).toBe('Демонстрация экрана отменена или доступ запрещён.'));
    expect(screen.getByRole('dialog', { name: 'Демонстрация экрана' })).toBeTruthy();

    await rerender({ session: call({ videoSource: 'screen' }), compact: true });
    await fireEvent.click(await screen.findByRole('button', { name: 'Остановить демонстрацию' }));
    expect(facade.toggleScreenShare).toHaveBeenCalledTimes(1);
    await fireEvent.click(screen.getByRole('button', { name: 'Завершить звонок' }));
    expect(facade.endCall).toHaveBeenCalledTimes(1);
  });
});
