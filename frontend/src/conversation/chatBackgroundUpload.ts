// The chat's own background, chosen from the header menu or the profile panel: uploaded, then kept in the
// synced settings so other devices show it too.
import { api } from '../core/api';
import { calls } from '../core/calls';
import { showError, showToast } from '../core/platform';
import { setChatBackgroundForChat } from '../core/settings';

export interface BackgroundUploadDeps {
  readonly ensurePermission: () => Promise<boolean>;
  readonly upload: (bytes: Uint8Array, name: string) => Promise<unknown>;
  readonly setBackground: typeof setChatBackgroundForChat;
  readonly setUploading: (busy: boolean) => void;
}

const defaults = (setUploading: (busy: boolean) => void): BackgroundUploadDeps => ({
  ensurePermission: () => calls().ensureMediaPermission(),
  upload: (bytes, name) => api.uploadFile(bytes, name),
  setBackground: setChatBackgroundForChat,
  setUploading,
});

/** Uploads the chosen picture and makes it this chat's background; a file that is not a picture is refused. */
export async function applyBackgroundFile(
  chatId: string,
  file: File | null | undefined,
  setUploading: (busy: boolean) => void,
  deps: BackgroundUploadDeps = defaults(setUploading),
): Promise<void> {
  if (!file || !chatId) return;
  if (!file.type.startsWith('image/')) {
    showError(new Error('Выберите изображение'));
    return;
  }
  if (!(await deps.ensurePermission())) return;
  deps.setUploading(true);
  try {
    const answer = (await deps.upload(new Uint8Array(await file.arrayBuffer()), file.name)) as { url?: unknown } | null;
    const url = typeof answer?.url === 'string' ? answer.url : '';
    if (!url) throw new Error('Не удалось загрузить изображение');
    await deps.setBackground(chatId, { type: 'image', image_url: url, dim: 0, color: '', preset_id: '' });
    showToast('Фон чата обновлён', 'info');
  } catch (error) {
    showError(error);
  } finally {
    deps.setUploading(false);
  }
}

export async function resetChatBackground(chatId: string, setBackground = setChatBackgroundForChat): Promise<void> {
  try {
    await setBackground(chatId, null);
    showToast('Фон чата сброшен', 'info');
  } catch (error) {
    showError(error);
  }
}
