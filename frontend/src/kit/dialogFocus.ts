// Focus of a modal dialog: moves in when it opens, stays in while it is open, returns to what opened it when it
// closes. Escape closes the topmost dialog (escapeLayers), as a click outside does.
import { layerHolding, pushLayer, topLayer } from './escapeLayers';

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

const focusableIn = (node: HTMLElement) => [...node.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.hidden);

export interface DialogFocusOptions {
  /** Left out: the dialog reads Escape itself. */
  onescape?: () => void;
}

/** Where focus goes back to: the opener, else, when a dialog that has closed since held it, that dialog's own opener. */
interface Return {
  readonly to: HTMLElement | null;
  readonly via?: Return;
}
const returns = new WeakMap<HTMLElement, Return>();

function returnTarget(start: Return): HTMLElement | undefined {
  for (let r: Return | undefined = start; r; r = r.via) if (r.to?.isConnected) return r.to;
  return topLayer()?.node;
}

export function dialogFocus(node: HTMLElement, options: DialogFocusOptions = {}) {
  const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const opener = layerHolding(before);
  const back: Return = { to: before, via: opener && returns.get(opener.node) };
  returns.set(node, back);
  const layer = { node, close: options.onescape };
  const remove = pushLayer(layer);
  if (!node.hasAttribute('tabindex')) node.tabIndex = -1;
  // After the opening render, once the dialog (moved to the body by its portal) is in the document.
  queueMicrotask(() => {
    if (node.isConnected && !node.contains(document.activeElement)) (focusableIn(node)[0] ?? node).focus();
  });

  function onkeydown(event: KeyboardEvent): void {
    if (event.key !== 'Tab') return;
    const items = focusableIn(node);
    if (items.length === 0) {
      event.preventDefault();
      node.focus();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === node)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  }

  // Focus that wanders to the page behind is brought back; a dialog opened over this one keeps its own.
  function onfocusout(event: FocusEvent): void {
    const next = event.relatedTarget;
    if (!(next instanceof Element) || node.contains(next) || next.closest('[aria-modal="true"]')) return;
    (focusableIn(node)[0] ?? node).focus();
  }

  // Content replaced under the focus (another screen shown in the dialog) leaves it on the page: it comes back in.
  const refocus = new MutationObserver(() => {
    const active = document.activeElement;
    if ((!active || active === document.body) && topLayer() === layer) node.focus();
  });
  refocus.observe(node, { childList: true, subtree: true });
  node.addEventListener('keydown', onkeydown);
  node.addEventListener('focusout', onfocusout);
  return {
    update(next: DialogFocusOptions = {}) {
      layer.close = next.onescape;
    },
    destroy() {
      refocus.disconnect();
      node.removeEventListener('keydown', onkeydown);
      node.removeEventListener('focusout', onfocusout);
      const active = document.activeElement;
      // A dialog opened meanwhile keeps the focus it took; this one gives back only its own or a lost one.
      const focusHere = !active || active === document.body || node.contains(active);
      remove();
      if (focusHere) returnTarget(back)?.focus();
    },
  };
}
