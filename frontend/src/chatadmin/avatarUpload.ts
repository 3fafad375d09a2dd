// A picked chat avatar goes up with upload_file; the screen keeps the server's address of it.
import { api } from '../core/api';
import { isRecord } from '../core/model';
import { uploadPath } from '../core/settings';

export async function uploadChatAvatar(file: File): Promise<string> {
  const answer = await api.uploadFile(new Uint8Array(await file.arrayBuffer()), file.name);
  const url = uploadPath(isRecord(answer) && typeof answer.url === 'string' ? answer.url : '');
  if (!url || url.startsWith('blob:')) throw new Error('Сервер не вернул адрес изображения');
  return url;
}
