import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

async function fresh() {
  vi.resetModules();
  const toasts = await import('./toasts');
  const log = await import('./devLog');
  return { ...toasts, log };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('error texts', () => {
  it.each([
    [{ kind: 'network', message: 'error sending request for url' }, 'Нет соединения с сервером. Проверьте интернет и попробуйте снова.'],
    [{ kind: 'network', message: "Couldn't connect to server" }, 'Нет соединения с сервером. Проверьте интернет и попробуйте снова.'],
    [{ error: 'insufficient_balance' }, 'Недостаточно средств'],
    [{}, 'Произошла ошибка'],
    [{ a: 1 }, '{"a":1}'],
    [{ message: '[object Object]', code: 'x' }, 'x'],
    ['java.lang.IllegalStateException', 'Произошла ошибка. Попробуйте ещё раз.'],
    ['Chat title is required', 'Chat title is required'],
    [{ status: 413, code: 'text_too_long', message: 'text is longer than 4096 characters' }, 'Сообщение слишком длинное: не больше 4096 символов.'],
    [{ error: 'text_too_long' }, 'Сообщение слишком длинное.'],
    [null, 'Произошла ошибка'],
  ])('%j reads as %s', async (value, text) => {
    const { errorMessageText } = await fresh();
    expect(errorMessageText(value)).toBe(text);
  });

  it('cuts a long gasfree api text to 117 characters and dots', async () => {
    const { errorMessageText } = await fresh();
    const raw = `GasFree API rejected: ${'x'.repeat(128)}`;
    expect(raw).toHaveLength(150);
    expect(errorMessageText(raw)).toBe(`${raw.slice(0, 117)}...`);
  });
});

describe('toasts', () => {
  it('keeps five, dropping the oldest with its timer', async () => {
    const t = await fresh();
    for (let i = 1; i <= 6; i += 1) t.showToast(`Готово ${i}`);
    expect(get(t.toasts).map((x) => x.message)).toEqual(['Готово 2', 'Готово 3', 'Готово 4', 'Готово 5', 'Готово 6']);
    expect(vi.getTimerCount()).toBe(5);
    vi.advanceTimersByTime(3500);
    expect(get(t.toasts)).toEqual([]);
  });

  it('replaces a toggle confirmation in place and restarts its timer', async () => {
    const t = await fresh();
    t.showToast('Уведомления выключены');
    vi.advanceTimersByTime(3000);
    t.showToast('Уведомления включены');
    expect(get(t.toasts)).toEqual([{ id: 1, message: 'Уведомления включены', type: 'info', key: 'info:toggle:notifications' }]);
    vi.advanceTimersByTime(3000);
    expect(get(t.toasts)).toHaveLength(1);
    vi.advanceTimersByTime(500);
    expect(get(t.toasts)).toEqual([]);
  });

  it('logs gateway failures instead of showing them', async () => {
    const t = await fresh();
    t.showToast(new Error('502 Bad Gateway'), 'error');
    expect(get(t.toasts)).toEqual([]);
    expect(get(t.log.devLogEntries).at(-1)?.message).toBe('toast 502 Bad Gateway');
  });
});

describe('showError', () => {
  it('shows a network failure once within four seconds', async () => {
    const t = await fresh();
    const error = { kind: 'network', message: 'error sending request' };
    t.showError(error);
    t.showError(error);
    expect(get(t.toasts).map((x) => [x.message, x.type])).toEqual([
      ['Нет соединения с сервером. Проверьте интернет и попробуйте снова.', 'error'],
    ]);
    expect(get(t.log.devLogEntries).at(-1)?.message.startsWith('duplicate')).toBe(true);
    vi.advanceTimersByTime(4000);
    t.showError(error);
    expect(get(t.toasts)).toHaveLength(1);
    expect(get(t.toasts)[0].id).toBe(2);
  });

  it.each([
    [{ kind: 'api', status: 404, message: 'anything' }, false],
    [{ kind: 'unauthenticated', status: 401, message: 'x' }, false],
    ['permission_denied by user', false],
    ['not authenticated', false],
    ['No command plugin:deep-link found', false],
    [{ status: 404 }, true],
    ['Название занято', true],
  ])('%j is shown: %s', async (value, shown) => {
    const t = await fresh();
    expect(t.shouldShowError(value)).toBe(shown);
    t.showError(value, 'chats.load');
    expect(get(t.toasts)).toHaveLength(shown ? 1 : 0);
    if (!shown) expect(get(t.log.devLogEntries).at(-1)?.message.startsWith('chats.load')).toBe(true);
  });
});
