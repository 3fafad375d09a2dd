// The hero backdrop's photo: shown at once by its address, then swapped for the cached copy when that
// resolves; an answer for an address the backdrop no longer shows is dropped.

export interface BackdropImageDeps {
  readonly absolute: (url: string) => string;
  readonly resolve: (url: string, mime: string) => Promise<string>;
}

export interface BackdropImage {
  /** Starts showing `url` (already chosen between the prop and the theme); answers the first address to show. */
  show(url: string, onResolved: (shown: string) => void): string;
  /** Drops whatever is still resolving (the backdrop went away). */
  stop(): void;
}

export function pickBackdropUrl(prop: string | null | undefined, themeUrl: string | null | undefined): string {
  return (prop ?? '').trim() || (themeUrl ?? '').trim();
}

export function createBackdropImage(deps: BackdropImageDeps): BackdropImage {
  let counter = 0;
  return {
    show(url, onResolved) {
      counter += 1;
      const mine = counter;
      const first = url ? deps.absolute(url) : '';
      if (!first || first.startsWith('blob:') || first.startsWith('data:')) return first;
      deps
        .resolve(first, 'image/*')
        .then((local) => {
          if (mine === counter && local) onResolved(local);
        })
        .catch(() => undefined);
      return first;
    },
    stop() {
      counter += 1;
    },
  };
}
