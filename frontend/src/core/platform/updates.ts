// The update service: check, banner and dialog states, download with verification, install start.
import { recordOrEmpty } from '../model/readers';
import { isRecord } from '../model/guards';
import { formatBytesUpToMb } from './byteSizes';
import { get, writable } from 'svelte/store';
import { api } from '../api/api';
import { logTagged } from './devLog';
import { platformKind } from './platform';
import { errorText, showToast } from './toasts';
import { hostListen } from '../transport/hostBridge';

export type UpdateState = 'idle' | 'available' | 'preparing' | 'downloading' | 'verifying' | 'ready' | 'error';
export type UpdateCheckStatus = 'idle' | 'checking' | 'up_to_date' | 'available' | 'error';

export interface UpdateInfo {
  readonly current_version: string;
  readonly latest_version: string;
  readonly available: boolean;
  readonly download_url: string;
  readonly apk_size_bytes: number;
  readonly release_notes: string;
  readonly mandatory: boolean;
}

const MINIMUM_UPDATE_SIZE = 5_000_000;
const SIZE_TOLERANCE = 262_144;
export const desktopUpdatesText = 'Обновления ПК-клиента ставятся с сайта';

export const updateInfo = writable<UpdateInfo | null>(null);
export const updateState = writable<UpdateState>('idle');
export const updateProgressPercent = writable(0);
export const updateLoadedBytes = writable(0);
export const updateTotalBytes = writable(0);
export const updateFilePath = writable('');
// The version the check offered for the downloaded file: the host refuses an installer signed otherwise.
let downloadedVersion = '';
export const updateError = writable('');
export const updateDialogOpen = writable(false);
export const updateDismissed = writable(false);
export const updateReadyBannerHidden = writable(false);
export const updateCheckDialogOpen = writable(false);
export const updateCheckStatus = writable<UpdateCheckStatus>('idle');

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
const leaveAvailable = () => updateState.update((s) => (s === 'available' ? 'idle' : s));
const idleUnlessBusy = () => updateState.update((s) => (isUpdateActive(s) ? s : 'idle'));

export async function checkForUpdates(): Promise<UpdateInfo> {
  const info = normalizeUpdateInfo(await api.checkUpdate());
  if (!info) throw Object.assign(new Error('invalid update response'), { source: 'checkForUpdates' });
  updateInfo.set(info);
  logTagged('updates.check', `current=${info.current_version} latest=${info.latest_version} available=${info.available} url=${info.download_url}`);
  return info;
}

export async function checkForUpdatesQuietly(): Promise<void> {
  if (isDesktop() || isUpdateActive(get(updateState))) return;
  updateError.set('');
  try {
    const info = await checkForUpdates();
    if (!info.available || get(updateDismissed)) leaveAvailable();
    else updateState.update((s) => (s === 'idle' || s === 'available' || s === 'error' ? 'available' : s));
  } catch (error) {
    updateInfo.set(null);
    leaveAvailable();
    logTagged('updates.check FAIL', errorText(error));
  }
}

export async function checkForUpdatesManually(): Promise<void> {
  if (isDesktop()) return desktopToast();
  updateCheckDialogOpen.set(true);
  updateCheckStatus.set('checking');
  updateError.set('');
  try {
    const info = await checkForUpdates();
    if (info.available) {
      updateCheckStatus.set('available');
      idleUnlessBusy();
    } else {
      updateCheckStatus.set('up_to_date');
      leaveAvailable();
    }
  } catch (error) {
    updateInfo.set(null);
    updateCheckStatus.set('error');
    idleUnlessBusy();
    logTagged('updates.check FAIL', errorText(error));
  }
}

export function dismissUpdate(): void {
  updateDismissed.set(true);
  leaveAvailable();
}

export const openUpdateDialog = () => updateDialogOpen.set(true);
export const closeUpdateDialog = () => updateDialogOpen.set(false);
export const hideUpdateReadyBanner = () => updateReadyBannerHidden.set(true);

export function closeUpdateCheckDialog(): void {
  updateCheckDialogOpen.set(false);
  updateCheckStatus.set('idle');
}

function failDownload(message: string): void {
  updateState.set('error');
  updateError.set(message);
  updateDialogOpen.set(true);
}

export async function downloadUpdateFile(forced = false): Promise<void> {
  const info = get(updateInfo);
  if (!info || !info.download_url) return;
  if (!forced && isUpdateBusy(get(updateState))) return openUpdateDialog();
  updateError.set('');
  updateReadyBannerHidden.set(false);
  updateFilePath.set('');
  downloadedVersion = '';
  updateLoadedBytes.set(0);
  updateProgressPercent.set(0);
  const expected = info.apk_size_bytes;
  if (expected < MINIMUM_UPDATE_SIZE) return failDownload('Сервер не сообщил размер APK. Попробуйте скачать вручную с сайта.');
  updateTotalBytes.set(expected);
  updateState.set('preparing');
  updateState.set('downloading');
  try {
    const answer = (await api.downloadUpdate(info.download_url, expected || get(updateTotalBytes) || null, info.latest_version)) as
      | { path?: string; size_bytes?: number }
      | null;
    updateState.set('verifying');
    const got = Number(answer?.size_bytes ?? 0) || 0;
    if (got <= 0) throw new Error('Загрузка не завершена');
    if (expected > 0 && Math.abs(got - expected) > SIZE_TOLERANCE) {
      throw new Error(`Файл загружен не полностью (${formatBytesUpToMb(got)} из ${formatBytesUpToMb(expected)})`);
    }
    const path = textOf(answer?.path);
    updateFilePath.set(path);
    downloadedVersion = info.latest_version;
    updateLoadedBytes.set(got);
    updateTotalBytes.set(got || expected);
    updateProgressPercent.set(100);
    updateState.set('ready');
    updateReadyBannerHidden.set(false);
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
  const url = get(updateInfo)?.download_url ?? '';
  if (url === '') return;
  try {
    await api.openUrl(url);
  } catch {
    updateError.set('Не удалось открыть браузер. Скачайте APK с сайта сервера.');
  }
}

export async function installDownloadedUpdate(): Promise<void> {
  const path = get(updateFilePath);
  if (path === '') return;
  try {
    await api.installUpdate(path, downloadedVersion);
  } catch (error) {
    const text = errorText(error);
    updateState.set('error');
    updateError.set(finalRefusal(text) ? text : 'Не удалось начать установку. Попробуйте ещё раз.');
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
      if (typeof p.percent === 'number') updateProgressPercent.set(p.percent);
      if (typeof p.loaded === 'number') updateLoadedBytes.set(p.loaded);
      if (typeof p.total === 'number' && p.total > 0) updateTotalBytes.set(p.total);
    });
  } catch {
    // without progress the dialog still shows the stages
  }
}
