import { afterEach, describe, expect, it, vi } from 'vitest';
import { hashArchivePin, upgradedArchivePin, verifyArchivePin, wrongPinDelayMs } from '../core/chats';
import { archivedChatsText, enterPin, startPinFlow } from './archivePinFlow';

async function legacy(pin: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(pin)));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

describe('archive PIN check value', () => {
  it('is salted: the same PIN gives different values, each of which checks', async () => {
    const [a, b] = await Promise.all([hashArchivePin('1234'), hashArchivePin('1234')]);
    expect(a).not.toBe(b);
    expect(a).toMatch(/^pbkdf2-sha256\$210000\$[^$]+\$[^$]+$/);
    expect(await verifyArchivePin('1234', a)).toBe(true);
    expect(await verifyArchivePin('1235', a)).toBe(false);
  });

  it('accepts the older unsalted SHA-256 form and nothing unreadable', async () => {
    const old = await legacy('4321');
    expect(await verifyArchivePin('4321', old)).toBe(true);
    expect(await verifyArchivePin('4320', old)).toBe(false);
    for (const stored of ['', (await legacy('1')).toUpperCase(), 'pbkdf2-sha256$0$AA==$AA==', 'pbkdf2-sha256$10$%%$AA==', 'md5$1$a$b']) {
      expect(await verifyArchivePin('1', stored)).toBe(false);
      expect(await verifyArchivePin('4321', old)).toBe(true); // ends the run of wrong PINs, so none waits
    }
  });

  it('refuses a synced round count outside its range without running it', async () => {
    const right = await legacy('1234');
    for (const rounds of [9_999, 1_000_001, 2_000_000_000]) {
      expect(await verifyArchivePin('1234', `pbkdf2-sha256$${rounds}$AAAAAAAAAAAAAAAAAAAAAA==$AA==`)).toBe(false);
      expect(await verifyArchivePin('1234', right)).toBe(true);
    }
  });

  it('turns an older value into the current form after it matched, and leaves a current one', async () => {
    const salt = 'AAAAAAAAAAAAAAAAAAAAAA==';
    const key = await crypto.subtle.importKey('raw', new TextEncoder().encode('1234'), 'PBKDF2', false, ['deriveBits']);
    const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: new Uint8Array(16), iterations: 10_000 }, key, 256);
    const fewerRounds = `pbkdf2-sha256$10000$${salt}$${btoa(String.fromCharCode(...new Uint8Array(bits)))}`;
    for (const older of [await legacy('1234'), fewerRounds]) {
      expect(await verifyArchivePin('1234', older)).toBe(true);
      const upgraded = await upgradedArchivePin('1234', older);
      expect(upgraded).toMatch(/^pbkdf2-sha256\$210000\$/);
      expect(await verifyArchivePin('1234', upgraded ?? '')).toBe(true);
    }
    expect(await upgradedArchivePin('1234', await hashArchivePin('1234'))).toBeNull();
  });

  it('answers wrong PINs in a row more and more slowly, until one is right', async () => {
    expect([1, 2, 3, 4, 8, 20].map(wrongPinDelayMs)).toEqual([0, 0, 1000, 2000, 30_000, 30_000]);
    const stored = await legacy('1234');
    await verifyArchivePin('0000', stored);
    await verifyArchivePin('0000', stored);
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    let answered = false;
    const third = verifyArchivePin('0000', stored).then((ok) => {
      answered = true;
      return ok;
    });
    while (vi.getTimerCount() === 0) await new Promise((resolve) => setImmediate(resolve)); // the check itself
    await vi.advanceTimersByTimeAsync(999);
    expect(answered).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await third).toBe(false);
    vi.useRealTimers();
    expect(await verifyArchivePin('1234', stored)).toBe(true);
    expect(await verifyArchivePin('0000', stored)).toBe(false); // the run starts again: no wait
  });
});

afterEach(() => vi.useRealTimers());

describe('setting a PIN', () => {
  it('new then repeat; a mismatch starts over from the first step', async () => {
    let step = await enterPin(startPinFlow(false), '1111', '');
    expect([step.outcome, step.flow.step]).toEqual(['next', 'confirm']);
    const mismatch = await enterPin(step.flow, '2222', '');
    expect([mismatch.outcome, mismatch.flow]).toEqual(['mismatch', { step: 'create', first: '' }]);
    step = await enterPin(await enterPin(mismatch.flow, '3333', '').then((s) => s.flow), '3333', '');
    expect(step.outcome).toBe('match');
  });

  it('changing a protected archive asks the current PIN first', async () => {
    const stored = await hashArchivePin('1234');
    const flow = startPinFlow(true);
    expect(flow.step).toBe('current');
    const wrong = await enterPin(flow, '0000', stored);
    expect([wrong.outcome, wrong.flow.step]).toEqual(['wrong', 'current']);
    const right = await enterPin(flow, '1234', stored);
    expect([right.outcome, right.flow.step]).toEqual(['next', 'create']);
  });

  it('names the archived chats in the form their number takes', () => {
    expect(archivedChatsText(1)).toMatch(/^В архиве 1 чат\./);
    expect(archivedChatsText(2)).toMatch(/^В архиве 2 чата\./);
    expect(archivedChatsText(5)).toMatch(/^В архиве 5 чатов\./);
  });
});
