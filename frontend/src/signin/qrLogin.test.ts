import { afterEach, describe, expect, it, vi } from 'vitest';
import jsQR from 'jsqr';
import { qrContent, qrModules, qrSvgMarkup } from './qrCode';
import { createQrLogin, POLL_MS, QR_HINTS, type QrView } from './qrLogin';

interface Pending {
  token: string;
  resolve(answer: unknown): void;
  reject(error: unknown): void;
}

/** A login screen whose create and poll answers the test hands out one by one. */
function screen() {
  vi.useFakeTimers();
  const polls: Pending[] = [];
  const creates: Array<{ resolve(a: { token: string; qr_url?: string }): void; reject(e: unknown): void }> = [];
  const views: QrView[] = [];
  const signedIn: string[] = [];
  const errors: unknown[] = [];
  const login = createQrLogin({
    create: () => new Promise((resolve, reject) => creates.push({ resolve, reject })),
    poll: (token) => new Promise((resolve, reject) => polls.push({ token, resolve, reject })),
    afterAuth: async (user) => {
      signedIn.push(user.id);
    },
    showError: (e) => errors.push(e),
    onView: (v) => views.push(v),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
  });
  const last = () => views[views.length - 1];
  async function showCode(token: string) {
    const created = login.create();
    creates[creates.length - 1].resolve({ token });
    await created;
  }
  return { login, polls, creates, last, signedIn, errors, showCode };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

afterEach(() => {
  vi.useRealTimers();
});

describe('desktop QR sign-in', () => {
  it('shows the code with the app link when the server gives no address, and polls at once and every 2 s', async () => {
    const s = screen();
    await s.showCode('a b+c');
    expect(s.last()).toEqual({ content: 'tarnivelkos://login?token=a b+c', hint: QR_HINTS.showing });
    expect(s.polls.map((p) => p.token)).toEqual(['a b+c']);
    s.polls[0].resolve({ status: 'pending' });
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(s.polls).toHaveLength(2);
    s.login.stop();
  });

  it('skips a tick while a slow poll is in flight instead of stacking requests', async () => {
    const s = screen();
    await s.showCode('t1');
    await vi.advanceTimersByTimeAsync(POLL_MS * 3);
    expect(s.polls).toHaveLength(1);
    s.polls[0].resolve({ status: 'pending' });
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(s.polls).toHaveLength(2);
    s.login.stop();
  });

  it.each([
    ['expired', QR_HINTS.expired],
    ['consumed', QR_HINTS.consumed],
    ['totp_required', QR_HINTS.totp],
  ])('stops polling on %s and keeps the code on screen', async (status, hint) => {
    const s = screen();
    await s.showCode('t1');
    s.polls[0].resolve({ status });
    await settle();
    expect(s.last()).toEqual({ content: 'tarnivelkos://login?token=t1', hint });
    await vi.advanceTimersByTimeAsync(POLL_MS * 3);
    expect(s.polls).toHaveLength(1);
  });

  it('keeps polling after an approval without a user, and after a failed poll', async () => {
    const s = screen();
    await s.showCode('t1');
    s.polls[0].resolve({ status: 'approved' });
    await vi.advanceTimersByTimeAsync(POLL_MS);
    s.polls[1].reject(new Error('network error'));
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(s.polls).toHaveLength(3);
    expect(s.errors).toHaveLength(1);
    s.polls[2].resolve({ status: 'approved', user: { id: 'u1' } });
    await settle();
    expect(s.signedIn).toEqual(['u1']);
    await vi.advanceTimersByTimeAsync(POLL_MS * 3);
    expect(s.polls).toHaveLength(3);
  });

  it('never lets a late answer for a replaced code stop the new code', async () => {
    const s = screen();
    await s.showCode('old');
    await s.showCode('new');
    expect(s.polls.map((p) => p.token)).toEqual(['old', 'new']);
    s.polls[0].resolve({ status: 'expired' });
    s.polls[1].resolve({ status: 'pending' });
    await settle();
    expect(s.last().hint).toBe(QR_HINTS.showing);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(s.polls.map((p) => p.token)).toEqual(['old', 'new', 'new']);
    s.login.stop();
  });

  it('does not let a late answer for a replaced code free the new code for a second request', async () => {
    const s = screen();
    await s.showCode('old');
    await s.showCode('new');
    s.polls[0].resolve({ status: 'pending' });
    await vi.advanceTimersByTimeAsync(POLL_MS * 2);
    expect(s.polls.map((p) => p.token)).toEqual(['old', 'new']);
    s.login.stop();
  });

  it('still signs in when the replaced code was approved', async () => {
    const s = screen();
    await s.showCode('old');
    await s.showCode('new');
    s.polls[0].resolve({ status: 'approved', user: { id: 'u1' } });
    await settle();
    expect(s.signedIn).toEqual(['u1']);
    await vi.advanceTimersByTimeAsync(POLL_MS * 2);
    expect(s.polls).toHaveLength(2);
  });

  it('shows no code and does not poll when creating fails', async () => {
    const s = screen();
    const created = s.login.create();
    expect(s.last()).toEqual({ content: '', hint: QR_HINTS.creating });
    s.creates[0].reject(new Error('boom'));
    await created;
    expect(s.last()).toEqual({ content: '', hint: QR_HINTS.createFailed });
    expect(s.errors).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(POLL_MS * 2);
    expect(s.polls).toHaveLength(0);
  });
});

describe('QR code', () => {
  it('prefers the server address and draws a scalable SVG with the quiet zone', () => {
    expect(qrContent({ token: 't', qr_url: 'https://x.test/qr?t=1' })).toBe('https://x.test/qr?t=1');
    expect(qrContent({ token: 't', qr_url: '' })).toBe('tarnivelkos://login?token=t');
    const svg = qrSvgMarkup('tarnivelkos://login?token=abc');
    // 29 bytes need version 3 at level M: 29 modules of 8 units plus 32 units each side.
    expect(svg).toContain('viewBox="0 0 296 296"');
    expect(svg).not.toMatch(/width="\d+px"/);
  });

  it.each(['tarnivelkos://login?token=0123456789abcdef0123456789abcdef', 'HTTPS://X.TEST/QR?T=12345'])(
    'encodes %s in byte mode and a scanner reads it back',
    (content) => {
      const modules = qrModules(content);
      const cell = 4;
      const margin = 4 * cell;
      const side = modules.length * cell + margin * 2;
      const pixels = new Uint8ClampedArray(side * side * 4).fill(255);
      for (let y = 0; y < side; y += 1) {
        for (let x = 0; x < side; x += 1) {
          const row = modules[Math.floor((y - margin) / cell)];
          const dark = y >= margin && x >= margin && row?.[Math.floor((x - margin) / cell)];
          if (dark) pixels.fill(0, (y * side + x) * 4, (y * side + x) * 4 + 3);
        }
      }
      const read = jsQR(pixels, side, side);
      expect(read?.data).toBe(content);
      expect(read?.chunks.map((c) => c.type)).toEqual(['byte']);
    },
  );
});
