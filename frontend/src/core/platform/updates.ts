// The update service: check, banner and dialog states, download with verification, install start.
import { recordOrEmpty } from '../model/readers';
import { isRecord } from '../model/guards';
import { formatBytesUpToMb } from './byteSizes';
import { derived, get, type Readable } from 'svelte/store';
import { api } from '../api/api';
import { logTagged } from './devLog';
import { platformKind } from './platform';
import { errorText, showToast } from './toasts';
import { listenHostEvent } from '../transport/transport';
import { type DownloadStep, IDLE, type UpdateInfo, type UpdatePhase, type UpdateProgress, type UpdatesState, updateStore } from './updateStore';

export type { DownloadStep, UpdateInfo, UpdatePhase, UpdatePhaseName, UpdateProgress, UpdatesState } from './updateStore';

const MINIMUM_UPDATE_SIZE = 5_000_000;
const SIZE_TOLERANCE = 262_144;
export const desktopUpdatesText = 'Обновления ПК-клиента ставятся с сайта';

export const updates: Readable<UpdatesState> = { subscribe: updateStore.subscribe };
export const updateCheckDialogOpen = derived(updates, (s) => s.checkDialogOpen);

const CHECKING: UpdatePhase = { name: 'checking' };
const AVAILABLE: UpdatePhase = { name: 'available' };
const downloading = (step: DownloadStep): UpdatePhase => ({ name: 'downloading', step });
const failed = (error: string): UpdatePhase => ({ name: 'failed', error });

// Phases are small plain records: equal fields are the same phase.
const sameField = (key: keyof UpdatesState, a: unknown, b: unknown) => (key === 'phase' ? JSON.stringify(a) === JSON.stringify(b) : a === b);

/** Applies a change; a change that alters nothing keeps the same record. */
function patch(change: Partial<UpdatesState> | ((s: UpdatesState) => Partial<UpdatesState>)): void {
  updateStore.update((s) => {
    const fields = typeof change === 'function' ? change(s) : change;
    const differs = (Object.keys(fields) as Array<keyof UpdatesState>).some((k) => !sameField(k, fields[k], s[k]));
    return differs ? { ...s, ...fields } : s;
  });
}
const setPhase = (phase: UpdatePhase) => patch({ phase });
const setProgress = (change: Partial<UpdateProgress>) => patch((s) => ({ progress: { ...s.progress, ...change } }));
const current = () => get(updateStore);

export const isUpdateBusy = (p: UpdatePhase) => p.name === 'downloading';
export const isUpdateActive = (p: UpdatePhase) => isUpdateBusy(p) || p.name === 'ready';

const STEP_LABELS: Record<DownloadStep, string> = {
  preparing: 'Подготовка...',
  downloading: 'Скачивание...',
  verifying: 'Проверка...',
};
export function updateStageLabel(p: UpdatePhase): string {
  if (p.name === 'downloading') return STEP_LABELS[p.step];
  return p.name === 'ready' ? 'Готово к установке' : '';
}

export type CheckDialogView = 'checking' | 'available' | 'up_to_date' | 'failed';

/** What the manual check dialog shows: the running check, else what the last check found (a failed one leaves no info). */
export function checkDialogView(s: UpdatesState): CheckDialogView {
  if (s.phase.name === 'checking') return 'checking';
  if (s.info === null) return 'failed';
  return s.info.available ? 'available' : 'up_to_date';
}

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
const leaveAvailable = () => patch((s) => ({ phase: s.phase.name === 'available' ? IDLE : s.phase }));
const idleUnlessBusy = () => patch((s) => ({ phase: isUpdateActive(s.phase) ? s.phase : IDLE }));
/** Rewrites the text of the shown failure; other phases carry none. */
const setFailureText = (error: string) => patch((s) => (s.phase.name === 'failed' ? { phase: failed(error) } : {}));
// A found update replaces no phase but these: never a running check, a download or a ready file.
const offersUpdate = (p: UpdatePhase) => p.name === 'idle' || p.name === 'available' || p.name === 'failed';

