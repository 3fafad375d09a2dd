// A shown picture as bytes (to save or send it again), and saving a blob on the device.
import { isRecord, textOr } from '../model/guards';
import { hostFileUrl, hostInvoke } from '../transport/hostBridge';
import { loadWebMediaBlob, readLocalBlob } from '../transport/webMedia';
import { cachedMediaUrl } from './mediaCache';
import { absoluteMediaUrl } from './mediaUrl';
import { isAndroidHost, isHostApp } from './platform';

const isLocal = (url: string) => url.startsWith('blob:') || url.startsWith('data:');

const CONTENT_RANGE_TOTAL = /\/(\d+)$/;

/**
 * A file of the host's media cache, read through the app's media path one range at a time (each answer
 * carries a few MiB at most) and joined as a blob, so no copy of a large file sits in the script heap.
 */
async function readHostFile(path: string, mime: string): Promise<Blob> {
  const url = hostFileUrl(path);
  const pieces: Blob[] = [];
  for (let offset = 0; ; ) {
    const response = await fetch(url, { headers: { Range: `bytes=${offset}-` } });
    if (response.status !== 206 && response.status !== 200) throw new Error(`media read failed: ${response.status}`);
    const piece = await response.blob();
    pieces.push(piece);
    offset += piece.size;
    const total = Number(CONTENT_RANGE_TOTAL.exec(response.headers.get('Content-Range') ?? '')?.[1]);
    if (response.status === 200 || piece.size === 0 || !(offset < total)) break;
  }
  return new Blob(pieces, { type: mime });
}

/** The host's download; the web build reads the same file through its own media cache instead. */
async function hostDownload(url: string): Promise<Blob> {
  if (url === '' || isLocal(url)) throw new Error('media url is not allowed');
  if (!isHostApp()) return loadWebMediaBlob(url);
  const answer = await hostInvoke('download_media', { url });
  const rec = isRecord(answer) ? answer : {};
  const path = textOr(rec.path);
  if (path === '') throw new Error('Не удалось прочитать файл');
  return readHostFile(path, textOr(rec.mime) || 'image/jpeg');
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
  if (abs !== '' && !isLocal(abs)) return hostDownload(abs);
  if (primary !== '' && !isLocal(primary)) return hostDownload(absoluteMediaUrl(primary));
  throw new Error('Не удалось прочитать фото');
}

export async function saveBlobToDevice(blob: Blob, fileName: string): Promise<void> {
  if (isAndroidHost()) {
    const bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
    await hostInvoke('save_image_to_gallery', { bytes, fileName, mime: blob.type || 'image/jpeg' });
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
