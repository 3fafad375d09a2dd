// The wallet backup code: the status and challenge read from the host, and the checks before a change.
import { invokeCommand } from '../core/api';
import { isRecord } from '../core/model';

export type BackupAction = 'enable' | 'change' | 'disable';

export interface BackupCodeStatus {
  readonly walletExists: boolean;
  readonly backupExists: boolean;
  readonly backupUpdatedAt: string;
  readonly challengeReady: boolean;
  readonly simpleSync: boolean;
}

export interface BackupChallenge {
  readonly challengeId: string;
  readonly positions: readonly number[];
}

const MIN_CODE = 8;

/** Missing or mistyped fields read as false or empty. */
export function readBackupStatus(value: unknown): BackupCodeStatus {
  const r = isRecord(value) ? value : {};
  return {
    walletExists: r.walletExists === true,
    backupExists: r.backupExists === true,
    backupUpdatedAt: typeof r.backupUpdatedAt === 'string' ? r.backupUpdatedAt : '',
    challengeReady: r.challengeReady === true,
    simpleSync: r.simpleSync === true,
  };
}

export function readBackupChallenge(value: unknown): BackupChallenge | null {
  const r = isRecord(value) ? value : {};
  const positions = Array.isArray(r.positions) ? r.positions.filter((p): p is number => Number.isInteger(p) && p > 0) : [];
  return typeof r.challengeId === 'string' && r.challengeId !== '' && positions.length > 0
    ? { challengeId: r.challengeId, positions }
    : null;
}

export const ACTION_TITLES: Readonly<Record<BackupAction, string>> = {
  enable: 'Включить резервный код',
  change: 'Сменить резервный код',
  disable: 'Отключить резервный код',
};

export function lastUpdateText(stamp: string): string {
  if (stamp === '') return 'Еще не создавалась';
  const date = new Date(stamp);
  if (Number.isNaN(date.getTime())) return stamp;
  return date.toLocaleString('ru-RU', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' });
}

export type BackupCheck =
  | { readonly ok: true; readonly answers: readonly string[]; readonly code: string }
  | { readonly ok: false; readonly error: string; readonly key: string };

export function checkBackupForm(action: BackupAction, answers: readonly string[], code: string, repeat: string): BackupCheck {
  const words = answers.map((a) => a.trim().toLowerCase());
  if (words.some((w) => w === '')) return { ok: false, error: 'Заполните все слова из запроса', key: 'wallet-settings-answers' };
  if (action === 'disable') return { ok: true, answers: words, code: '' };
  if (code.trim().length < MIN_CODE) return { ok: false, error: 'Резервный код должен быть не короче 8 символов', key: 'wallet-settings-code' };
  if (code !== repeat) return { ok: false, error: 'Коды не совпадают', key: 'wallet-settings-code' };
  return { ok: true, answers: words, code: code.trim() };
}

export const backupCommands = {
  status: () => invokeCommand('wallet_backup_code_status').then(readBackupStatus),
  openChallenge: () => invokeCommand('wallet_backup_open_challenge').then(readBackupChallenge),
  enable: (challengeId: string, answers: readonly string[], password: string) =>
    invokeCommand('wallet_backup_enable_code', { challengeId, answers, password }),
  disable: (challengeId: string, answers: readonly string[]) => invokeCommand('wallet_backup_disable_code', { challengeId, answers }),
};
