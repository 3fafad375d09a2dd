// Loading a message's file for display: the cached copy when there is one, the file's own URL otherwise,
// and only the latest request ever lands.
import { errorDescription, logMedia, resolveMediaUrl } from '../core/platform';

/** Addresses a media element may load: web addresses (relative ones too), local copies, inline pictures or clips. */
export function isDisplayableMediaUrl(url: string): boolean {
  const u = url.trim().toLowerCase();
  if (u === '') return false;
  if (!/^[a-z][a-z0-9+.-]*:/.test(u)) return true;
  return /^https?:\/\//.test(u) || u.startsWith('blob:') || /^data:(image|video|audio)\//.test(u);
}

export interface MediaLoader {
  /** Starts a load; `show` gets the address to display, or '' when the URL may not be loaded at all. */
  load(url: string, mime?: string): void;
  /** Drops whatever is still on its way. */
  dispose(): void;
}

export function createMediaLoader(
  show: (src: string) => void,
  failText: string,
  resolve: (url: string, mime?: string) => Promise<string> = resolveMediaUrl,
): MediaLoader {
  let counter = 0;
  return {
    load(url, mime) {
      counter += 1;
      const token = counter;
      const land = (src: string) => {
        if (token === counter) show(src);
      };
      if (!isDisplayableMediaUrl(url)) {
        queueMicrotask(() => land(''));
        return;
      }
      resolve(url, mime).then(
        (shown) => land(shown && isDisplayableMediaUrl(shown) ? shown : url),
        (error: unknown) => {
          logMedia(failText, { url, error: errorDescription(error) });
          land(url);
        },
      );
    },
    dispose() {
      counter += 1;
    },
  };
}
