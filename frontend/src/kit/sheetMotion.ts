// Entry and exit motions of the sheets (CSS transitions driven by svelte/transition).
import { backOut, cubicOut } from 'svelte/easing';

export function sheetSlide(_node: Element, { duration }: { duration: number }) {
  return {
    duration,
    easing: cubicOut,
    css: (t: number) => `transform: translateY(${(1 - t) * 100}%); opacity: ${0.97 + 0.03 * t}`,
  };
}

export function sheetSpring(_node: Element, { duration }: { duration: number }) {
  return {
    duration,
    easing: backOut,
    css: (t: number) =>
      `transform-origin: 50% 100%; transform: translateY(${(1 - t) * 108}%) scale(${0.965 + 0.035 * t}); opacity: ${0.82 + 0.18 * t}`,
  };
}

/** Slides in from the right while fading, as the side sheet and the dock do. */
export function sideSlide(_node: Element, { duration }: { duration: number }) {
  return {
    duration,
    easing: cubicOut,
    css: (t: number) => `transform: translateX(${(1 - t) * 360}px); opacity: ${t}`,
  };
}

export type SheetForm = 'dock' | 'centred' | 'side' | 'smooth' | 'bottom';

export function sheetForm(o: { side: boolean; profile: boolean; dockRight: boolean; smooth: boolean }): SheetForm {
  if (o.profile && o.dockRight) return 'dock';
  if (!o.side && !o.profile && !o.dockRight) return 'centred';
  if (o.side) return 'side';
  return o.smooth ? 'smooth' : 'bottom';
}
