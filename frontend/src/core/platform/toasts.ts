// Short Russian outcome texts in toasts: the visible list, error texts and repeat suppression.
import { asApiError } from './errors';
import { writable, type Readable } from 'svelte/store';
import { logTagged } from './devLog';

export type ToastType = 'info' | 'error';

export interface Toast {
  readonly id: number;
  readonly message: string;
  readonly type: ToastType;
  readonly key?: string;
}

const TOAST_MS = 3500;
const REPEAT_MS = 4000;
const MAX_TOASTS = 5;
const OBJECT_TEXT = '[object Object]';

const state = writable<readonly Toast[]>([]);
export const toasts: Readable<readonly Toast[]> = { subscribe: state.subscribe };

let nextId = 1;
let visible: readonly Toast[] = [];
const timers = new Map<number, ReturnType<typeof setTimeout>>();
const lastShown = new Map<string, number>();

function setVisible(next: readonly Toast[]): void {
  visible = next;
  state.set(next);
}

const usable = (v: unknown): v is string => typeof v === 'string' && v !== '' && v !== OBJECT_TEXT;

/** The technical text of any thrown value. */
export function errorText(value: unknown): string {
  if (typeof value === 'object' && value !== null && 'message' in value) {
    const message = String((value as { message: unknown }).message);
    if (usable(message)) return message;
  }
  if (typeof value === 'string') return value;
  if (typeof value === 'object' && value !== null) {
    const v = value as Record<string, unknown>;
    for (const key of ['error', 'reason', 'code', 'kind', 'details']) {
      if (usable(v[key])) return v[key] as string;
    }
    try {
      const json = JSON.stringify(value);
      if (json !== '{}' && json !== undefined) return json;
    } catch {
      // not serialisable: no text
    }
  }
  return '';
}

const NETWORK_TEXT = 'Нет соединения с сервером. Проверьте интернет и попробуйте снова.';

type TextRule = readonly [readonly string[], string | ((raw: string) => string)];

const GASFREE_API_MAX = 120;

const TEXT_RULES: readonly TextRule[] = [
  [['error sending request', 'connection refused', 'connection reset', 'timed out', 'timeout', 'dns', 'network error'], NETWORK_TEXT],
  [['permission_denied', 'permission denial', 'read_contacts'], 'Нет доступа к контактам. Разрешите доступ в настройках телефона.'],
  [['contacts_read_failed'], 'Не удалось прочитать контакты телефона.'],
  [['cancelled'], 'Действие отменено'],
  [['call_target_busy', 'call target is busy', 'subscriber is busy'], 'Абонент занят'],
  [['invalid input'], 'Некорректные данные. Проверьте ввод и попробуйте снова.'],
  [
    ['text_too_long', 'text is longer than'],
    (raw) => {
      const limit = /\d+/.exec(raw)?.[0];
      return limit ? `Сообщение слишком длинное: не больше ${limit} символов.` : 'Сообщение слишком длинное.';
    },
  ],
  [['internal server error', 'internal_error'], 'Ошибка сервера. Попробуйте позже.'],
  [['gasfree_pending', 'gasfree pending'], 'Предыдущий TRC20-перевод ещё обрабатывается. Подождите 1-2 минуты.'],
  [['gasfree не настроен', 'korvallin_gasfree_api'], 'USDT TRC20 не настроен в сборке. Переустановите APK с ключами GasFree.'],
  [['gasfree api'], (raw) => (raw.length > GASFREE_API_MAX ? `${raw.slice(0, GASFREE_API_MAX - 3)}...` : raw)],
  [['gasfree_failed', 'gasfree transfer failed'], 'GasFree отклонил перевод. Проверьте баланс и попробуйте снова.'],
  [
    ['insufficient_ton_for_fee', 'недостаточно ton для комиссии', 'insufficient ton for fee'],
    'Недостаточно TON для комиссии (~0.05 TON). USDT не списаны, пополните TON.',
  ],
  [['insufficient_usdt', 'недостаточно usdt'], 'Недостаточно USDT для перевода'],
  [['gasless_failed', 'не удалось отправить usdt без ton'], 'Не удалось отправить USDT без TON. Подождите минуту и повторите.'],
  [['insufficient balance', 'insufficient_balance'], 'Недостаточно средств'],
  [
    ['treasury_insufficient', 'сервисном кошельке'],
    'На сервисном кошельке недостаточно TON для комиссии. Пополните казну или выберите сеть TON без моста.',
  ],
  [['bridge_quote_failed', 'bridge_unavailable'], 'Мост TON/TRC недоступен. Выберите сеть, где у вас уже есть USDT.'],
  [['relay_unavailable', 'сервис перевода usdt недоступен'], 'Сервис перевода временно недоступен. Попробуйте позже.'],
  [['java.', 'android.', 'exception', 'stacktrace', 'unexpected', 'непредвиденн'], 'Произошла ошибка. Попробуйте ещё раз.'],
];