export async function checkForUpdates(): Promise<UpdateInfo> {
  const info = normalizeUpdateInfo(await api.checkUpdate());
  if (!info) throw Object.assign(new Error('invalid update response'), { source: 'checkForUpdates' });
  patch({ info });
  logTagged('updates.check', `current=${info.current_version} latest=${info.latest_version} available=${info.available} url=${info.download_url}`);
  return info;
}

export async function checkForUpdatesQuietly(): Promise<void> {
  if (isDesktop() || isUpdateActive(current().phase)) return;
  // A new check drops the last failure's reason.
  setFailureText('');
  try {
    const info = await checkForUpdates();
    if (!info.available || current().dismissed) leaveAvailable();
    else patch((s) => ({ phase: offersUpdate(s.phase) ? AVAILABLE : s.phase }));
  } catch (error) {
    patch({ info: null });
    leaveAvailable();
    logTagged('updates.check FAIL', errorText(error));
  }
}

export async function checkForUpdatesManually(): Promise<void> {
  if (isDesktop()) return desktopToast();
  // The dialog shows the check over a download or a ready file; those phases stay.
  patch((s) => ({ checkDialogOpen: true, phase: isUpdateActive(s.phase) ? s.phase : CHECKING }));
  try {
    await checkForUpdates();
  } catch (error) {
    patch({ info: null });
    logTagged('updates.check FAIL', errorText(error));
  }
  // What the check found is told by its dialog, not by the banner.
  idleUnlessBusy();
}

export function dismissUpdate(): void {
  patch({ dismissed: true });
  leaveAvailable();
}

export const openUpdateDialog = () => patch({ dialogOpen: true });
export const closeUpdateDialog = () => patch({ dialogOpen: false });
export const hideUpdateReadyBanner = () => patch({ readyBannerHidden: true });
export const closeUpdateCheckDialog = () => patch({ checkDialogOpen: false });

function failDownload(message: string): void {
  patch({ phase: failed(message), dialogOpen: true });
}

export async function downloadUpdateFile(forced = false): Promise<void> {
  const info = current().info;
  if (!info || !info.download_url) return;
  if (!forced && isUpdateBusy(current().phase)) return openUpdateDialog();
  patch({ readyBannerHidden: false, filePath: '', fileVersion: '' });
  setProgress({ loaded: 0, percent: 0 });
  const expected = info.apk_size_bytes;
  if (expected < MINIMUM_UPDATE_SIZE) return failDownload('Сервер не сообщил размер APK. Попробуйте скачать вручную с сайта.');
  setProgress({ total: expected });
  setPhase(downloading('preparing'));
  setPhase(downloading('downloading'));
  try {
    const answer = (await api.downloadUpdate(info.download_url, expected || current().progress.total || null, info.latest_version)) as
      | { path?: string; size_bytes?: number }
      | null;
    setPhase(downloading('verifying'));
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
      phase: { name: 'ready' },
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
    setFailureText('Не удалось открыть браузер. Скачайте APK с сайта сервера.');
  }
}

export async function installDownloadedUpdate(): Promise<void> {
  const { filePath: path, fileVersion } = current();
  if (path === '') return;
  try {
    await api.installUpdate(path, fileVersion);
  } catch (error) {
    const text = errorText(error);
    setPhase(failed(finalRefusal(text) ? text : 'Не удалось начать установку. Попробуйте ещё раз.'));
    logTagged('updates.install FAIL', text);
  }
}

let progressListening = false;

/** Once per page, inside the host: the download's progress events feed the dialog. */
export async function listenUpdateProgress(): Promise<void> {
  if (progressListening) return;
  progressListening = true;
  try {
    await listenHostEvent('update-download-progress', (payload) => {
      const p = recordOrEmpty(payload);
      if (typeof p.percent === 'number') setProgress({ percent: p.percent });
      if (typeof p.loaded === 'number') setProgress({ loaded: p.loaded });
      if (typeof p.total === 'number' && p.total > 0) setProgress({ total: p.total });
    });
  } catch {
    // without progress the dialog still shows the stages
  }
}
