// Saving a message's file to the device: read it from the page when it is already here, else from the host.
import { absoluteMediaUrl, cachedMediaUrl, invokeHostDirect, isAndroidHost, isHostApp } from '../core/platform';
import { loadWebMediaBlob } from '../core/transport/webMedia';
import { recordOrEmpty } from '../core/model';
import { savedFileName, type DownloadKind } from './messageActions';

const isLocalUrl = (url: string) => url.startsWith('blob:') || url.startsWith('data:');

async function readLocal(url: string): Promise<Blob | null> {
  try {
    const res = await fetch(url);
    if (res.ok) return await res.blob();
  } catch {
    // Some blob addresses only answer an XMLHttpRequest.
  }
  return new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', url);
    xhr.responseType = 'blob';
    xhr.onload = () => resolve(xhr.status >= 200 && xhr.status < 300 ? (xhr.response as Blob) : null);
    xhr.onerror = () => resolve(null);
    xhr.send();
  });
}

/** The host's download; the web build reads the same file through its own media cache instead. */
async function hostDownload(url: string): Promise<Blob> {
  if (url === '' || isLocalUrl(url)) throw new Error('media url is not allowed');
  if (!isHostApp()) return loadWebMediaBlob(url);
  const answer = recordOrEmpty(await invokeHostDirect('download_media', { url }));
  const bytes = Array.isArray(answer.bytes) ? Uint8Array.from(answer.bytes as number[]) : new Uint8Array();
  const mime = typeof answer.mime === 'string' && answer.mime !== '' ? answer.mime : 'image/jpeg';
  return new Blob([bytes], { type: mime });
}

export async function fetchMediaBlob(primary: string, fallback = ''): Promise<Blob> {
  const abs = absoluteMediaUrl(fallback.trim());
  const candidates = [primary, cachedMediaUrl(abs) ?? ''].filter(isLocalUrl);
  for (const url of candidates) {
    const blob = await readLocal(url);
    if (blob) return blob;
  }
  if (abs !== '' && !isLocalUrl(abs)) return hostDownload(abs);
  if (primary !== '' && !isLocalUrl(primary)) return hostDownload(absoluteMediaUrl(primary));
  throw new Error('Не удалось прочитать фото');
}

export async function saveBlobToDevice(blob: Blob, fileName: string): Promise<void> {
  if (isAndroidHost()) {
    const bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
    await invokeHostDirect('save_image_to_gallery', { bytes, fileName, mime: blob.type || 'image/jpeg' });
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

export async function saveMessageMedia(url: string, kind: DownloadKind = 'file', name = ''): Promise<string> {
  const abs = absoluteMediaUrl(url.trim());
  if (abs === '') throw new Error('Не удалось определить адрес файла');
  const blob = await fetchMediaBlob('', abs);
  const fileName = savedFileName(kind, blob.type, Date.now(), name || abs);
  await saveBlobToDevice(blob, fileName);
  return fileName;
}
