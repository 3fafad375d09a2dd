// The folder strip's rules: tab badges, drag-scrolling that swallows the tap ending it, and where a tab's popover sits.
export const TAB_LONG_PRESS_MS = 480;
const DRAG_SLOP = 4;
const POPOVER_EDGE = 14;
const POPOVER_HALF = 120;
const TAIL_MAX = 98;

export const folderBadgeText = (count: number) => (count > 99 ? '99+' : String(count));

export interface PopoverPosition {
  readonly left: number;
  readonly bottom: number;
  readonly tail: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function popoverPosition(tab: { left: number; width: number; top: number }, viewport: { width: number; height: number }): PopoverPosition {
  const centre = tab.left + tab.width / 2;
  const left = clamp(centre, POPOVER_EDGE + POPOVER_HALF, viewport.width - POPOVER_EDGE - POPOVER_HALF);
  return { left, bottom: viewport.height - tab.top + 10, tail: clamp(centre - left, -TAIL_MAX, TAIL_MAX) };
}

export interface StripDragHooks {
  readonly scrollLeft: () => number;
  readonly setScrollLeft: (v: number) => void;
  readonly capture: (pointerId: number) => void;
  readonly release: (pointerId: number) => void;
  /** Called once when a press turns into a drag. */
  readonly onDragStart: () => void;
}

/** Mouse, pen and touch drag the strip sideways; a move of 4 px or less is still a tap. */
export function createStripDrag(hooks: StripDragHooks) {
  let pointer: number | null = null;
  let startX = 0;
  let startScroll = 0;
  let captured = false;
  let dragging = false;

  return {
    get dragging() {
      return dragging;
    },
    /** The tap that ends a drag is ignored once. */
    consumeDrag(): boolean {
      const was = dragging;
      dragging = false;
      return was;
    },
    down(e: { pointerId: number; clientX: number; button: number }): void {
      if (e.button !== 0) return;
      pointer = e.pointerId;
      startX = e.clientX;
      startScroll = hooks.scrollLeft();
      captured = false;
      dragging = false;
    },
    move(e: { pointerId: number; clientX: number; preventDefault: () => void }): void {
      if (e.pointerId !== pointer) return;
      const dx = e.clientX - startX;
      if (!dragging && Math.abs(dx) <= DRAG_SLOP) return;
      if (!dragging) {
        dragging = true;
        hooks.onDragStart();
      }
      if (!captured) {
        hooks.capture(e.pointerId);
        captured = true;
      }
      hooks.setScrollLeft(startScroll - dx);
      e.preventDefault();
    },
    up(e: { pointerId: number }): void {
      if (e.pointerId !== pointer) return;
      if (captured) hooks.release(e.pointerId);
      pointer = null;
      captured = false;
      // The click that follows this release still sees the flag; it clears it.
      if (dragging) setTimeout(() => (dragging = false), 0);
    },
  };
}
