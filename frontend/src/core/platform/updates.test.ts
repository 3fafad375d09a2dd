// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { installWebCommandFallback } from '../transport/webRuntime';
import { toasts } from './toasts';
import {
  checkDialogView,
  checkForUpdatesManually,
  checkForUpdatesQuietly,
  compareVersions,
  downloadUpdateFile,
  installDownloadedUpdate,
  normalizeUpdateInfo,
  updateErrorText,
  updates,
  type CheckDialogView,
  type UpdatePhase,
  type UpdatePhaseName,
} from './updates';
import { resetUpdates, seedUpdates } from '../../../testing/updates';

describe('versions and answers', () => {
  it.each([
    ['v1.2.10', '1.2.9', 1],
    ['1.2', '1.2.0', 0],
    ['1.2.3.9', '1.2.3', 0],
    ['abc', '0', 0],
  ])('compareVersions(%s, %s) = %s', (a, b, want) => expect(compareVersions(a, b)).toBe(want));

  it('reads booleans sent as texts', () => {
    expect(normalizeUpdateInfo({ available: 'false', current_version: '1.0.0', latest_version: '1.0.1' })?.available).toBe(true);
    expect(normalizeUpdateInfo({ available: 'true', latest_version: '' })?.available).toBe(true);
    expect(normalizeUpdateInfo('nope')).toBeNull();
  });

  it('turns download failures into user texts', () => {
    expect(updateErrorText(new Error('error sending request for url'))).toContain('Соединение оборвалось');
    expect(updateErrorText(new Error('Unexpected CHUNK size'))).toContain('Загрузка прервалась');
  });
});

describe('on the desktop host', () => {
  let bridge: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    bridge = installFakeBridge(() => ({ latest_version: '9.9.9' }));
  });
  afterEach(() => bridge.uninstall());

  it('the quiet check asks nothing; the manual check shows the site toast and changes no store', async () => {
    await checkForUpdatesQuietly();
    await checkForUpdatesManually();
    expect(bridge.commands()).toEqual([]);
    expect(get(toasts).find((t) => t.key === 'updates:desktop-disabled')?.message).toBe('Обновления ПК-клиента ставятся с сайта');
    expect(get(updates).phase).toEqual({ name: 'idle' });
  });
});

describe('checks and downloads (mobile host path)', () => {
  let answer: unknown = null;
  let refusals: Record<string, string> = {};
  let calls: Array<[string, unknown]> = [];
  let phasesAsked: UpdatePhaseName[] = [];
  beforeEach(() => {
    calls = [];
    refusals = {};
    phasesAsked = [];
    installWebCommandFallback(async (command, args) => {
      calls.push([command, args]);
      phasesAsked.push(get(updates).phase.name);
      if (refusals[command]) throw { kind: 'other', message: refusals[command] };
      return answer;
    });
  });
  afterEach(() => installWebCommandFallback(null));

  // A latest version of null: the check is refused.
  it.each<[string, UpdatePhase, string | null, UpdatePhaseName, UpdatePhaseName, CheckDialogView]>([
    ['a newer version', { name: 'available' }, '1.1.0', 'checking', 'idle', 'available'],
    ['no newer version', { name: 'failed', error: 'x' }, '1.0.0', 'checking', 'idle', 'up_to_date'],
    ['a failed check', { name: 'idle' }, null, 'checking', 'idle', 'failed'],
    ['a newer version over a ready file', { name: 'ready' }, '1.1.0', 'ready', 'ready', 'available'],
  ])('the manual check finding %s', async (_found, before, latest, during, after, view) => {
    resetUpdates();
    seedUpdates({ phase: before });
    answer = { current_version: '1.0.0', latest_version: latest };
    if (latest === null) refusals = { check_update: 'offline' };
    await checkForUpdatesManually();
    expect(phasesAsked).toEqual([during]);
    const state = get(updates);
    expect([state.phase.name, checkDialogView(state), state.checkDialogOpen]).toEqual([after, view, true]);
  });

  it.each([
    [200 * 1024, 'ready'],
    [300 * 1024, 'failed'],
  ])('a file %s bytes short ends %s', async (short, state) => {
    const want = 6_000_000;
    seedUpdates({ info: normalizeUpdateInfo({ latest_version: '2', download_url: 'https://x/a.apk', apk_size_bytes: want }) });
    answer = { path: '/tmp/a.apk', size_bytes: want - short };
    await downloadUpdateFile(true);
    const { phase } = get(updates);
    expect(phase.name).toBe(state);
    if (phase.name === 'failed') expect(phase.error).toBe('Загрузка прервалась. Нажмите «Повторить» — скачаем заново.');
  });

  it('refuses an update without a believable size', async () => {
    seedUpdates({ info: normalizeUpdateInfo({ latest_version: '2', download_url: 'https://x/a.apk', apk_size_bytes: 4_000_000 }) });
    await downloadUpdateFile(true);
    expect(get(updates).phase).toEqual({ name: 'failed', error: 'Сервер не сообщил размер APK. Попробуйте скачать вручную с сайта.' });
  });

  it('installs with the version the check offered for the downloaded file, not a later check', async () => {
    const size = 6_000_000;
    seedUpdates({ info: normalizeUpdateInfo({ latest_version: '2.4.0', download_url: 'https://x/a.apk', apk_size_bytes: size }) });
    answer = { path: '/tmp/a.apk', size_bytes: size };
    await downloadUpdateFile(true);
    seedUpdates({ info: normalizeUpdateInfo({ latest_version: '2.5.0', download_url: 'https://x/b.apk', apk_size_bytes: size }) });
    await installDownloadedUpdate();
    expect(calls.at(-1)).toEqual(['install_update', { path: '/tmp/a.apk', packageVersion: '2.4.0' }]);
  });

  // The host's final refusals name their reason; only other failures get the generic retry text.
  it.each([
    ['download_update', 'Обновление 2.4.0 не новее установленной версии 2.4.0: обновление отменено.', null],
    ['download_update', 'Сервер прислал больше 262144 байт, чем объявил (6000000): загрузка прервана.', null],
    ['install_update', 'Версия установщика 2.3.0 не совпадает с предложенной 2.4.0: обновление отменено.', null],
    ['install_update', 'Установщик не указывает свою версию: обновление отменено.', null],
    ['install_update', 'spawn failed', 'Не удалось начать установку. Попробуйте ещё раз.'],
  ])('%s refused with "%s" shows the right text', async (command, message, shown) => {
    const size = 6_000_000;
    seedUpdates({ info: normalizeUpdateInfo({ latest_version: '2.4.0', download_url: 'https://x/a.apk', apk_size_bytes: size }) });
    answer = { path: '/tmp/a.apk', size_bytes: size };
    refusals = { [command]: message };
    await downloadUpdateFile(true);
    if (command === 'install_update') await installDownloadedUpdate();
    expect(get(updates).phase).toEqual({ name: 'failed', error: shown ?? message });
  });
});
