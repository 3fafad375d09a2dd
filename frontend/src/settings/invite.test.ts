// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { INVITE_TEXT, shareFriendInvite, type ShareMeans } from './invite';

let bridge: ReturnType<typeof installFakeBridge> | null = null;
afterEach(() => bridge?.uninstall());

function host(reply: unknown, failing: readonly string[] = []) {
  bridge = installFakeBridge((cmd) => {
    if (failing.includes(cmd)) throw new Error(`${cmd} failed`);
    return cmd === 'create_friend_invite' ? reply : null;
  });
  return bridge;
}

const none: ShareMeans = { androidApp: false, outsideShareUrl: '' };
const LINK = 'https://example.test/invite/abc';

describe('shareFriendInvite', () => {
  it('the Android app shares through the host; a failure there falls through to Web Share', async () => {
    host({ url: LINK });
    expect(await shareFriendInvite({ ...none, androidApp: true })).toBe('shared');
    expect(bridge!.commands().at(-1)).toEqual({ cmd: 'share_text', args: { text: `${INVITE_TEXT}\n${LINK}`, title: 'TARNIVElkos' } });

    host({ url: LINK }, ['share_text']);
    const share = vi.fn(async () => {});
    expect(await shareFriendInvite({ ...none, androidApp: true, share })).toBe('shared');
    expect(share).toHaveBeenCalledWith({ title: 'TARNIVElkos', text: INVITE_TEXT, url: LINK });
  });

  it('a token without url still makes a full link, copied when only the clipboard exists', async () => {
    host({ token: 'tok 1' });
    const writeClipboard = vi.fn(async () => {});
    expect(await shareFriendInvite({ ...none, writeClipboard })).toBe('copied');
    expect(writeClipboard).toHaveBeenCalledWith(`${INVITE_TEXT}\n${window.location.origin}/invite/tok%201`);
  });

  it('a refused Web Share is passed on, not swallowed', async () => {
    host({ url: LINK });
    const share = vi.fn(async () => Promise.reject(new DOMException('cancelled', 'AbortError')));
    await expect(shareFriendInvite({ ...none, share, writeClipboard: vi.fn() })).rejects.toThrow('cancelled');
  });

  it('the outside share page opens through the host, else in a new window; with nothing it throws', async () => {
    const outside = { ...none, outsideShareUrl: 'https://share.example/send', openWindow: vi.fn() };
    host({ url: LINK });
    expect(await shareFriendInvite(outside)).toBe('shared');
    const opened = new URL(String(bridge!.commands().at(-1)?.args.url));
    expect([opened.searchParams.get('url'), opened.searchParams.get('text')]).toEqual([LINK, INVITE_TEXT]);
    expect(outside.openWindow).not.toHaveBeenCalled();

    host({ url: LINK }, ['open_url']);
    expect(await shareFriendInvite(outside)).toBe('shared');
    expect(outside.openWindow).toHaveBeenCalledWith(opened.toString());

    host({ url: LINK });
    await expect(shareFriendInvite(none)).rejects.toThrow('Поделиться ссылкой не получилось');
  });
});
