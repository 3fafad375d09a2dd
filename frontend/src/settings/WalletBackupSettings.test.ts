// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { toasts } from '../core/platform';
import { checkBackupForm, lastUpdateText, readBackupStatus } from './walletBackup';
import WalletBackupSettings from './WalletBackupSettings.svelte';

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeAll(stubAnimations);
afterEach(() => bridge?.uninstall());

function wallet(status: Record<string, unknown>) {
  let current = status;
  bridge = installFakeBridge((cmd) => {
    if (cmd === 'wallet_backup_code_status') return current;
    if (cmd === 'wallet_backup_open_challenge') return { challengeId: 'ch1', positions: [3, 7, 12], expiresAt: '' };
    if (cmd === 'wallet_backup_enable_code') current = { ...current, backupExists: true, backupUpdatedAt: '2026-12-01T10:30:00Z' };
    return null;
  });
  return bridge;
}
const READY = { walletExists: true, simpleSync: false, challengeReady: true, backupExists: false, backupUpdatedAt: '' };

describe('wallet backup code page', () => {
  it('enables the code: answers trimmed and in lower case, the trimmed code sent, the status loaded again', async () => {
    wallet(READY);
    render(WalletBackupSettings);
    await screen.findByText('Последнее обновление: Еще не создавалась');
    await fireEvent.click(screen.getByRole('button', { name: /Включить резервный код/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Включить резервный код' });
    const words = dialog.querySelectorAll('input:not([type="password"])');
    expect(Array.from(dialog.querySelectorAll('label'), (l) => l.firstChild?.textContent)).toContain('Слово №12');
    for (const [i, word] of [' Apple ', 'BANANA', 'cherry '].entries()) await fireEvent.input(words[i], { target: { value: word } });
    const [code, repeat] = dialog.querySelectorAll('input[type="password"]');
    await fireEvent.input(code, { target: { value: '  longcode1 ' } });
    await fireEvent.input(repeat, { target: { value: 'longcode1' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Подтвердить' }));
    expect(get(toasts).at(-1)?.message).toBe('Коды не совпадают');
    await fireEvent.input(repeat, { target: { value: '  longcode1 ' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Подтвердить' }));
    await screen.findByText('Включен');
    expect(bridge!.commands().find((c) => c.cmd === 'wallet_backup_enable_code')?.args).toEqual({
      challengeId: 'ch1',
      answers: ['apple', 'banana', 'cherry'],
      password: 'longcode1',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    [{ walletExists: true, simpleSync: false, challengeReady: false }, 'Серверная проверка seed-фразы не настроена'],
    [{ walletExists: true, simpleSync: true }, 'Упрощенная синхронизация'],
    [{}, 'Кошелек на этом устройстве еще не создан'],
  ])('status %j shows only "%s"', async (status, text) => {
    wallet(status);
    render(WalletBackupSettings);
    await screen.findByText(text);
    expect(screen.queryByRole('button', { name: /резервный код/ })).toBeNull();
  });
});

describe('wallet backup rules', () => {
  it.each([
    [['a', ' '], 'x'.repeat(8), 'x'.repeat(8), 'Заполните все слова из запроса'],
    [['a'], '       b', '       b', 'Резервный код должен быть не короче 8 символов'],
    [['a'], '12345678', '1234567', 'Коды не совпадают'],
  ])('%j with code %j', (answers, code, repeat, error) => {
    expect(checkBackupForm('enable', answers, code, repeat)).toMatchObject({ ok: false, error });
  });

  it('switching off needs no code; statuses without fields read as false', () => {
    expect(checkBackupForm('disable', ['A '], '', '')).toEqual({ ok: true, answers: ['a'], code: '' });
    expect(readBackupStatus('nope')).toEqual({ walletExists: false, backupExists: false, backupUpdatedAt: '', challengeReady: false, simpleSync: false });
    expect(lastUpdateText('not a time')).toBe('not a time');
  });
});
