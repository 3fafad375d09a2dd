// Saving a message's file to the device: read it from the page when it is already here, else from the host.
import { absoluteMediaUrl, fetchMediaBlob, saveBlobToDevice } from '../core/platform';
import { savedFileName, type DownloadKind } from './messageActions';

export async function saveMessageMedia(url: string, kind: DownloadKind = 'file', name = ''): Promise<string> {
  const abs = absoluteMediaUrl(url.trim());
  if (abs === '') throw new Error('Не удалось определить адрес файла');
  const blob = await fetchMediaBlob('', abs);
  const fileName = savedFileName(kind, blob.type, Date.now(), name || abs);
  await saveBlobToDevice(blob, fileName);
  return fileName;
}
