// Moves an element to the end of the body (or another target) so overlays cover every layout.

export function portal(node: HTMLElement, target: string | HTMLElement = 'body') {
  const host = typeof target === 'string' ? document.querySelector(target) : target;
  if (host) host.appendChild(node);
  return {
    destroy() {
      if (host && node.parentNode === host) node.remove();
    },
  };
}
