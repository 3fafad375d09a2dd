// Escape closes what is open over the page, one layer at a time, the last opened first: menus, the in-chat
// search. Modal dialogs and sheets close on Escape themselves (dialogFocus) and lie above every layer, so
// while one is open the key is theirs.

interface Layer {
  readonly close: () => void;
}

// Page-wide, as the key is: one listener serves every open layer.
const open: Layer[] = [];

function onKeydown(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
  const top = open.at(-1);
  if (!top || document.querySelector('[aria-modal="true"]')) return;
  event.preventDefault();
  top.close();
}

/** Action: while the element is mounted, Escape calls `close` unless a layer opened later is still open. */
export function closesOnEscape(_node: HTMLElement, close?: () => void) {
  let current = close;
  const layer = { close: () => current?.() };
  if (open.length === 0) window.addEventListener('keydown', onKeydown);
  open.push(layer);
  return {
    update(next?: () => void) {
      current = next;
    },
    destroy() {
      const at = open.indexOf(layer);
      if (at >= 0) open.splice(at, 1);
      if (open.length === 0) window.removeEventListener('keydown', onKeydown);
    },
  };
}
