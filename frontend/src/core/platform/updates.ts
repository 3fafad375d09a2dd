// The update service: check, banner and dialog states, download with verification, install start.
import { recordOrEmpty } from '../model/readers';
import { isRecord } from '../model/guards';
import { formatBytesUpToMb } from './byteSizes';
import { derived, get, type Readable } from 'svelte/store';
import { api } from '../api/api';
import { logTagged } from './devLog';
import { platformKind } from './platform';
import { errorText, showToast } from './toasts';
import { hostListen } from '../transport/hostBridge';
import { type UpdateInfo, type UpdateProgress, type UpdateState, type UpdatesState, updateStore } from './updateStore';

export type { UpdateCheckStatus, UpdateInfo, UpdateProgress, UpdateState, UpdatesState } from './updateStore';

const MINIMUM_UPDATE_SIZE = 5_000_000;
const SIZE_TOLERANCE = 262_144;
export const desktopUpdatesText = 'Обновления ПК-клиента ставятся с сайта';

export const updates: Readable<UpdatesState> = { subscribe: updateStore.subscribe };
export const updateCheckDialogOpen = derived(updates, (s) => s.check !== 'idle');

/** Applies a change; a change that alters nothing keeps the same record. */
function patch(change: Partial<UpdatesState> | ((s: UpdatesState) => Partial<UpdatesState>)): void {
  updateStore.update((s) => {
    const fields = typeof change === 'function' ? change(s) : change;
    const differs = (Object.keys(fields) as Array<keyof UpdatesState>).some((k) => fields[k] !== s[k]);
    return differs ? { ...s, ...fields } : s;
  });
}
const setPhase = (phase: UpdateState) => patch({ phase });
const setProgress = (change: Partial<UpdateProgress>) => patch((s) => ({ progress: { ...s.progress, ...change } }));
const current = () => get(updateStore);

export const isUpdateBusy = (s: UpdateState) => s === 'preparing' || s === 'downloading' || s === 'verifying';
export const isUpdateActive = (s: UpdateState) => isUpdateBusy(s) || s === 'ready';

const STAGE_LABELS: Partial<Record<UpdateState, string>> = {
  preparing: 'Подготовка...',
  downloading: 'Скачивание...',
  verifying: 'Проверка...',
  ready: 'Готово к установке',
};
export const updateStageLabel = (s: UpdateState) => STAGE_LABELS[s] ?? '';

export function compareVersions(a: string, b: string): number {
  const parts = (v: string) => v.replace(/^[vV]/, '').split('.').map((p) => Number(/^\d+/.exec(p)?.[0] ?? 0));
  const [pa, pb] = [parts(String(a)), parts(String(b))];
  for (let i = 0; i < 3; i += 1) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d > 0 ? 1 : -1;
  }
  return 0;
}

const truthy = (v: unknown) => v === true || v === 'true';
const textOf = (v: unknown) => (v === undefined || v === null ? '' : String(v));

export function normalizeUpdateInfo(raw: unknown): UpdateInfo | null {
  if (!isRecord(raw)) return null;
  const r = raw;
  const current = textOf(r.current_version);
  const latest = textOf(r.latest_version);
  const size = Number(r.apk_size_bytes);
  return {
    current_version: current,
    latest_version: latest,
    available: truthy(r.available) || (latest !== '' && compareVersions(latest, current) > 0),
    download_url: textOf(r.download_url),
    apk_size_bytes: typeof r.apk_size_bytes === 'number' || (typeof r.apk_size_bytes === 'string' && Number.isFinite(size)) ? size : 0,
    release_notes: textOf(r.release_notes),
    mandatory: truthy(r.mandatory),
  };
}

const ERROR_TEXTS: ReadonlyArray<[readonly string[], string]> = [
  [['timed out', 'timeout', 'connection reset', 'connection refused', 'error sending request'], 'Соединение оборвалось. Проверьте интернет и попробуйте снова.'],
  [['incomplete', 'chunk', 'не полностью'], 'Загрузка прервалась. Нажмите «Повторить» — скачаем заново.'],
  [['invalid update file', 'not an apk'], 'Файл обновления повреждён. Нажмите «Повторить» — скачаем заново.'],
  [['parse', 'package'], 'Не удалось установить: файл повреждён. Повторите загрузку.'],
  [['invalid update size'], 'Сервер вернул неверный размер файла. Попробуйте скачать в браузере.'],
  [['decoding response body'], 'Сервер оборвал ответ. Нажмите «Повторить».'],
];

// The host's refusals that no retry changes (an installer that is not newer, a body larger than
// announced) already name their reason in Russian: shown as they are.
const FINAL_REFUSAL_ENDINGS = ['обновление отменено.', 'загрузка прервана.'];
const finalRefusal = (text: string) => FINAL_REFUSAL_ENDINGS.some((end) => text.trimEnd().endsWith(end));

export function updateErrorText(error: unknown): string {
  const text = errorText(error);
  if (finalRefusal(text)) return text;
  const lower = text.toLowerCase();
  return ERROR_TEXTS.find(([parts]) => parts.some((p) => lower.includes(p)))?.[1] ?? 'Не удалось загрузить обновление. Попробуйте ещё раз.';
}

const isDesktop = () => platformKind() === 'desktop';
const desktopToast = () => showToast(desktopUpdatesText, 'info', 'updates:desktop-disabled');
const leaveAvailable = () => patch((s) => ({ phase: s.phase === 'available' ? 'idle' : s.phase }));
const idleUnlessBusy = () => patch((s) => ({ phase: isUpdateActive(s.phase) ? s.phase : 'idle' }));

