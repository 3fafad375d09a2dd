// How much of the page an on-screen keyboard covers, read from the visual viewport.
export const KEYBOARD_MIN_PX = 80;

interface ViewportBox {
  readonly height: number;
  readonly offsetTop: number;
}

/** The covered height, or 0 when it is too small to be a keyboard (browser bars come and go by less). */
export function keyboardOffset(innerHeight: number, viewport: ViewportBox | null | undefined): number {
  if (!viewport) return 0;
  const covered = innerHeight - viewport.height - viewport.offsetTop;
  return covered > KEYBOARD_MIN_PX ? covered : 0;
}

/** Calls `onChange` with each new offset as the visual viewport resizes or scrolls; answers the stop. */
export function watchKeyboardOffset(onChange: (px: number) => void): () => void {
  const viewport = typeof window === 'undefined' ? null : window.visualViewport;
  if (!viewport) return () => undefined;
  let last = keyboardOffset(window.innerHeight, viewport);
  const update = () => {
    const next = keyboardOffset(window.innerHeight, viewport);
    if (next === last) return;
    last = next;
    onChange(next);
  };
  viewport.addEventListener('resize', update);
  viewport.addEventListener('scroll', update);
  return () => {
    viewport.removeEventListener('resize', update);
    viewport.removeEventListener('scroll', update);
  };
}
