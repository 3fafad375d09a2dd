// Escape closes what is open over the page, one layer at a time, the last opened first: dialogs, sheets, menus,
// the in-chat search. The key is read page-wide, so the topmost layer takes it wherever the focus stands.

export interface Layer {
  readonly node: HTMLElement;
  /** Undefined: the layer reads the key itself, and nothing under it closes. */
  close?: () => void;
}

// Page-wide, as the key is: one listener serves every open layer.
const open: Layer[] = [];

// A layer playing its closing transition is inert and gives the key to the one under it.
const closing = (layer: Layer) => layer.node.closest('[inert]') !== null;

function onKeydown(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
  const top = topLayer();
  if (!top?.close) return;
  event.preventDefault();
  top.close();
}

/** The open layer Escape would close now. */
export function topLayer(): Layer | undefined {
  return open.findLast((layer) => !closing(layer));
}

/** The open layer whose element holds `element`, the innermost first. */
export function layerHolding(element: Element | null): Layer | undefined {
  return element ? open.findLast((layer) => layer.node.contains(element)) : undefined;
}

/** Puts a layer on top and returns its removal. */
export function pushLayer(layer: Layer): () => void {
  if (open.length === 0) window.addEventListener('keydown', onKeydown);
  open.push(layer);
  return () => {
    const at = open.indexOf(layer);
    if (at >= 0) open.splice(at, 1);
    if (open.length === 0) window.removeEventListener('keydown', onKeydown);
  };
}

/** Action: while the element is mounted, Escape calls `close` unless a layer opened later is still open. */
export function closesOnEscape(node: HTMLElement, close?: () => void) {
  const layer: Layer = { node, close };
  const remove = pushLayer(layer);
  return {
    update(next?: () => void) {
      layer.close = next;
    },
    destroy: remove,
  };
}
