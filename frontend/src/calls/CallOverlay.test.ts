// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { facadeSpies as facade } from '../../testing/callFacadeSpies';
import { activeCall } from '../../testing/callFixtures';
import type { User } from '../core/model';
import CallOverlay from './CallOverlay.svelte';
import { callMedia, callMinimized, callSession, groupCallMedia, type ActiveCall } from './session';

vi.mock('./facade', async () => (await import('../../testing/callFacadeSpies')).facadeSpies);

const ME: User = { id: 'me', first_name: 'Я', last_name: 'Сам' };
const person = (n: number): User => ({ id: `u${n}`, first_name: `Участник${n}`, last_name: '' });
const call = (extra: Partial<ActiveCall> = {}) => activeCall({ peer: person(1), localUser: ME, startedAt: Date.now(), ...extra });
/** A stream with one live camera track: all the overlay reads of a stream. */
const cameraStream = () =>
  ({ getVideoTracks: () => [{ readyState: 'live', enabled: true, label: 'Integrated Camera' }], getAudioTracks: () => [] }) as unknown as MediaStream;
const tileCount = (container: HTMLElement) => container.querySelectorAll('.tile:not(.screen-tile)').length;

describe('call overlay', () => {
  beforeEach(() => {
    // The speaking analyser's audio graph: the streams here carry no sound, so it is never fed.
    vi.stubGlobal(
      'AudioContext',
      class {
        state = 'running';
        resume = async () => undefined;
        close = async () => undefined;
      },
    );
    for (const spy of Object.values(facade)) spy.mockClear();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    callSession.set(null);
    callMinimized.set(false);
    callMedia.set({ local: null, remote: null });
    groupCallMedia.set({});
  });

  it('shows ten tiles and a "+2" bubble for a group of twelve', () => {
    callSession.set(call({ isGroup: true, groupChatId: 'g1', participants: Array.from({ length: 11 }, (_, i) => person(i + 1)) }));
    const { container } = render(CallOverlay);
    expect(tileCount(container)).toBe(10);
    expect(screen.getByText('+2')).toBeTruthy();
  });

  it('drops the unanswered peer after 30 s of ringing and keeps calling', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'] });
    callSession.set(call({ state: 'outgoing', startedAt: undefined }));
    const { container } = render(CallOverlay);
    expect(tileCount(container)).toBe(2);
    await vi.advanceTimersByTimeAsync(29_000);
    expect(tileCount(container)).toBe(2);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(tileCount(container)).toBe(1);
    expect(screen.getByText('Звоним...')).toBeTruthy();
  });

  it('leaves an incoming call to the card on the desktop and shows the dock once accepting', async () => {
    callSession.set(call({ state: 'incoming', localInitiated: false }));
    render(CallOverlay, { desktopIncomingHandled: true });
    expect(screen.queryByText('Входящий звонок')).toBeNull();
    callSession.set(call({ state: 'accepting', localInitiated: false }));
    expect(await screen.findByText('Принимаем...')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'End call' })).toBeTruthy();
  });

  it('offers accept and decline itself on a phone, and shows "00:00" for a start in the future', async () => {
    callSession.set(call({ state: 'incoming', localInitiated: false }));
    render(CallOverlay);
    expect(screen.getByText('Входящий звонок')).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: 'Accept call' }));
    expect(facade.acceptCall).toHaveBeenCalledTimes(1);
    callSession.set(call({ startedAt: Date.now() + 3_600_000 }));
    expect(await screen.findByText('00:00')).toBeTruthy();
  });

  it('pins a group camera to the stage, opens it over the window on a second click, and closes on Escape', async () => {
    const peer = person(2);
    groupCallMedia.set({ u2: cameraStream() });
    callSession.set(call({ isGroup: true, groupChatId: 'g1', participants: [person(1), peer], remoteVideoSources: { u2: 'camera' } }));
    render(CallOverlay);
    // The only camera takes the stage by itself; the first click pins it, the second opens it.
    await fireEvent.click(screen.getByRole('button', { name: 'Видео Участник2' }));
    expect(screen.queryByRole('dialog', { name: 'Видео Участник2' })).toBeNull();
    await fireEvent.click(screen.getByRole('button', { name: 'Видео Участник2' }));
    expect(screen.getByRole('dialog', { name: 'Видео Участник2' })).toBeTruthy();
    await fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Видео Участник2' })).toBeNull();
  });

  it('opens the volume menu on a secondary click of another participant only', async () => {
    callSession.set(call({ peer: person(1) }));
    render(CallOverlay);
    await fireEvent.contextMenu(screen.getByRole('button', { name: 'Я Сам' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await fireEvent.contextMenu(screen.getByRole('button', { name: 'Участник1' }), { clientX: 40, clientY: 50 });
    expect(screen.getByRole('dialog', { name: 'Громкость в звонке Участник1' })).toBeTruthy();
  });
});
