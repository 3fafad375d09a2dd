// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { activeCall } from '../../testing/callFixtures';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import IncomingCallCard from './IncomingCallCard.svelte';
import { callSession, type ActiveCall } from './session';

const facade = vi.hoisted(() => ({ acceptCall: vi.fn(), rejectCall: vi.fn() }));
vi.mock('./facade', () => facade);

/** Stands in for the page's audio element: records what the card asks of it. */
class FakeAudio {
  static made: FakeAudio[] = [];
  static refuse = false;
  loop = false;
  volume = 1;
  currentTime = 0;
  playing = false;
  constructor(public src: string) {
    FakeAudio.made.push(this);
  }
  play(): Promise<void> {
    if (FakeAudio.refuse) return Promise.reject(new DOMException('no gesture', 'NotAllowedError'));
    this.playing = true;
    return Promise.resolve();
  }
  pause(): void {
    this.playing = false;
  }
  removeAttribute(): void {
    this.src = '';
  }
  load(): void {}
}

const ringing = (id: string, extra: Partial<ActiveCall> = {}) =>
  activeCall({
    id,
    peer: { id: 'u-anna', username: 'anna', first_name: 'Анна', last_name: 'Петрова' },
    state: 'incoming',
    localInitiated: false,
    ...extra,
  });

const playing = () => FakeAudio.made.filter((a) => a.playing);

describe('incoming call card', () => {
  beforeEach(() => {
    FakeAudio.made = [];
    FakeAudio.refuse = false;
    vi.stubGlobal('Audio', FakeAudio);
    facade.acceptCall.mockReset();
    facade.rejectCall.mockReset();
  });
  afterEach(() => {
    callSession.set(null);
    vi.unstubAllGlobals();
  });

  it('rings once per call id, at half volume in a loop, and stops when the call leaves "incoming"', async () => {
    render(IncomingCallCard);
    callSession.set(ringing('c1'));
    expect(await screen.findByRole('dialog', { name: 'Анна Петрова' })).toBeTruthy();
    expect(screen.getByText('@anna')).toBeTruthy();
    expect(FakeAudio.made).toHaveLength(1);
    expect(FakeAudio.made[0]).toMatchObject({ loop: true, volume: 0.5, playing: true });
    expect(FakeAudio.made[0].src).toMatch(/audio\/incoming-call\.mp3$/);

    callSession.set(ringing('c1', { peer: { id: 'u-anna', username: 'anna', first_name: 'Анна' } }));
    expect(FakeAudio.made).toHaveLength(1);

    callSession.set(ringing('c2'));
    expect(FakeAudio.made).toHaveLength(2);
    expect(playing()).toEqual([FakeAudio.made[1]]);

    callSession.set({ ...ringing('c2'), state: 'accepting' });
    await vi.waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(playing()).toEqual([]);
    expect(FakeAudio.made[1]).toMatchObject({ currentTime: 0, src: '' });

    callSession.set(ringing('c3'));
    callSession.set(null);
    expect(playing()).toEqual([]);
  });

  it('accepts once on a double click and stops the ring before the accept finishes', async () => {
    let finish = () => undefined as void;
    facade.acceptCall.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    render(IncomingCallCard);
    callSession.set(ringing('c1'));
    const accept = await screen.findByRole('button', { name: 'Принять' });
    await fireEvent.click(accept);
    await fireEvent.click(accept);
    expect(facade.acceptCall).toHaveBeenCalledTimes(1);
    expect(playing()).toEqual([]);
    expect((screen.getByRole('button', { name: 'Отклонить' }) as HTMLButtonElement).disabled).toBe(true);
    finish();
  });

  it('stays silent but fully usable when the page refuses to play sound', async () => {
    FakeAudio.refuse = true;
    facade.rejectCall.mockRejectedValueOnce(new Error('Сеть недоступна'));
    facade.rejectCall.mockResolvedValueOnce(undefined);
    render(IncomingCallCard);
    callSession.set(ringing('c1'));
    const decline = await screen.findByRole('button', { name: 'Отклонить' });
    await fireEvent.click(decline);
    await vi.waitFor(() => expect((decline as HTMLButtonElement).disabled).toBe(false));
    await fireEvent.click(decline);
    expect(facade.rejectCall).toHaveBeenCalledTimes(2);
    facade.acceptCall.mockResolvedValue(undefined);
    await fireEvent.click(screen.getByRole('button', { name: 'Принять' }));
    expect(facade.acceptCall).toHaveBeenCalledTimes(1);
  });
});
