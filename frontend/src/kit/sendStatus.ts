// Which mark stands beside an outgoing message.

export type TickState = 'sending' | 'failed' | 'double' | 'single';

export function tickState(read: boolean, sendStatus: string | undefined): TickState {
  if (sendStatus === 'pending' || sendStatus === 'sending') return 'sending';
  if (sendStatus === 'failed') return 'failed';
  if (read || sendStatus === 'delivered' || sendStatus === 'read') return 'double';
  return 'single';
}

export const TICK_LABELS: Readonly<Record<TickState, string>> = {
  sending: 'Отправляется',
  failed: 'Ошибка отправки',
  double: 'Доставлено',
  single: 'Отправлено',
};
