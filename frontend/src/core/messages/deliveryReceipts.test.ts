import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const ack = vi.hoisted(() => vi.fn(() => Promise.resolve(null)));
vi.mock('../api/api', async (original) => ({ api: { ...(await original<typeof import('../api/api')>()).api, ackDelivered: ack } }));

import { resetDeliveryReceipts, sendDeliveryReceipt } from './deliveryReceipts';

// The page's idle moments, handed out by the test: each with the time it has left, or run out while busy.
let waiting: Array<(deadline: { didTimeout: boolean; timeRemaining(): number }) => void> = [];
const idleFor = (ms: number) => waiting.shift()?.({ didTimeout: false, timeRemaining: () => ms });
const busyTimeout = () => waiting.shift()?.({ didTimeout: true, timeRemaining: () => 0 });

beforeEach(() => {
  waiting = [];
  vi.stubGlobal('requestIdleCallback', (fn: (typeof waiting)[number]) => waiting.push(fn));
  vi.stubGlobal('cancelIdleCallback', () => (waiting = []));
  ack.mockClear();
  resetDeliveryReceipts();
});
afterEach(() => vi.unstubAllGlobals());

const acked = () => ack.mock.calls.map((c) => (c as unknown[])[0]);

describe('delivery receipts', () => {
  it('are sent in order in the next idle moment, none while the burst comes in', () => {
    for (let i = 0; i < 30; i += 1) sendDeliveryReceipt(`m${i}`);
    expect(acked()).toEqual([]);
    expect(waiting).toHaveLength(1);
    idleFor(50);
    expect(acked()).toEqual(Array.from({ length: 30 }, (_, i) => `m${i}`));
    expect(waiting).toHaveLength(0);
  });

  it('go a few at a time when the page stays busy, until all are sent', () => {
    for (let i = 0; i < 25; i += 1) sendDeliveryReceipt(`m${i}`);
    busyTimeout();
    expect(acked()).toHaveLength(10);
    busyTimeout();
    idleFor(1);
    expect(acked()).toHaveLength(20);
    busyTimeout();
    expect(acked()).toEqual(Array.from({ length: 25 }, (_, i) => `m${i}`));
  });

  it('not sent yet are dropped when the account changes', () => {
    sendDeliveryReceipt('old');
    resetDeliveryReceipts();
    sendDeliveryReceipt('new');
    idleFor(50);
    expect(acked()).toEqual(['new']);
  });
});
