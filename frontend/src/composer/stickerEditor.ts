// Rules of the sticker pack editor: which chosen files become stickers and how many still fit.

export const PACK_CAPACITY = 100;
const PICTURE_NAME = /\.(png|jpe?g|webp|gif|avif)$/i;

export const isStickerPicture = (file: { name: string; type: string }) =>
  file.type.toLowerCase().startsWith('image/') || PICTURE_NAME.test(file.name);

/** The chosen files that are uploaded: pictures only, as many as the pack still holds. */
export function filesToUpload<F extends { name: string; type: string }>(files: readonly F[], pending: number): F[] {
  return files.filter(isStickerPicture).slice(0, Math.max(0, PACK_CAPACITY - pending));
}

export const stickerUploadName = (name: string, nowMs: number) => name || `sticker-${nowMs}`;
