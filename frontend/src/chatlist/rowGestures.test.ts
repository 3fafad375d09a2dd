// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRowGestures } from './rowGestures';

describe('row gestures', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function row(withSwipe = true) {
    const handlers = { onClick: vi.fn(), onLongPress: vi.fn(), onSwipe: withSwipe ? vi.fn() : undefined };
    const offsets: number[] = [];
    const g = createRowGestures(() => handlers, (v) => offsets.push(v));
    return { g, handlers, offsets };
  }

  it('treats a 7 px move as nothing: no action and the click still counts', () => {
    const { g, handlers } = row();
    g.down({ x: 100, y: 10 });
    g.move({ x: 93, y: 10 });
    g.up();
    g.click();
    expect(handlers.onSwipe).not.toHaveBeenCalled();
    expect(handlers.onClick).toHaveBeenCalledOnce();
  });

  it('runs the action after a 70 px left swipe and swallows the click after it', () => {
    const { g, handlers, offsets } = row();
    g.down({ x: 200, y: 10 });
    g.move({ x: 130, y: 14 });
    g.up();
    g.click();
    expect(handlers.onSwipe).toHaveBeenCalledOnce();
    expect(handlers.onClick).not.toHaveBeenCalled();
    expect(offsets).toContain(-70);
    expect(offsets.at(-1)).toBe(0);
    vi.advanceTimersByTime(1000);
    expect(handlers.onLongPress).not.toHaveBeenCalled();
  });

  it('holds the offset at 120 px and keeps it through a move back', () => {
    const { g, offsets } = row();
    g.down({ x: 300, y: 0 });
    g.move({ x: 100, y: 0 });
    g.move({ x: 300, y: 0 });
    expect(offsets.at(-1)).toBe(-120);
  });

  it('fires the long press after 450 ms; on a row without swipe a move does not cancel it', () => {
    const { g, handlers } = row(false);
    g.down({ x: 0, y: 0 });
    g.move({ x: 40, y: 40 });
    vi.advanceTimersByTime(449);
    expect(handlers.onLongPress).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(handlers.onLongPress).toHaveBeenCalledOnce();
  });

  it('swallows the click that ends a long press, and the next tap counts again', () => {
    const { g, handlers } = row();
    g.down({ x: 0, y: 0 });
    vi.advanceTimersByTime(450);
    g.up();
    g.click();
    expect(handlers.onLongPress).toHaveBeenCalledOnce();
    expect(handlers.onClick).not.toHaveBeenCalled();
    g.down({ x: 0, y: 0 });
    g.up();
    g.click();
    expect(handlers.onClick).toHaveBeenCalledOnce();
  });

  it('opens the context menu on a desktop right click, else the long-press action', () => {
    const onContextMenu = vi.fn();
    const onLongPress = vi.fn();
    const event = new MouseEvent('contextmenu', { cancelable: true });
    createRowGestures(() => ({ onClick: vi.fn(), onContextMenu, onLongPress }), () => {}).contextMenu(event);
    expect(onContextMenu).toHaveBeenCalledWith(event);
    expect(event.defaultPrevented).toBe(true);
    createRowGestures(() => ({ onClick: vi.fn(), onLongPress }), () => {}).contextMenu(new MouseEvent('contextmenu'));
    expect(onLongPress).toHaveBeenCalledOnce();
  });
});
