// The pop of the colour picker and gradient editor panels.
import { backOut, cubicOut } from 'svelte/easing';

export function panelPopIn(_node: Element) {
  return {
    duration: 460,
    easing: backOut,
    css: (t: number) => `transform: translateY(${(1 - t) * 88}px) scale(${0.9 + 0.1 * t}); opacity: ${0.35 + 0.65 * t}`,
  };
}

export function panelPopOut(_node: Element) {
  return {
    duration: 280,
    easing: cubicOut,
    css: (t: number) => `transform: translateY(${(1 - t) * 48}px) scale(${0.94 + 0.06 * t}); opacity: ${t}`,
  };
}

/** A blurring backdrop's exit: the dim fades while the blur goes at once, since a window-wide blur redrawn on each
 * frame of the fade stalls whatever opens next (software compositing redraws it in full). */
export function unblurredFade(_node: Element, { duration }: { duration: number }) {
  return {
    duration,
    easing: cubicOut,
    css: (t: number) => `opacity: ${t}; backdrop-filter: none`,
  };
}
