// Display forms of usernames and the public and invite links built on the service's web origin.
import { SERVICE_WEB_HOST } from '../core/messages';

const WEB_ORIGIN = `https://${SERVICE_WEB_HOST}`;

/** The name without leading "@" and without one "tarnivelkos/" prefix. */
export function bareUsername(name: string | null | undefined): string {
  return (name ?? '').trim().replace(/^@+/, '').replace(/^tarnivelkos\//i, '');
}

export function formatUsername(name: string | null | undefined): string {
  const bare = bareUsername(name);
  return bare === '' ? '' : `@${bare}`;
}

export function publicChatLink(name: string | null | undefined): string {
  const bare = bareUsername(name);
  return bare === '' ? '' : `${WEB_ORIGIN}/@${bare}`;
}

export function inviteLink(tokenOrLink: string | null | undefined): string {
  const input = (tokenOrLink ?? '').trim();
  if (input === '') return '';
  if (/^https?:\/\//i.test(input)) return input;
  const token = input.replace(/^tarnivelkos:\/\/join\//i, '').replace(/^tarnivelkos\/join\//i, '').split(/[?#]/)[0];
  if (token === '') return '';
  return `${WEB_ORIGIN}/invite/${encodeURIComponent(token)}`;
}
