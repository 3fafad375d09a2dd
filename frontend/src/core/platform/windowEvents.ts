// Window events other parts of the page listen for; nothing happens without a window (tests, workers).

export function dispatchWindowEvent(name: string, detail?: unknown): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent(name, { detail }));
}
