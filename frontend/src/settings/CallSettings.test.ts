// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readCallPreferences } from '../calls';
import { toasts } from '../core/platform';
import { appSettings, defaultSettings } from '../core/settings';
import CallSettings from './CallSettings.svelte';
import { deviceLists, microphoneLevel } from './callDevices';

const DEVICES = [
  { kind: 'audioinput', deviceId: 'm1', label: 'USB Mic' },
  { kind: 'audioinput', deviceId: 'm2', label: '' },
  { kind: 'videoinput', deviceId: 'c1', label: '' },
  { kind: 'audiooutput', deviceId: 'o1', label: 'Speakers' },
] as MediaDeviceInfo[];

const prefs = () => readCallPreferences(get(appSettings).extra);

beforeEach(() => {
  appSettings.set(defaultSettings);
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { enumerateDevices: () => Promise.resolve(DEVICES), addEventListener: vi.fn(), removeEventListener: vi.fn() },
  });
});
afterEach(() => vi.useRealTimers());

describe('the call page', () => {
  it('outside the desktop panel shows only the volume', () => {
    render(CallSettings);
    expect(screen.queryByText('Устройства')).toBeNull();
    expect(screen.queryByText('Режим рации (PTT)')).toBeNull();
    expect(screen.getByLabelText('Громкость звонка')).toBeTruthy();
  });

  it('lists devices, naming unlabelled ones by kind and place, and saves a choice', async () => {
    render(CallSettings, { desktopLayout: true });
    const microphones = (await screen.findByLabelText('Микрофон')) as HTMLSelectElement;
    await vi.waitFor(() => expect(microphones.options.length).toBe(3));
    expect([...microphones.options].map((o) => o.text)).toEqual(['Системный микрофон', 'USB Mic', 'Микрофон 2']);
    expect([...(screen.getByLabelText('Камера') as HTMLSelectElement).options].map((o) => o.text)).toEqual(['Системная камера', 'Камера 1']);
    await fireEvent.change(microphones, { target: { value: 'm2' } });
    expect(prefs().microphoneId).toBe('m2');
  });

  it('captures a key: Escape keeps it, Delete clears it, KeyQ reads "Q"', async () => {
    render(CallSettings, { desktopLayout: true });
    await fireEvent.click(screen.getByRole('switch', { name: 'Режим рации (PTT)' }));
    expect(prefs().pttEnabled).toBe(true);
    const press = async (code: string) => {
      await fireEvent.click(await screen.findByRole('button', { name: /Назначить|Изменить/ }));
      expect(screen.getByText('Нажмите любую клавишу…')).toBeTruthy();
      await fireEvent.keyDown(window, { code });
    };
    await press('KeyQ');
    expect(screen.getByText('Q')).toBeTruthy();
    await press('Escape');
    expect(prefs().pttKey).toBe('KeyQ');
    await press('Delete');
    expect(prefs().pttKey).toBe('');
    expect(screen.getByText('Не назначена')).toBeTruthy();
  });

  it('saves a dragged volume once, 250 ms after the last move', async () => {
    vi.useFakeTimers();
    render(CallSettings);
    const slider = screen.getByLabelText('Громкость звонка');
    for (const v of ['90', '60', '37']) await fireEvent.input(slider, { target: { value: v } });
    vi.advanceTimersByTime(249);
    expect(prefs().volume).toBe(100);
    vi.advanceTimersByTime(1);
    expect(prefs().volume).toBe(37);
    expect(screen.getByText('37%')).toBeTruthy();
  });
});

