// A list row's presses: tap, long press, and a left swipe that reveals one action; the click that ends a long press
// or a swipe is swallowed.
export const ROW_LONG_PRESS_MS = 450;
export const SWIPE_MAX = 120;
export const SWIPE_READY = -68;
const MOVE_SLOP = 8;

export interface RowGestureHandlers {
  onClick: () => void;
  onLongPress?: () => void;
  onSwipe?: () => void;
  onContextMenu?: (event: MouseEvent) => void;
}

export interface Point {
  readonly x: number;
  readonly y: number;
}

export function createRowGestures(handlers: () => RowGestureHandlers, onOffset: (offset: number) => void) {
  let pressed = false;
  let moved = false;
  let start: Point = { x: 0, y: 0 };
  let offset = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const setOffset = (v: number) => {
    offset = v;
    onOffset(v);
  };

  return {
    down(at: Point): void {
      pressed = true;
      moved = false;
      start = at;
      setOffset(0);
      stopTimer();
      const { onLongPress } = handlers();
      if (!onLongPress) return;
      timer = setTimeout(() => {
        timer = null;
        // The click that ends this press would undo what the long press did (select, then unselect).
        moved = true;
        onLongPress();
      }, ROW_LONG_PRESS_MS);
    },
    move(at: Point): void {
      if (!pressed || !handlers().onSwipe) return;
      const dx = at.x - start.x;
      const dy = at.y - start.y;
      if (Math.abs(dx) > MOVE_SLOP || Math.abs(dy) > MOVE_SLOP) {
        moved = true;
        stopTimer();
      }
      if (Math.abs(dx) > Math.abs(dy) && dx < 0) setOffset(Math.max(-SWIPE_MAX, dx));
    },
    up(): void {
      stopTimer();
      const { onSwipe } = handlers();
      if (offset < SWIPE_READY && onSwipe) {
        onSwipe();
        moved = true;
      }
      pressed = false;
      setOffset(0);
    },
    click(): void {
      if (moved) {
        moved = false;
        return;
      }
      handlers().onClick();
    },
    contextMenu(event: MouseEvent): void {
      event.preventDefault();
      const { onContextMenu, onLongPress } = handlers();
      if (onContextMenu) onContextMenu(event);
      else onLongPress?.();
    },
    dispose: stopTimer,
  };
}

/** How far the swipe panel has come out, 0..1. */
export const swipeProgress = (offset: number, swipeable: boolean) => (swipeable ? Math.min(1, Math.abs(offset) / SWIPE_MAX) : 0);
