// Web mode's media loads: fetched once into Cache Storage, shown through blob: URLs.

const MEDIA_CACHE = 'korvallin-media-v1';

/** The blob: URLs handed out for showing, released when the cache is cleared. */
const shownUrls = new Set<string>();

/** Loads a media URL (cache first) and answers a blob with the wanted MIME type. */
export async function loadWebMediaBlob(url: string, mime?: string): Promise<Blob> {
  if (typeof caches === 'undefined') throw new Error('Cache Storage unavailable');
  const cache = await caches.open(MEDIA_CACHE);
  let response = await cache.match(url);
  if (!response) {
    const fetched = await fetch(url, { credentials: 'omit' });
    if (!fetched.ok) throw new Error(`media fetch failed: ${fetched.status}`);
    try {
      await cache.put(url, fetched.clone());
    } catch {
      // an unstored copy still shows
    }
    response = fetched;
  }
  const blob = await response.blob();
  return mime && blob.type !== mime ? new Blob([blob], { type: mime }) : blob;
}

export async function webMediaShownUrl(url: string, mime?: string): Promise<string> {
  const shown = URL.createObjectURL(await loadWebMediaBlob(url, mime));
  shownUrls.add(shown);
  return shown;
}

/** Releases the shown blob: URLs and drops the cached copies. */
export async function deleteWebMediaCache(): Promise<void> {
  for (const shown of shownUrls) {
    try {
      URL.revokeObjectURL(shown);
    } catch {
      // already released
    }
  }
  shownUrls.clear();
  if (typeof caches === 'undefined') return;
  try {
    await caches.delete(MEDIA_CACHE);
  } catch {
    // nothing cached, nothing to clear
  }
}

/** Reads a page-local address (blob: or data:) back into a blob. */
export async function readLocalBlob(url: string): Promise<Blob> {
  if (!url.startsWith('blob:') && !url.startsWith('data:')) throw new Error('not a local media address');
  const response = await fetch(url);
  if (!response.ok) throw new Error(`local media read failed: ${response.status}`);
  return response.blob();
}
