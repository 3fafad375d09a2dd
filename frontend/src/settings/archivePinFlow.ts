// The steps of setting an archive PIN: the current one first when the archive is protected, then new and repeat.
import { verifyArchivePin } from '../core/chats';
import { countWord } from '../core/platform';

export type PinStep = 'current' | 'create' | 'confirm';

export interface PinFlow {
  readonly step: PinStep;
  readonly first: string;
}

export type PinOutcome = 'next' | 'wrong' | 'mismatch' | 'match';

export const startPinFlow = (protectedArchive: boolean): PinFlow => ({ step: protectedArchive ? 'current' : 'create', first: '' });

export async function enterPin(flow: PinFlow, pin: string, storedHash: string): Promise<{ flow: PinFlow; outcome: PinOutcome }> {
  switch (flow.step) {
    case 'current':
      return (await verifyArchivePin(pin, storedHash))
        ? { flow: { step: 'create', first: '' }, outcome: 'next' }
        : { flow, outcome: 'wrong' };
    case 'create':
      return { flow: { step: 'confirm', first: pin }, outcome: 'next' };
    case 'confirm':
      return pin === flow.first ? { flow, outcome: 'match' } : { flow: { step: 'create', first: '' }, outcome: 'mismatch' };
  }
}

export const PIN_PADS: Readonly<Record<PinStep, { title: string; subtitle: string }>> = {
  current: { title: 'Введите текущий пароль', subtitle: 'Чтобы сменить пароль архива' },
  create: { title: 'Придумайте пароль', subtitle: '4 цифры для доступа к архиву' },
  confirm: { title: 'Повторите пароль', subtitle: 'Введите те же цифры ещё раз' },
};

export const archivedChatsText = (n: number) =>
  `В архиве ${n} ${countWord(n, 'чат', 'чата', 'чатов')}. Без пароля их нельзя вернуть — чаты будут удалены у вас безвозвратно вместе со всей перепиской, после чего архив отключится.`;
