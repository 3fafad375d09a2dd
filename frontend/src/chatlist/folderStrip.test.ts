import { afterEach, describe, expect, it, vi } from 'vitest';
import { createStripDrag, folderBadgeText, popoverPosition } from './folderStrip';

function strip() {
  let scroll = 50;
  const hooks = {
    scrollLeft: () => scroll,
    setScrollLeft: (v: number) => (scroll = v),
    capture: vi.fn(),
    release: vi.fn(),
    onDragStart: vi.fn(),
  };
  return { drag: createStripDrag(hooks), hooks, scroll: () => scroll };
}
const press = (x: number) => ({ pointerId: 1, clientX: x, button: 0, preventDefault: vi.fn() });

describe('folder strip', () => {
  afterEach(() => vi.useRealTimers());

  it('takes a 3 px drag as a tap', () => {
    const { drag, hooks, scroll } = strip();
    drag.down(press(100));
    drag.move(press(103));
    drag.up(press(103));
    expect(drag.consumeDrag()).toBe(false);
    expect(scroll()).toBe(50);
    expect(hooks.capture).not.toHaveBeenCalled();
  });

  it('scrolls on a 5 px drag and ignores the tap that ends it, once', () => {
    vi.useFakeTimers();
    const { drag, hooks, scroll } = strip();
    drag.down(press(100));
    const move = press(95);
    drag.move(move);
    expect(scroll()).toBe(55);
    expect(move.preventDefault).toHaveBeenCalled();
    expect(hooks.onDragStart).toHaveBeenCalledOnce();
    drag.up(press(95));
    expect(hooks.release).toHaveBeenCalledWith(1);
    expect(drag.consumeDrag()).toBe(true);
    expect(drag.consumeDrag()).toBe(false);
  });

  it('keeps the popover 14 px inside the viewport with its tail at most 98 px off', () => {
    const viewport = { width: 400, height: 800 };
    expect(popoverPosition({ left: 0, width: 40, top: 740 }, viewport)).toEqual({ left: 134, bottom: 70, tail: -98 });
    expect(popoverPosition({ left: 180, width: 40, top: 740 }, viewport)).toEqual({ left: 200, bottom: 70, tail: 0 });
    expect(popoverPosition({ left: 360, width: 40, top: 740 }, viewport).left).toBe(266);
  });

  it.each([
    [99, '99'],
    [120, '99+'],
  ])('a folder with %i unread shows %s', (n, text) => {
    expect(folderBadgeText(n)).toBe(text);
  });
});
