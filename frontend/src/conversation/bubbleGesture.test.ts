import { describe, expect, it, vi } from 'vitest';
import { createBubbleGesture } from './bubbleGesture';

function setup(tagging = false) {
  let now = 1_000;
  const timers: Array<{ at: number; fn: () => void; live: boolean }> = [];
  const clock = {
    now: () => now,
    setTimeout: (fn: () => void, ms: number) => {
      const t = { at: now + ms, fn, live: true };
      timers.push(t);
      return t;
    },
    clearTimeout: (h: unknown) => {
      (h as { live: boolean }).live = false;
    },
  };
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers) if (t.live && t.at <= now) (t.live = false), t.fn();
  };
  const events = { onAction: vi.fn(), onReply: vi.fn(), onAssignTag: vi.fn(), onArmed: vi.fn(), onOffset: vi.fn() };
  const g = createBubbleGesture(events, () => tagging, clock);
  return { g, events, advance };
}

describe('bubble gestures', () => {
  it.each([
    [-30, 1, 0],
    [-47, 1, 0],
    [-60, 1, 1],
    [-200, 1, 1],
    [-20, 0, 0],
  ])('a swipe to %i px arms %i time(s) and replies %i time(s)', (dx, armed, replied) => {
    const { g, events } = setup();
    g.down(1, 200, 100);
    g.move(1, 200 + dx / 2, 100);
    g.move(1, 200 + dx, 101);
    g.up(1);
    expect(events.onArmed).toHaveBeenCalledTimes(armed);
    expect(events.onReply).toHaveBeenCalledTimes(replied);
    expect(events.onOffset).toHaveBeenLastCalledWith(0);
  });

  it('a vertical drag never swipes and a horizontal one cancels the long press', () => {
    const { g, events, advance } = setup();
    g.down(1, 200, 100);
    g.move(1, 185, 160);
    g.up(1);
    expect(events.onReply).not.toHaveBeenCalled();
    g.down(1, 200, 100);
    g.move(1, 170, 100);
    advance(600);
    expect(events.onAction).not.toHaveBeenCalled();
  });

  it('a long press fires at 450 ms, at 500 ms when tagging by double tap, at the start point', () => {
    const plain = setup();
    plain.g.down(1, 50, 60);
    plain.advance(449);
    expect(plain.events.onAction).not.toHaveBeenCalled();
    plain.advance(1);
    expect(plain.events.onAction).toHaveBeenCalledWith(50, 60);
    const tagging = setup(true);
    tagging.g.down(1, 5, 6);
    tagging.advance(450);
    expect(tagging.events.onAction).not.toHaveBeenCalled();
    tagging.advance(50);
    expect(tagging.events.onAction).toHaveBeenCalledTimes(1);
  });

  it('two taps within 350 ms tag once; a third quick tap counts as a new first tap', () => {
    const { g, events, advance } = setup(true);
    const tap = () => {
      g.down(1, 0, 0);
      advance(20);
      g.up(1);
    };
    tap();
    advance(280);
    tap();
    advance(100);
    tap();
    expect(events.onAssignTag).toHaveBeenCalledTimes(1);
    advance(400);
    tap();
    expect(events.onAssignTag).toHaveBeenCalledTimes(1);
  });

  it('taps never tag when double tap is off, and another pointer is ignored', () => {
    const { g, events } = setup(false);
    g.down(1, 0, 0);
    g.up(1);
    g.down(1, 0, 0);
    g.move(2, -100, 0);
    g.up(2);
    g.up(1);
    expect(events.onAssignTag).not.toHaveBeenCalled();
    expect(events.onReply).not.toHaveBeenCalled();
  });
});
