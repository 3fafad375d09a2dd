// A message's touch gestures: long press opens the menu, a leftward swipe replies, a double tap tags.
export const SWIPE_START_PX = -10;
export const GLYPH_SHOW_PX = -18;
export const ARMED_PX = -28;
export const REPLY_PX = -48;
export const MAX_PULL_PX = -80;
export const PRESS_MS = 450;
export const PRESS_TAGGING_MS = 500;
export const DOUBLE_TAP_MS = 350;

export interface GestureEvents {
  readonly onAction: (x: number, y: number) => void;
  readonly onReply: () => void;
  readonly onAssignTag: () => void;
  readonly onArmed: () => void;
  /** The drag offset changed (0 when the gesture ends). */
  readonly onOffset: (px: number) => void;
}

export interface GestureClock {
  readonly now: () => number;
  readonly setTimeout: (fn: () => void, ms: number) => unknown;
  readonly clearTimeout: (handle: unknown) => void;
}

const realClock: GestureClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export function createBubbleGesture(events: GestureEvents, tagOnDoubleTap: () => boolean, clock: GestureClock = realClock) {
  let pointer: number | null = null;
  let startX = 0;
  let startY = 0;
  let timer: unknown = null;
  let swiping = false;
  let armed = false;
  let offset = 0;
  let lastTap = 0;

  function cancelTimer(): void {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  }

  function reset(): void {
    cancelTimer();
    pointer = null;
    swiping = false;
    armed = false;
    offset = 0;
    events.onOffset(0);
  }

  return {
    get swiping() {
      return swiping;
    },
    down(id: number, x: number, y: number, primary = true): void {
      if (!primary) return;
      cancelTimer();
      pointer = id;
      startX = x;
      startY = y;
      swiping = false;
      armed = false;
      offset = 0;
      timer = clock.setTimeout(() => {
        timer = null;
        events.onAction(startX, startY);
      }, tagOnDoubleTap() ? PRESS_TAGGING_MS : PRESS_MS);
    },
    move(id: number, x: number, y: number): void {
      if (id !== pointer) return;
      const dx = x - startX;
      const dy = y - startY;
      if (!swiping && dx < SWIPE_START_PX && Math.abs(dx) > Math.abs(dy)) {
        swiping = true;
        cancelTimer();
      }
      if (!swiping) return;
      offset = Math.max(MAX_PULL_PX, Math.min(0, dx));
      const nowArmed = offset <= ARMED_PX;
      if (nowArmed && !armed) events.onArmed();
      armed = nowArmed;
      events.onOffset(offset);
    },
    up(id: number): void {
      if (id !== pointer) return;
      if (swiping) {
        if (offset <= REPLY_PX) events.onReply();
      } else if (tagOnDoubleTap() && lastTap !== 0 && clock.now() - lastTap < DOUBLE_TAP_MS) {
        lastTap = 0;
        cancelTimer();
        events.onAssignTag();
      } else {
        lastTap = clock.now();
      }
      reset();
    },
    /** A vertical scroll took the pointer: the gesture ends without a reply or a tap. */
    cancel(id: number): void {
      if (id !== pointer) return;
      reset();
    },
    leave(id: number): void {
      if (!swiping) this.up(id);
    },
  };
}
