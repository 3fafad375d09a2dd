// Copying to the system clipboard, with one Russian failure text whatever the browser's own (English) refusal says.
import { logTagged } from './devLog';

export const COPY_FAILED = 'Не удалось скопировать';

export async function copyToClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch (cause) {
    logTagged('clipboard', cause);
    throw new Error(COPY_FAILED, { cause });
  }
}
