// The one text of a conference failure: logged, sent as the reason of a failed "end", shown to the user.
import { isRecord } from '../../core/model';
import { isConferenceConnectionError } from './livekitSdk';

export const CALL_ABORTED = 'call_aborted';

const TEXTS = {
  aborted: 'Звонок уже завершён',
  socket: 'Не удалось подключиться к серверу звонков (WebSocket). Проверьте интернет и обновите приложение.',
  session: 'Сессия истекла. Выйдите и войдите снова, затем повторите звонок.',
} as const;

function messageOf(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (isRecord(value) && typeof value.message === 'string') return value.message;
  if (typeof value === 'string') return value;
  if (value === undefined || value === null) return String(value);
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

export function conferenceErrorText(error: unknown): string {
  const message = messageOf(error);
  if (message === CALL_ABORTED) return TEXTS.aborted;
  if (/not authenticated|unauthenticated/i.test(message)) return TEXTS.session;
  if (isConferenceConnectionError(error)) return message === 'Internal error' ? TEXTS.socket : message;
  return message;
}

export const isCallAborted = (error: unknown): boolean => error instanceof Error && error.message === CALL_ABORTED;
