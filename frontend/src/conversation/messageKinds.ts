// The service records a message carries, believed only from the senders entitled to write them.
import {
  isTrustedCallRecord,
  isTrustedKeyboard,
  isTrustedPayment,
  parseCallRecord,
  parseCryptoPayment,
  type CallRecordPayload,
  type CryptoPaymentPayload,
} from '../core/messages';
import type { ChatMessage, ChatSummary } from '../core/model';

export interface MessageKinds {
  readonly call: CallRecordPayload | null;
  readonly payment: CryptoPaymentPayload | null;
  /** A record in the text that its sender may not write: the text is drawn as it stands. */
  readonly untrustedRecord: boolean;
  readonly keyboardTrusted: boolean;
}

export function messageKinds(message: ChatMessage, summary: ChatSummary | null | undefined): MessageKinds {
  const text = message.text ?? '';
  const call = parseCallRecord(text);
  const payment = call ? null : parseCryptoPayment(text);
  const callOk = call !== null && isTrustedCallRecord(message, summary);
  const paymentOk = payment !== null && isTrustedPayment(message, summary);
  return {
    call: callOk ? call : null,
    payment: paymentOk ? payment : null,
    untrustedRecord: (call !== null && !callOk) || (payment !== null && !paymentOk),
    keyboardTrusted: isTrustedKeyboard(message, summary),
  };
}
