// Delivery receipts of incoming messages, one request each, sent in the page's idle moments: a burst of a
// thousand messages is drawn first and acknowledged after, not one request per message inside the frames that
// draw it (a request costs the page about a millisecond).
import { api } from '../api/api';
import { whenIdle, type IdleDeadline } from '../platform/idle';
import { registerReset } from '../session/resets';

/** The longest a receipt waits for an idle moment. */
const IDLE_WAIT_MS = 1000;
/** What an idle moment must still have left for one more receipt. */
const RECEIPT_COST_MS = 2;
/** Receipts sent when the wait ran out with the page still busy. */
const BUSY_BATCH = 10;

const pending: string[] = [];
let cancel: (() => void) | null = null;

function schedule(): void {
  cancel ??= whenIdle(drain, IDLE_WAIT_MS);
}

function drain(deadline: IdleDeadline): void {
  cancel = null;
  let sent = 0;
  while (pending.length > 0 && (deadline.timeRemaining() > RECEIPT_COST_MS || (deadline.didTimeout && sent < BUSY_BATCH))) {
    api.ackDelivered(pending.shift() as string).catch(() => undefined);
    sent += 1;
  }
  if (pending.length > 0) schedule();
}

/** Acknowledges the message's delivery to its sender soon, in order with the others. */
export function sendDeliveryReceipt(messageId: string): void {
  pending.push(messageId);
  schedule();
}

/** Drops the receipts not sent yet: they belong to the account that received the messages. */
export function resetDeliveryReceipts(): void {
  cancel?.();
  cancel = null;
  pending.length = 0;
}
registerReset({ name: 'delivery receipts', on: 'account-change', phase: 'stores', run: resetDeliveryReceipts });
