// The timeline's own box changes size when something above it appears, grows or goes away (the call
// panel, a banner) or the window is resized. Chromium keeps scrollTop, so a reader at the end would be
// left above it; the callback lets the screen put that reader back.

/** Calls `onResize` whenever the element's box changes size after it was first measured. */
export function onBoxResize(element: HTMLElement, onResize: () => void) {
  let callback = onResize;
  let last = '';
  const observer = new ResizeObserver(([entry]) => {
    const box = entry?.contentRect;
    if (!box) return;
    const size = `${box.width}x${box.height}`;
    const changed = last !== '' && size !== last;
    last = size;
    if (changed) callback();
  });
  observer.observe(element);
  return {
    update(next: () => void) {
      callback = next;
    },
    destroy() {
      observer.disconnect();
    },
  };
}
