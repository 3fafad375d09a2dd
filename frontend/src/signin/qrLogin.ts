// The desktop QR sign-in: create a one-time token, poll it every 2 s, sign in when a phone approves it.
import { readKeyed, readUser, recordOrEmpty, type User } from '../core/model';
import { qrContent } from './qrCode';

export const POLL_MS = 2000;

export const QR_HINTS = {
  idle: 'Откройте TARNIVElkos на телефоне и отсканируйте код',
  creating: 'Генерируем QR-код...',
  showing: 'Откройте приложение на телефоне: Настройки -> Устройства -> Войти по QR',
  createFailed: 'Не удалось создать QR-код',
  totp: 'Телефон подтвердил вход, но сервер ещё просит 2FA. Обновите сервер и попробуйте снова.',
  expired: 'QR-код истёк. Обновите код.',
  consumed: 'QR-код уже использован. Обновите код.',
} as const;

export interface QrView {
  readonly content: string;
  readonly hint: string;
}

export interface QrLoginDeps {
  create(): Promise<unknown>;
  poll(token: string): Promise<unknown>;
  afterAuth(user: User): Promise<void>;
  showError(error: unknown): void;
  onView(view: QrView): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export function createQrLogin(deps: QrLoginDeps) {
  let view: QrView = { content: '', hint: QR_HINTS.idle };
  let token = '';
  let polling = false;
  let pollInFlight = false;
  let timer: unknown = null;
  /** Counts creates, so an answer for an earlier code can tell it is stale. */
  let generation = 0;

  const show = (next: Partial<QrView>) => {
    view = { ...view, ...next };
    deps.onView(view);
  };

  function stopPolling(): void {
    if (timer !== null) deps.clearInterval(timer);
    timer = null;
    polling = false;
    pollInFlight = false;
  }

  async function poll(): Promise<void> {
    if (token === '' || !polling || pollInFlight) return;
    const mine = generation;
    pollInFlight = true;
    try {
      const answer = recordOrEmpty(await deps.poll(token));
      const stale = mine !== generation;
      const status = answer.status;
      const user = readUser(answer.user);
      if (status === 'approved' && user) {
        // The phone approved that code and the session tokens are stored: sign in whichever code it was.
        stopPolling();
        await deps.afterAuth(user);
      } else if (stale) {
        // A late answer for a replaced code never stops or relabels the current one.
      } else if (status === 'totp_required') {
        stopPolling();
        show({ hint: QR_HINTS.totp });
      } else if (status === 'expired' || status === 'consumed') {
        stopPolling();
        show({ hint: QR_HINTS[status] });
      }
    } catch (error) {
      if (mine === generation) deps.showError(error);
    } finally {
      if (mine === generation) pollInFlight = false;
    }
  }

  async function create(): Promise<void> {
    stopPolling();
    generation += 1;
    const mine = generation;
    token = '';
    show({ content: '', hint: QR_HINTS.creating });
    try {
      const answer = readKeyed<{ token: string; qr_url?: unknown }>(await deps.create(), 'token');
      if (mine !== generation) return;
      if (!answer) throw new Error('Сервер не вернул QR-код');
      token = answer.token;
      show({ content: qrContent(answer), hint: QR_HINTS.showing });
      polling = true;
      timer = deps.setInterval(() => void poll(), POLL_MS);
      void poll();
    } catch (error) {
      if (mine !== generation) return;
      deps.showError(error);
      show({ hint: QR_HINTS.createFailed });
    }
  }

  function stop(): void {
    generation += 1;
    stopPolling();
  }

  return { create, poll, stop, view: () => view };
}