/** The user's Russian text for any failure: by the failure's kind first, then by its text. */
export function errorMessageText(value: unknown): string {
  // The host reports its transport failures with the HTTP library's own English wording.
  if (asApiError(value)?.kind === 'network') return NETWORK_TEXT;
  const raw = errorText(value);
  if (raw === '' || raw === OBJECT_TEXT) return 'Произошла ошибка';
  const lower = raw.toLowerCase();
  for (const [fragments, text] of TEXT_RULES) {
    if (fragments.some((f) => lower.includes(f))) return typeof text === 'string' ? text : text(raw);
  }
  return raw;
}

const GATEWAY = ['bad gateway', 'service unavailable', 'gateway timeout'];

function toastKeyFor(message: string, type: ToastType): string | undefined {
  const m = message.toLowerCase();
  let suffix: string | undefined;
  if (m.includes('уведомлен')) suffix = 'notifications';
  else if (m.includes('закреплен') || m.includes('откреплен')) suffix = 'pin';
  else if (['архив', 'перемещено', 'возвращено'].some((f) => m.includes(f))) suffix = 'archive';
  else if (m.includes('звук')) suffix = 'sound';
  else if (m.startsWith('режим:')) suffix = 'record-mode';
  else if (m.includes('тип блокировки')) suffix = 'block-type';
  return suffix ? `${type}:toggle:${suffix}` : undefined;
}

function clearTimer(id: number): void {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(id);
}

export function dismissToast(id: number): void {
  clearTimer(id);
  if (visible.some((t) => t.id === id)) setVisible(visible.filter((t) => t.id !== id));
}

export function scheduleToastDismiss(id: number): void {
  clearTimer(id);
  timers.set(
    id,
    setTimeout(() => dismissToast(id), TOAST_MS),
  );
}

export function showToast(value: unknown, type: ToastType = 'info', key?: string): void {
  const message = usable(value) ? value : errorMessageText(value);
  if (type === 'error' && GATEWAY.some((f) => message.toLowerCase().includes(f))) {
    logTagged('toast', message);
    return;
  }
  const k = key ?? toastKeyFor(message, type);
  const same = k === undefined ? undefined : visible.find((t) => t.key === k);
  if (same) {
    setVisible(visible.map((t) => (t.id === same.id ? { ...t, message, type } : t)));
    scheduleToastDismiss(same.id);
    return;
  }
  const toast: Toast = k === undefined ? { id: nextId, message, type } : { id: nextId, message, type, key: k };
  nextId += 1;
  let next = [...visible, toast];
  while (next.length > MAX_TOASTS) {
    clearTimer(next[0].id);
    next = next.slice(1);
  }
  setVisible(next);
  scheduleToastDismiss(toast.id);
}

const HIDDEN_STATUSES: ReadonlySet<number> = new Set([404, 502, 503, 504]);
const HIDDEN_FRAGMENTS = [
  'bad gateway',
  'service unavailable',
  'gateway timeout',
  'not found',
  'unauthenticated',
  'permission_denied',
  'permission required',
  'permission to update own metadata',
  'voice_calls_blocked',
];

export function shouldShowError(value: unknown): boolean {
  if (typeof value === 'object' && value !== null && 'message' in value) {
    const v = value as { status?: unknown; kind?: unknown };
    if (typeof v.status === 'number' && HIDDEN_STATUSES.has(v.status)) return false;
    if (v.status === 401 && v.kind === 'unauthenticated') return false;
  }
  const lower = errorText(value).toLowerCase();
  if (lower === '' || lower === 'not authenticated') return false;
  if (HIDDEN_FRAGMENTS.some((f) => lower.includes(f))) return false;
  return !(lower.includes('no command') && lower.includes('plugin'));
}

export function showError(value: unknown, tag?: string): void {
  if (!shouldShowError(value)) {
    logTagged(tag ?? 'background', value);
    return;
  }
  const text = errorMessageText(value);
  const now = Date.now();
  const last = lastShown.get(text);
  if (last !== undefined && now - last < REPEAT_MS) {
    logTagged(tag ?? 'duplicate', value);
    return;
  }
  lastShown.set(text, now);
  showToast(text, 'error');
}