describe('the microphone test', () => {
  /** getUserMedia calls that wait for the test to answer them, like an open permission prompt. */
  function promptedMicrophone() {
    const pending: { resolve: (s: MediaStream) => void; reject: (e: unknown) => void }[] = [];
    const streams: { stopped: boolean }[] = [];
    const contexts: { closed: boolean }[] = [];
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: {
        enumerateDevices: () => Promise.resolve(DEVICES),
        addEventListener: vi.fn(),
        removeEventListener: vi.fn(),
        getUserMedia: () => new Promise<MediaStream>((resolve, reject) => pending.push({ resolve, reject })),
      },
    });
    vi.stubGlobal(
      'AudioContext',
      class {
        readonly record = { closed: false };
        constructor() {
          contexts.push(this.record);
        }
        createAnalyser = () => ({ fftSize: 0, smoothingTimeConstant: 0, getByteTimeDomainData: (b: Uint8Array) => b.fill(128) });
        createMediaStreamSource = () => ({ connect: () => undefined });
        close = async () => void (this.record.closed = true);
      },
    );
    const answer = (i: number) => {
      const track = { stopped: false, stop: () => (track.stopped = true) };
      streams.push(track);
      pending[i].resolve({ getTracks: () => [track] } as unknown as MediaStream);
    };
    return { pending, streams, contexts, answer };
  }

  afterEach(() => vi.unstubAllGlobals());

  it('Test, Stop, Test while the prompt is open keeps only the last capture running', async () => {
    const mic = promptedMicrophone();
    render(CallSettings, { desktopLayout: true });
    const button = () => screen.getByRole('button', { name: /Тест микрофона|Остановить тест/ });
    await fireEvent.click(button());
    await fireEvent.click(button());
    await fireEvent.click(button());
    expect(button().textContent).toBe('Остановить тест');
    mic.answer(0);
    mic.answer(1);
    await vi.waitFor(() => expect(mic.contexts).toHaveLength(1));
    expect(mic.streams.map((s) => s.stopped)).toEqual([true, false]);
    await fireEvent.click(button());
    expect(mic.streams.map((s) => s.stopped)).toEqual([true, true]);
    await vi.waitFor(() => expect(mic.contexts.map((c) => c.closed)).toEqual([true]));
  });

  it('a stale start that fails leaves the running test and shows nothing', async () => {
    const mic = promptedMicrophone();
    const shown = get(toasts).length;
    render(CallSettings, { desktopLayout: true });
    const button = () => screen.getByRole('button', { name: /Тест микрофона|Остановить тест/ });
    for (let i = 0; i < 3; i += 1) await fireEvent.click(button());
    mic.answer(1);
    await vi.waitFor(() => expect(mic.contexts).toHaveLength(1));
    mic.pending[0].reject(new DOMException('denied', 'NotAllowedError'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(button().textContent).toBe('Остановить тест');
    expect(mic.streams[0].stopped).toBe(false);
    expect(get(toasts).slice(shown)).toEqual([]);
  });

  it('a test with no microphone attached names the missing device and stops', async () => {
    const mic = promptedMicrophone();
    const shown = get(toasts).length;
    render(CallSettings, { desktopLayout: true });
    const button = () => screen.getByRole('button', { name: /Тест микрофона|Остановить тест/ });
    await fireEvent.click(button());
    mic.pending[0].reject(new DOMException('Requested device not found', 'NotFoundError'));
    await vi.waitFor(() => expect(get(toasts).slice(shown).map((t) => t.message)).toEqual(['Микрофон не найден. Проверьте подключение устройства.']));
    expect(button().textContent).toBe('Тест микрофона');
  });
});

describe('call page rules', () => {
  it.each([
    ['silence', new Uint8Array(256).fill(128), 0],
    ['full swing', Uint8Array.from({ length: 256 }, (_, i) => (i % 2 ? 0 : 255)), 100],
    ['a quiet tone', Uint8Array.from({ length: 256 }, (_, i) => (i % 2 ? 120 : 136)), 16],
    ['no samples', new Uint8Array(0), 0],
  ])('the meter reads %s', (_name, samples, level) => expect(microphoneLevel(samples)).toBe(level));

  it('keeps each kind in its own list', () => {
    expect(deviceLists(DEVICES).outputs).toEqual([{ id: 'o1', label: 'Speakers' }]);
  });
});
