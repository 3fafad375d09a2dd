// Links leave the application only for the web: the system browser first, a new window in web mode.
import { api } from '../api/api';

export async function openExternalUrl(address: string): Promise<void> {
  if (!/^https?:\/\//i.test(address)) return;
  try {
    await api.openUrl(address);
  } catch {
    window.open(address, '_blank', 'noopener,noreferrer');
  }
}
