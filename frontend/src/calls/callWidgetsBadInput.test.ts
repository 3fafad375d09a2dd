// @vitest-environment jsdom
// What a server or a device may hand the call widgets: people without names, usernames or avatars, very
// long names, no start time, device lists that fail. Each widget shows its fallback and keeps working.
import { fireEvent, render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { activeCall } from '../../testing/callFixtures';
import type { User } from '../core/model';
import { toasts } from '../core/platform';
import CallChip from './CallChip.svelte';
import CallOverlay from './CallOverlay.svelte';
import CallRail from './CallRail.svelte';
import IncomingCallCard from './IncomingCallCard.svelte';
import { callMedia, callMinimized, callSession, groupCallMedia, type ActiveCall } from './session';

vi.mock('./facade', async () => (await import('../../testing/callFacadeSpies')).facadeSpies);

const ME: User = { id: 'me', first_name: 'Я', last_name: 'Сам' };
const LONG_FIRST = 'Александра'.repeat(40);
const call = (peer: User, extra: Partial<ActiveCall> = {}) => activeCall({ peer, localUser: ME, ...extra });

beforeEach(() => {
  stubAnimations();
  vi.stubGlobal('AudioContext', class {
    state = 'running';
    resume = async () => undefined;
    close = async () => undefined;
  });
  vi.stubGlobal('Audio', class {
    loop = false;
    volume = 1;
    currentTime = 0;
    play = async () => undefined;
    pause = () => undefined;
    removeAttribute = () => undefined;
    load = () => undefined;
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  callSession.set(null);
  callMinimized.set(false);
  callMedia.set({ local: null, remote: null });
  groupCallMedia.set({});
});

describe('people the server describes poorly', () => {
  it.each([
    // person, tile label, chip and rail name, ringing card heading
    ['no names, username or avatar', { id: 'f3a9c2d7-55aa', first_name: '', last_name: '', username: '', avatar_url: '' }, 'f3a9c2d7', 'Звонок', 'Неизвестный'],
    ['names and avatar null', { id: 'u-null', first_name: null, last_name: null, username: 'nulls', avatar_url: null }, 'nulls', 'nulls', 'nulls'],
    ['only an id', { id: 'bare-user-id' }, 'bare-use', 'Звонок', 'Неизвестный'],
    ['a very long name', { id: 'u-long', first_name: LONG_FIRST, last_name: 'К', username: 'long' }, `${LONG_FIRST} К`, `${LONG_FIRST} К`, `${LONG_FIRST} К`],
  ])('%s', async (_case, raw, tileLabel, railName, cardName) => {
    const peer = raw as unknown as User;
    callSession.set(call(peer, { state: 'incoming', localInitiated: false }));
    render(IncomingCallCard);
    expect(screen.getByRole('dialog', { name: cardName })).toBeTruthy();
    expect(screen.queryByText('@')).toBeNull();

    callSession.set(call(peer, { isGroup: true, groupChatId: 'g1', participants: [ME, peer], startedAt: undefined }));
    render(CallOverlay, { inline: true, desktopIncomingHandled: true });
    await fireEvent.contextMenu(screen.getByRole('button', { name: tileLabel }), { clientX: 5000, clientY: -40 });
    expect(screen.getByRole('dialog', { name: /^Громкость в звонке / })).toBeTruthy();
    expect(screen.getByText('00:00')).toBeTruthy();

    callMinimized.set(true);
    render(CallChip);
    render(CallRail);
    const chip = await screen.findByRole('button', { name: 'Вернуться к звонку' });
    expect(chip.textContent?.replace(/\s+/g, ' ').trim()).toBe(`${railName} Идёт звонок · 00:00`);
    expect(screen.getAllByRole('button', { name: 'Развернуть звонок' })[0].getAttribute('title')).toBe(railName);
  });
});

describe('devices', () => {
  it('a device list that fails to load says so, closes the menu and leaves the chooser working', async () => {
    const enumerateDevices = vi
      .fn()
      .mockRejectedValueOnce(new DOMException('enumeration failed', 'NotReadableError'))
      .mockResolvedValueOnce([{ kind: 'audioinput', deviceId: 'mic-a', label: 'USB Mic' }]);
    Object.defineProperty(navigator, 'mediaDevices', { value: { enumerateDevices }, configurable: true });
    const before = get(toasts).length;
    callSession.set(call({ id: 'u1', first_name: 'Анна', last_name: '' }, { startedAt: Date.now() }));
    render(CallOverlay);
    await fireEvent.click(screen.getByRole('button', { name: 'Выбрать микрофон' }));
    await vi.waitFor(() => expect(get(toasts).length).toBe(before + 1));
    expect(screen.queryByRole('menu')).toBeNull();
    await fireEvent.click(screen.getByRole('button', { name: 'Выбрать микрофон' }));
    expect(await screen.findByRole('menuitemradio', { name: 'USB Mic' })).toBeTruthy();
  });
});
