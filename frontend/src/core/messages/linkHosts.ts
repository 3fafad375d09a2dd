// Link hosts that count as "our" links or short chat links; build settings, with the service's defaults.

const env = import.meta.env as Record<string, string | undefined>;
const listOf = (value: string | undefined, fallback: readonly string[]) =>
  value ? value.split(',').map((h) => h.trim().toLowerCase()).filter(Boolean) : fallback;

/** The service's own web host: button links to "/@name" there open a chat. */
export const SERVICE_WEB_HOST = (env.VITE_KORVALLIN_WEB_HOST ?? 'tarnivelkos.app').toLowerCase();

/** Short-link hosts of an outside chat service, followed by "/" in a text, make it a link. */
export const SHORT_LINK_HOSTS: readonly string[] = listOf(env.VITE_KORVALLIN_SHORT_LINK_HOSTS, ['t.me', 'telegram.me']);
