// Focus of a modal dialog: moves in when it opens, stays in while it is open, returns where it was when it closes.
// Escape closes it, as a click outside does.

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

const focusableIn = (node: HTMLElement) => [...node.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.hidden);

export interface DialogFocusOptions {
  onescape?: () => void;
}

export function dialogFocus(node: HTMLElement, options: DialogFocusOptions = {}) {
  let current = options;
  const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  if (!node.hasAttribute('tabindex')) node.tabIndex = -1;
  // After the opening render, once the dialog (moved to the body by its portal) is in the document.
  queueMicrotask(() => {
    if (node.isConnected && !node.contains(document.activeElement)) (focusableIn(node)[0] ?? node).focus();
  });

  function onkeydown(event: KeyboardEvent): void {
    if (event.key === 'Escape' && current.onescape) {
      event.stopPropagation();
      event.preventDefault();
      current.onescape();
      return;
    }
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

  node.addEventListener('keydown', onkeydown);
  node.addEventListener('focusout', onfocusout);
  return {
    update(next: DialogFocusOptions = {}) {
      current = next;
    },
    destroy() {
      node.removeEventListener('keydown', onkeydown);
      node.removeEventListener('focusout', onfocusout);
      if (before?.isConnected) before.focus();
    },
  };
}
