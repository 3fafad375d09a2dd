// The desktop host's media: files it downloads into its media cache, read or shown from there.
import { isRecord, textOr } from '../model/guards';
import { hostFileUrl, hostInvoke, readHostFile } from './hostBridge';

/** The host downloads the file into its cache; the page reads the cached copy back. */
export async function hostMediaBlob(url: string): Promise<Blob> {
  const answer = await hostInvoke('download_media', { url });
  const rec = isRecord(answer) ? answer : {};
  const path = textOr(rec.path);
  if (path === '') throw new Error('Не удалось прочитать файл');
  return readHostFile(path, textOr(rec.mime) || 'image/jpeg');
}

export async function hostMediaShownUrl(url: string): Promise<string> {
  const path = await hostInvoke('media_local_path', { url });
  return hostFileUrl(String(path));
}
