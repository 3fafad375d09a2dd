// Links that point at the service's public web site.

/** Build setting; empty means the page's own origin. */
const PUBLIC_WEB_ORIGIN: string = import.meta.env.VITE_KORVALLIN_PUBLIC_ORIGIN ?? '';

export function publicWebOrigin(): string {
  const origin = PUBLIC_WEB_ORIGIN || (typeof window === 'undefined' ? '' : window.location.origin);
  return origin.replace(/\/+$/, '');
}

/** The invite web link of a bare token or a join deep link; a full web link stays as it is. */
export function inviteLink(tokenOrLink: string | null | undefined): string {
  const value = (tokenOrLink ?? '').trim();
  if (value === '') return '';
  if (/^https?:\/\//i.test(value)) return value;
  const token = value.replace(/^tarnivelkos:\/\/join\//i, '').replace(/^tarnivelkos\/join\//i, '').split(/[?#]/)[0];
  return `${publicWebOrigin()}/invite/${encodeURIComponent(token)}`;
}