export async function checkForUpdates(): Promise<UpdateInfo> {
  const info = normalizeUpdateInfo(await api.checkUpdate());
  if (!info) throw Object.assign(new Error('invalid update response'), { source: 'checkForUpdates' });
  patch({ info });
  logTagged('updates.check', `current=${info.current_version} latest=${info.latest_version} available=${info.available} url=${info.download_url}`);
  return info;
}

export async function checkForUpdatesQuietly(): Promise<void> {
  if (isDesktop() || isUpdateActive(current().phase)) return;
  patch({ error: '' });
  try {
    const info = await checkForUpdates();
    if (!info.available || current().dismissed) leaveAvailable();
    else patch((s) => ({ phase: s.phase === 'idle' || s.phase === 'available' || s.phase === 'error' ? 'available' : s.phase }));
  } catch (error) {
    patch({ info: null });
    leaveAvailable();
    logTagged('updates.check FAIL', errorText(error));
  }
}

export async function checkForUpdatesManually(): Promise<void> {
  if (isDesktop()) return desktopToast();
  patch({ check: 'checking', error: '' });
  try {
    const info = await checkForUpdates();
    if (info.available) {
      patch({ check: 'available' });
      idleUnlessBusy();
    } else {
      patch({ check: 'up_to_date' });
      leaveAvailable();
    }
  } catch (error) {
    patch({ info: null, check: 'error' });
    idleUnlessBusy();
    logTagged('updates.check FAIL', errorText(error));
  }
}

export function dismissUpdate(): void {
  patch({ dismissed: true });
  leaveAvailable();
}

export const openUpdateDialog = () => patch({ dialogOpen: true });
export const closeUpdateDialog = () => patch({ dialogOpen: false });
export const hideUpdateReadyBanner = () => patch({ readyBannerHidden: true });
export const closeUpdateCheckDialog = () => patch({ check: 'idle' });

function failDownload(message: string): void {
  patch({ phase: 'error', error: message, dialogOpen: true });
}

export async function downloadUpdateFile(forced = false): Promise<void> {
  const info = current().info;
  if (!info || !info.download_url) return;
  if (!forced && isUpdateBusy(current().phase)) return openUpdateDialog();
  patch({ error: '', readyBannerHidden: false, filePath: '', fileVersion: '' });
  setProgress({ loaded: 0, percent: 0 });
  const expected = info.apk_size_bytes;
  if (expected < MINIMUM_UPDATE_SIZE) return failDownload('Сервер не сообщил размер APK. Попробуйте скачать вручную с сайта.');
  setProgress({ total: expected });
  setPhase('preparing');
  setPhase('downloading');
  try {
    const answer = (await api.downloadUpdate(info.download_url, expected || current().progress.total || null, info.latest_version)) as
      | { path?: string; size_bytes?: number }
      | null;
    setPhase('verifying');
    const got = Number(answer?.size_bytes ?? 0) || 0;
    if (got <= 0) throw new Error('Загрузка не завершена');
    if (expected > 0 && Math.abs(got - expected) > SIZE_TOLERANCE) {
      throw new Error(`Файл загружен не полностью (${formatBytesUpToMb(got)} из ${formatBytesUpToMb(expected)})`);
    }
    const path = textOf(answer?.path);
    patch({
      filePath: path,
      fileVersion: info.latest_version,
      progress: { loaded: got, total: got || expected, percent: 100 },
      phase: 'ready',
      readyBannerHidden: false,
    });
    logTagged('updates.download OK', `size=${got} path=${path}`);
  } catch (error) {
    failDownload(updateErrorText(error));
    logTagged('updates.download FAIL', errorText(error));
  }
}

export async function startUpdate(): Promise<void> {
  if (isDesktop()) return desktopToast();
  dismissUpdate();
  closeUpdateCheckDialog();
  openUpdateDialog();
  await downloadUpdateFile(true);
}

export async function openUpdateDownloadPage(): Promise<void> {
  const url = current().info?.download_url ?? '';
  if (url === '') return;
  try {
    await api.openUrl(url);
  } catch {
    patch({ error: 'Не удалось открыть браузер. Скачайте APK с сайта сервера.' });
  }
}

export async function installDownloadedUpdate(): Promise<void> {
  const { filePath: path, fileVersion } = current();
  if (path === '') return;
  try {
    await api.installUpdate(path, fileVersion);
  } catch (error) {
    const text = errorText(error);
    patch({ phase: 'error', error: finalRefusal(text) ? text : 'Не удалось начать установку. Попробуйте ещё раз.' });
    logTagged('updates.install FAIL', text);
  }
}

let progressListening = false;

/** Once per page, inside the host: the download's progress events feed the dialog. */
export async function listenUpdateProgress(): Promise<void> {
  if (progressListening) return;
  progressListening = true;
  try {
    await hostListen('update-download-progress', (payload) => {
      const p = recordOrEmpty(payload);
      if (typeof p.percent === 'number') setProgress({ percent: p.percent });
      if (typeof p.loaded === 'number') setProgress({ loaded: p.loaded });
      if (typeof p.total === 'number' && p.total > 0) setProgress({ total: p.total });
    });
  } catch {
    // without progress the dialog still shows the stages
  }
}
