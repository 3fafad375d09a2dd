// A shown picture as bytes (to save or send it again), and saving a blob on the device.
import { currentTransport, hostCommand } from '../transport/transport';
import { readLocalBlob } from '../transport/webMedia';
import { cachedMediaUrl } from './mediaCache';
import { absoluteMediaUrl } from './mediaUrl';
import { isAndroidHost } from './platform';

const isLocal = (url: string) => url.startsWith('blob:') || url.startsWith('data:');

/** The host's download; the web build reads the same file through its own media cache instead. */
async function download(url: string): Promise<Blob> {
  if (url === '' || isLocal(url)) throw new Error('media url is not allowed');
  return currentTransport().mediaBlob(url);
}

/** The displayed copy when it lives in the page, else the host's download of the message's URL. */
export async function fetchMediaBlob(primary: string, fallback = ''): Promise<Blob> {
  const abs = absoluteMediaUrl(fallback.trim());
  const candidates = [primary, cachedMediaUrl(abs) ?? ''].filter(isLocal);
  for (const url of candidates) {
    try {
      return await readLocalBlob(url);
    } catch {
      // try the next copy
    }
  }
  if (abs !== '' && !isLocal(abs)) return download(abs);
  if (primary !== '' && !isLocal(primary)) return download(absoluteMediaUrl(primary));
  throw new Error('Не удалось прочитать фото');
}

export async function saveBlobToDevice(blob: Blob, fileName: string): Promise<void> {
  if (isAndroidHost()) {
    const bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
    await hostCommand('save_image_to_gallery', { bytes, fileName, mime: blob.type || 'image/jpeg' });
    return;
  }
  const href = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = href;
    link.download = fileName;
    link.rel = 'noopener';
    document.body.append(link);
    link.click();
    link.remove();
  } finally {
    // The download has taken the bytes once the click returns; a short delay spares slow engines.
    setTimeout(() => URL.revokeObjectURL(href), 1000);
  }
}
