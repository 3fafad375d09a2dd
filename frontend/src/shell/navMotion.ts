// Layer motions of the navigation stack.
import { cubicOut } from 'svelte/easing';
import type { NavTransition } from '../core/session';

const SLIDE_MS = 250;

/** Entering and leaving x offsets (per cent of the layer's width) for a change. */
export function slideOffsets(kind: NavTransition, tabDirection: 1 | -1): { enter: number; leave: number } | null {
  switch (kind) {
    case 'forward':
      return { enter: 100, leave: -28 };
    case 'back':
      return { enter: -28, leave: 100 };
    case 'tab':
      return { enter: tabDirection * 100, leave: -tabDirection * 100 };
    case 'none':
      return null;
  }
}

export function slideLayer(_node: Element, { x }: { x: number | null }) {
  if (x === null) return { duration: 0 };
  return {
    duration: SLIDE_MS,
    easing: cubicOut,
    css: (t: number) => `transform: translate3d(${(1 - t) * x}%, 0, 0); opacity: ${t}`,
  };
}

export function dropLayer(_node: Element) {
  return { duration: 420, easing: cubicOut, css: (t: number) => `transform: translate3d(0, ${(1 - t) * 100}%, 0)` };
}

/** Keys that stay unique when one route stands twice on the stack. */
export function layerKeys(keys: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return keys.map((k) => {
    const n = seen.get(k) ?? 0;
    seen.set(k, n + 1);
    return `${k}#${n}`;
  });
}
