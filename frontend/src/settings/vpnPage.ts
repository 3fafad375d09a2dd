// The VPN page's state: load, the switch with its two-minute watchdog, and the texts it shows.
import { get, writable, type Readable } from 'svelte/store';
import { api } from '../core/api';
import { isRecord } from '../core/model';
import { showError, showToast } from '../core/platform';

export interface VpnStatusView {
  readonly connected: boolean;
  readonly connecting: boolean;
  readonly error?: string;
}

export interface VpnPageState {
  readonly info: { readonly enabled: boolean } | null;
  readonly status: VpnStatusView;
  readonly loading: boolean;
  readonly busy: boolean;
  readonly loadError: string | null;
}

const SWITCH_FAILED = 'Не удалось переключить VPN';
const NO_SERVER = 'Нет соединения с сервером. Проверьте интернет и попробуйте снова.';
const HUNG = 'Подключение зависло. Туннель сброшен, попробуйте еще раз.';
const ADVICE =
  'Не удалось поднять VPN. Выключите другой VPN и режим «VPN всегда включён», разрешите VPN для TARNIVElkos и повторите.';
export const WATCHDOG_MS = 120_000;
const BUILT_IN_INFO = { enabled: true, beta: true, region: 'Netherlands', city: 'Amsterdam', server: 'TARNIVElkos NL-1' };
const DOWN: VpnStatusView = { connected: false, connecting: false };

/** An error's message, a text, a telling field of an object, the object's JSON, or the fallback. */
export function vpnErrorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error !== '') return error;
  if (isRecord(error)) {
    for (const key of ['message', 'error', 'reason', 'details', 'code', 'kind']) {
      const v = error[key];
      if (typeof v === 'string' && v !== '') return v;
    }
    if (Object.keys(error).length > 0) return JSON.stringify(error);
  }
  return fallback;
}

export function readVpnStatus(value: unknown): VpnStatusView {
  const r = isRecord(value) ? value : {};
  const error = r.error === undefined || r.error === null || r.error === '' ? undefined : vpnErrorText(r.error, SWITCH_FAILED);
  return { connected: r.connected === true, connecting: r.connecting === true, ...(error ? { error } : {}) };
}

export function vpnStateLine(s: VpnPageState): string {
  if (s.status.connected) return 'Подключено';
  if (s.status.connecting) return 'Подключение...';
  if (s.info?.enabled) return 'Отключено';
  if (s.loadError) return 'Нет связи с сервером';
  return 'Сервер готовится';
}

export function vpnErrorLine(s: VpnPageState): string | null {
  if (s.status.connected || s.status.connecting) return null;
  return s.status.error || s.loadError || null;
}

export const vpnSwitchLabel = (s: VpnPageState) =>
  s.status.connecting ? 'Подключение...' : s.status.connected ? 'Включено' : 'Выключено';

export function vpnSwitchDisabled(s: VpnPageState): boolean {
  const running = s.status.connected || s.status.connecting;
  return s.busy || (!s.info?.enabled && !running);
}

function adviceFor(text: string): string {
  return /timeoutexception|wireguard_up_failed|vpn_start_failed/i.test(text) ? ADVICE : text;
}

export function createVpnPage() {
  const state = writable<VpnPageState>({ info: null, status: DOWN, loading: true, busy: false, loadError: null });
  const patch = (p: Partial<VpnPageState>) => state.update((s) => ({ ...s, ...p }));
  let watchdog: ReturnType<typeof setTimeout> | null = null;
  // Each switch has its number; an answer that arrives after its switch was abandoned is dropped.
  let switchSeq = 0;
  const stopWatchdog = () => {
    if (watchdog !== null) clearTimeout(watchdog);
    watchdog = null;
  };

  async function load(): Promise<void> {
    patch({ loading: true, loadError: null });
    try {
      const status = { ...readVpnStatus(await api.vpnStatus()), connecting: false };
      let info: { enabled: boolean };
      try {
        const raw = await api.vpnInfo();
        info = { enabled: isRecord(raw) && raw.enabled === true };
      } catch {
        info = BUILT_IN_INFO;
      }
      patch({ status, info });
    } catch (error) {
      const text = vpnErrorText(error, NO_SERVER);
      showError(text);
      patch({ loadError: text, info: null, status: DOWN });
    }
    patch({ loading: false });
  }

  async function toggle(on: boolean): Promise<void> {
    const s = get(state);
    if (s.busy || s.loading) return;
    if (on && !s.info?.enabled) {
      showError(s.loadError ? 'Сначала нужно соединение с сервером' : 'VPN пока недоступен на сервере');
      return;
    }
    const seq = ++switchSeq;
    const current = () => seq === switchSeq && get(state).busy;
    patch({ busy: true, status: { connected: s.status.connected, connecting: on } });
    stopWatchdog();
    watchdog = setTimeout(() => {
      if (!current()) return;
      switchSeq += 1;
      watchdog = null;
      patch({ busy: false, status: { ...DOWN, error: HUNG } });
      showError(HUNG);
      api.vpnDisconnect().catch(() => undefined);
    }, WATCHDOG_MS);
    try {
      if (on) {
        const status = readVpnStatus(await api.vpnConnect());
        if (!current()) return;
        patch({ status });
        if (status.connected) showToast('VPN подключён');
        else if (status.error) showError(status.error);
        else showError('VPN не подключился. Проверьте системное разрешение Android и попробуйте снова.');
      } else {
        const status = readVpnStatus(await api.vpnDisconnect());
        if (!current()) return;
        patch({ status });
        showToast('VPN отключён');
      }
    } catch (error) {
      if (!current()) return;
      const text = adviceFor(vpnErrorText(error, SWITCH_FAILED));
      patch({ status: { ...DOWN, error: text } });
      showError(text);
      try {
        const fresh = readVpnStatus(await api.vpnStatus());
        // The refreshed flags win; the switch's own error stays shown unless the tunnel reports one.
        if (seq === switchSeq) patch({ status: { ...fresh, connecting: false, error: fresh.error ?? text } });
      } catch {
        // the status shown stays
      }
    } finally {
      if (seq === switchSeq) {
        stopWatchdog();
        state.update((x) => ({ ...x, busy: false, status: { ...x.status, connecting: false } }));
      }
    }
  }

  return {
    state: { subscribe: state.subscribe } as Readable<VpnPageState>,
    load,
    toggle,
    dispose(): void {
      stopWatchdog();
      switchSeq += 1;
    },
  };
}
