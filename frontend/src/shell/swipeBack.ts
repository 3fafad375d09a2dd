// The finger-driven swipe back of the navigation stack.
import { writable } from 'svelte/store';

export const swipeBackOffset = writable(0);
export const swipeBackActive = writable(false);

export interface SwipeBackOptions {
  enabled: () => boolean;
  onBack: () => void;
  /** Presses further right than this start nothing; 0 or absent: anywhere. */
  edge?: number;
}

const NO_SWIPE =
  'button, a, input, textarea, select, label, [role="button"], [contenteditable="true"], [data-no-swipe-back], [data-horizontal-scroll], .bubble, .message-stack, .row';

/** Parallax of the stack: the top layer follows the finger, the one under it slides in from -28 %. */
export function navLayerOffset(i: number, n: number, offset: number, width: number): number {
  if (i === n - 1) return offset;
  if (i === n - 2) return ((offset - width) * 28) / 100;
  return -width;
}

// Per cent written as * 28 / 100: 0.28 * 400 is 112.00000000000001, which would refuse a release at 112 px.
export const commitThreshold = (width: number) => Math.max(72, (width * 28) / 100);
export const commitDuration = (width: number, offset: number) => Math.min(240, Math.max(160, (width - offset) * 0.38));
export const cancelDuration = (offset: number) => Math.min(260, Math.max(160, offset * 0.45));

function animate(from: number, to: number, ms: number, ease: (t: number) => number, done: () => void): void {
  let start: number | null = null;
  const step = (now: number) => {
    start ??= now;
    const t = Math.min(1, (now - start) / ms);
    swipeBackOffset.set(from + (to - from) * ease(t));
    if (t < 1) requestAnimationFrame(step);
    else done();
  };
  requestAnimationFrame(step);
}

export function swipeBack(node: HTMLElement, initial?: SwipeBackOptions) {
  let options = initial;
  let tracking: { x: number; y: number; id: number } | null = null;
  let dragging = false;
  let offset = 0;
  let committing = false;

  function stopTracking(): void {
    if (tracking && node.hasPointerCapture?.(tracking.id)) {
      try {
        node.releasePointerCapture(tracking.id);
      } catch {
        // already released
      }
    }
    tracking = null;
    dragging = false;
    swipeBackActive.set(false);
  }

  function cancel(): void {
    const from = offset;
    stopTracking();
    offset = 0;
    if (from === 0) swipeBackOffset.set(0);
    else animate(from, 0, cancelDuration(from), (t) => 1 - (1 - t) ** 3, () => swipeBackOffset.set(0));
  }

  function onDown(e: PointerEvent): void {
    if (!options || options.enabled() === false || committing || e.button !== 0) return;
    if ((e.target as Element | null)?.closest?.(NO_SWIPE)) return;
    if (options.edge && e.clientX > options.edge) return;
    tracking = { x: e.clientX, y: e.clientY, id: e.pointerId };
    offset = 0;
  }

  function onMove(e: PointerEvent): void {
    if (!tracking || e.pointerId !== tracking.id) return;
    const dx = e.clientX - tracking.x;
    const dy = e.clientY - tracking.y;
    if (!dragging) {
      if (Math.abs(dx) < 8 && Math.abs(dy) < 8) return;
      if (Math.abs(dy) >= Math.abs(dx) || dx <= 0) {
        stopTracking();
        swipeBackOffset.set(0);
        return;
      }
      dragging = true;
      swipeBackActive.set(true);
      node.setPointerCapture?.(e.pointerId);
    }
    offset = Math.max(0, dx);
    swipeBackOffset.set(offset);
  }

  function onUp(e: PointerEvent): void {
    if (!tracking || e.pointerId !== tracking.id) return;
    if (!dragging) {
      stopTracking();
      offset = 0;
      swipeBackOffset.set(0);
      return;
    }
    const width = window.innerWidth;
    if (offset < commitThreshold(width)) {
      cancel();
      return;
    }
    const from = offset;
    stopTracking();
    committing = true;
    animate(from, width, commitDuration(width, from), (t) => 1 - (1 - t) ** 2.4, () => {
      committing = false;
      offset = 0;
      swipeBackOffset.set(0);
      options?.onBack();
    });
  }

  function onCancel(e: PointerEvent): void {
    if (tracking && e.pointerId === tracking.id) cancel();
  }

  node.addEventListener('pointerdown', onDown);
  node.addEventListener('pointermove', onMove);
  node.addEventListener('pointerup', onUp);
  node.addEventListener('pointercancel', onCancel);
  return {
    update(next?: SwipeBackOptions) {
      options = next;
    },
    destroy() {
      node.removeEventListener('pointerdown', onDown);
      node.removeEventListener('pointermove', onMove);
      node.removeEventListener('pointerup', onUp);
      node.removeEventListener('pointercancel', onCancel);
      swipeBackOffset.set(0);
      swipeBackActive.set(false);
    },
  };
}
