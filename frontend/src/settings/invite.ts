// Creating a friend-invite link and handing it on by the best means the page has.
import { api } from '../core/api';
import { recordOrEmpty, textOr } from '../core/model';
import { copyToClipboard, inviteLink, isAndroidHost, showError, showToast } from '../core/platform';

export const INVITE_TEXT = 'Залетай в TARNIVElkos, ссылка сама откроет чат со мной в браузере или приложении.';
const SHARE_TITLE = 'TARNIVElkos';
/** Build setting: the share page of an outside chat service, the last resort; empty leaves it out. */
const OUTSIDE_SHARE_URL: string = import.meta.env.VITE_KORVALLIN_INVITE_SHARE_URL ?? '';

export type ShareOutcome = 'shared' | 'copied';

/** What the page offers for sharing; the tests hand in their own. */
export interface ShareMeans {
  readonly androidApp: boolean;
  readonly share?: (data: { title: string; text: string; url: string }) => Promise<void>;
  readonly writeClipboard?: (text: string) => Promise<void>;
  readonly openWindow?: (url: string) => void;
  readonly outsideShareUrl: string;
}

function pageMeans(): ShareMeans {
  const nav = typeof navigator === 'undefined' ? undefined : navigator;
  return {
    androidApp: isAndroidHost(),
    share: nav && typeof nav.share === 'function' ? (data) => nav.share(data) : undefined,
    writeClipboard: nav?.clipboard ? copyToClipboard : undefined,
    openWindow: typeof window === 'undefined' ? undefined : (url) => void window.open(url, '_blank', 'noopener,noreferrer'),
    outsideShareUrl: OUTSIDE_SHARE_URL,
  };
}

export async function shareFriendInvite(means: ShareMeans = pageMeans()): Promise<ShareOutcome> {
  const reply = recordOrEmpty(await api.createFriendInvite());
  const link = textOr(reply.url) || inviteLink(textOr(reply.token));
  const message = `${INVITE_TEXT}\n${link}`;
  if (means.androidApp) {
    try {
      await api.shareText(message, SHARE_TITLE);
      return 'shared';
    } catch {
      // the browser's own ways below
    }
  }
  if (means.share) {
    await means.share({ title: SHARE_TITLE, text: INVITE_TEXT, url: link });
    return 'shared';
  }
  if (means.writeClipboard) {
    await means.writeClipboard(message);
    return 'copied';
  }
  if (means.openWindow && means.outsideShareUrl) {
    const target = new URL(means.outsideShareUrl);
    target.searchParams.set('url', link);
    target.searchParams.set('text', INVITE_TEXT);
    try {
      await api.openUrl(target.toString());
    } catch {
      means.openWindow(target.toString());
    }
    return 'shared';
  }
  throw new Error('Поделиться ссылкой не получилось');
}

/** The invite row, chip and banner: share, then say how it went. */
export async function shareInviteWithToast(): Promise<boolean> {
  try {
    const outcome = await shareFriendInvite();
    showToast(outcome === 'shared' ? 'Открываем приглашение' : 'Ссылка скопирована');
    return true;
  } catch (error) {
    showError(error);
    return false;
  }
}
