// Uploading a file of up to 50 MiB. The host's bridge carries at most 32 MiB a message and a byte
// array costs about 3.6 characters a byte, so on the host a larger file goes over in Base64 pieces
// that the host holds until the one upload; small files and web mode send the bytes at once.
import { bytesToBase64 } from '../transport/encoding';
import { currentTransport } from '../transport/transport';
import { invokeCommand } from './invokeCommand';

export const MAX_UPLOAD_BYTES = 50 * 1024 * 1024;
/** Up to this size the bytes travel in the one `upload_file` message. */
export const ONE_MESSAGE_BYTES = 4 * 1024 * 1024;
const PIECE_BYTES = 4 * 1024 * 1024;

export async function uploadFile<T = unknown>(bytes: Uint8Array | readonly number[], filename: string): Promise<T> {
  if (!currentTransport().stagesLargeUploads || bytes.length <= ONE_MESSAGE_BYTES) {
    return invokeCommand<T>('upload_file', { bytes: Array.from(bytes), filename });
  }
  if (bytes.length > MAX_UPLOAD_BYTES) throw new Error('Файл больше 50 МБ');
  const data = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
  const uploadId = crypto.randomUUID();
  for (let offset = 0; offset < data.length; offset += PIECE_BYTES) {
    const piece = bytesToBase64(data.subarray(offset, offset + PIECE_BYTES));
    await invokeCommand('upload_file_piece', { uploadId, offset, data: piece });
  }
  return invokeCommand<T>('upload_file_staged', { uploadId, filename });
}
