// Web mode's half of the command set: each host command becomes a REST call or a local answer.
import type { WrapperCommandName } from '../api/commands';
import { isRecord, type Rec } from '../model/guards';
import { allEntries, readJson, removeKey, writeJson } from '../platform/storage';
import { readUser } from '../model/readers';
import { platformKind } from '../platform/platform';
import { withMailFieldsOnly } from '../platform/mailLink';
import { toQueryString, toSnakeCaseKeys } from './encoding';
import { readWebTokens, webApiBase, writeWebTokens, type WebClient, type WebTokens } from './webClient';
import type { WebRealtime } from './webRealtime';
import {
  enqueueWebOutbox,
  flushWebOutbox,
  readWebOutbox,
  removeWebOutboxItem,
} from './webOutbox';
import { WEB_ROUTES, routeBody, updateCheckPath, type WebRoute, type WebRoutedCommand } from './webRoutes';
import { makeApiError } from '../platform/errors';

type Args = Readonly<Record<string, unknown>>;
type Local = (a: Args) => unknown;

export type WebCommandFallback = (command: WrapperCommandName, args?: object) => Promise<unknown>;

const record = (v: unknown): Rec => (isRecord(v) ? v : {});
const textOf = (v: unknown) => (v === undefined || v === null ? '' : String(v));
const PROFILE_KEY = 'brenvask.web.profile';

const readWebProfile = () => readUser(readJson(PROFILE_KEY));
function rememberWebProfile(profile: unknown): void {
  if (readUser(profile)) writeJson(PROFILE_KEY, profile);
}
const forgetWebProfile = () => removeKey(PROFILE_KEY);

const ZERO_STORAGE = { total_bytes: 0, media_bytes: 0, local_data_bytes: 0, files_count: 0 };

const FIXED = {
  app_version: __APP_VERSION__,
  vpn_status: { connected: false, connecting: false, region: 'Netherlands', city: 'Amsterdam', server: 'TARNIVElkos NL-1' },
  get_fcm_token: null,
  get_pending_call: null,
  pick_device_contact: null,
  prepare_webrtc_audio: { ready: false, detail: 'web browser' },
  is_screen_capture_supported: false,
  start_screen_capture: false,
  stop_screen_capture: null,
  get_client_memory: { memory_mb: 0, memory_total_mb: 0, memory_percent: 0 },
  setup_push: null,
  set_notification_context: null,
  download_update: null,
  install_update: null,
  check_notification_permission: false,
  request_notification_permission: false,
  check_contacts_permission: false,
  request_contacts_permission: false,
  check_record_audio_permission: false,
  request_record_audio_permission: false,
  check_camera_permission: false,
  request_camera_permission: false,
  check_media_permission: false,
  request_media_permission: false,
} satisfies Partial<Record<Exclude<WrapperCommandName, WebRoutedCommand>, unknown>>;

type FixedCommand = keyof typeof FIXED;

async function shareText(a: Args): Promise<null> {
  if (typeof navigator !== 'undefined' && typeof navigator.share === 'function') {
    await navigator.share({ title: textOf(a.title), text: textOf(a.text) });
    return null;
  }
  if (typeof navigator !== 'undefined' && navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(textOf(a.text));
    return null;
  }
  throw new Error('Share is not available');
}

async function clearStorage(): Promise<typeof ZERO_STORAGE> {
  try {
    if (typeof caches !== 'undefined') {
      for (const name of await caches.keys()) await caches.delete(name);
    }
  } catch {
    // a cache that cannot be deleted leaves nothing to report
  }
  return ZERO_STORAGE;
}

function storageUsage() {
  const n = allEntries().reduce((sum, [k, v]) => sum + k.length + v.length, 0);
  return { total_bytes: n, media_bytes: 0, local_data_bytes: n, files_count: 0 };
}

export interface WebRuntime {
  readonly client: WebClient;
  readonly realtime: WebRealtime;
}

/** The commands web mode answers in the page itself, over its client, its socket and browser storage. */
function localAnswers({ client, realtime }: WebRuntime) {
  /** The cursor of this page's last sync: what its stores hold, so the next sync asks only what changed since. A
   * reload starts without one, as its stores start empty. */
  let syncCursor = '';

  /** The account's socket and sync cursor end with its session; the next one starts from nothing. */
  function endSession(): void {
    realtime.webRealtimeDisconnect();
    syncCursor = '';
  }

  /** A new account's tokens replace the old ones; the old account's socket must not carry on. */
  function storeSessionTokens(tokens: unknown): void {
    endSession();
    writeWebTokens(tokens as WebTokens | null | undefined);
  }

  /** As the host answers it: from a cursor, the chats and messages are those changed since, marked so. */
  async function fullSync(): Promise<unknown> {
    const since = syncCursor;
    const answer = record(await client.webRequest('GET', `/sync${toQueryString({ since })}`));
    rememberWebProfile(answer.profile);
    if (typeof answer.cursor === 'string') syncCursor = answer.cursor;
    return since === '' ? answer : { ...answer, changes_only: true };
  }

  async function login(a: Args): Promise<unknown> {
    const { status, json } = await client.postAuth('/auth/login', toSnakeCaseKeys(a));
    if (status === 403 && json.totp_required) return { totpRequired: true, loginChallenge: json.login_challenge };
    if (status < 200 || status >= 300) {
      const err = record(json.error);
      const message = typeof err.message === 'string' ? err.message : `HTTP ${status}`;
      const code = typeof err.code === 'string' ? err.code : undefined;
      throw makeApiError(status === 401 ? 'unauthenticated' : 'http', status, message, code);
    }
    if (json.tokens) storeSessionTokens(json.tokens);
    return json.user;
  }

  async function logout(): Promise<null> {
    endSession();
    const refresh = readWebTokens()?.refresh_token;
    if (refresh) {
      try {
        await client.webRequest('POST', '/auth/logout', { refresh_token: refresh }, false);
      } catch {
        // signing out locally never depends on the server
      }
    }
    writeWebTokens(null);
    forgetWebProfile();
    return null;
  }

  /** Flushes never overlap: a second one waits for the running one, then sends only what that one left. */
  let flushTail: Promise<unknown> = Promise.resolve();
  function flushOutboxInTurn() {
    const run = flushTail.then(() => flushWebOutbox(client));
    flushTail = run.catch(() => undefined);
    return run;
  }

  /** Sign-in commands that answer their whole record and store its tokens when it has them. */
  const withTokens =
    (path: string, withAuth: boolean): Local =>
    async (a) => {
      const answer = record(await client.webRequest('POST', path, toSnakeCaseKeys(a), withAuth));
      if (answer.tokens) storeSessionTokens(answer.tokens);
      return answer;
    };

  return {
    login,
    logout,
    register: async (a) => {
      const answer = record(await client.webRequest('POST', '/auth/register', toSnakeCaseKeys(a), false));
      storeSessionTokens(answer.tokens);
      return answer.user;
    },
    qr_login_poll: async (a) => {
      const answer = record(await client.webRequest('GET', `/auth/qr/poll${toQueryString({ token: a.token })}`, undefined, false));
      if (answer.status === 'approved' && answer.tokens) storeSessionTokens(answer.tokens);
      return answer;
    },
    redeem_friend_invite: withTokens('/auth/friend-invite/redeem', false),
    confirm_guest_account: withTokens('/auth/guest/confirm', true),
    clear_session: () => {
      endSession();
      writeWebTokens(null);
      forgetWebProfile();
      return null;
    },
    // The browser keeps no account copy beyond the profile: the first sync downloads the account, and an offline
    // start still knows who is signed in.
    full_sync: fullSync,
    get_local_snapshot: () => {
      const profile = readWebProfile();
      return profile ? { profile, offline: true } : null;
    },
    get_local_messages: () => ({ messages: [] }),
    // The list the page holds is the browser's only copy: a second download of it would only repeat the sync's.
    list_chats_cached: () => ({ chats: [], cached: true }),
    // The web build keeps no message cache: what is hidden for me lives in the page's own list.
    forget_local_message: () => null,
    is_authenticated: () => Boolean(readWebTokens()?.access_token),
    get_cached_user_appearance: async (a) => {
      const { readCachedProfileAppearance } = await import('../settings/profileAppearance');
      return readCachedProfileAppearance(textOf(a.userId)) ?? null;
    },
    upload_file: (a) => {
      const form = new FormData();
      const bytes = Array.isArray(a.bytes) ? (a.bytes as number[]) : [];
      form.append('file', new Blob([new Uint8Array(bytes)]), typeof a.filename === 'string' ? a.filename : 'file.bin');
      return client.webRequest('POST', '/uploads', form);
    },
    check_update: (a) => {
      const platform = a.platform ?? (platformKind() === 'android' ? 'android' : 'web');
      return client.webRequest('GET', updateCheckPath(textOf(a.version), textOf(platform)), undefined, false);
    },
    connect_realtime: async () => {
      await realtime.webRealtimeConnect();
      return null;
    },
    disconnect_realtime: () => {
      realtime.webRealtimeDisconnect();
      return null;
    },
    ws_send: (a) => {
      realtime.webRealtimeSend(textOf(a.eventType), a.payload === undefined ? {} : a.payload);
      return null;
    },
    enqueue_outbox: (a) => {
      enqueueWebOutbox(a);
      return null;
    },
    remove_outbox_item: (a) => {
      removeWebOutboxItem(a.localId);
      return null;
    },
    list_outbox: () => readWebOutbox(),
    flush_outbox: flushOutboxInTurn,
    api_base: () => webApiBase(),
    get_device_diagnostics: () => ({}),
    get_webview_mic_diag: () => ({}),
    list_device_contacts: () => [],
    list_device_media: () => [],
    get_storage_usage: storageUsage,
    clear_storage: clearStorage,
    open_url: (a) => {
      // The opened page gets no handle on this one, so it cannot send the app elsewhere.
      window.open(withMailFieldsOnly(textOf(a.url)), '_blank', 'noopener,noreferrer');
      return null;
    },
    share_text: shareText,
  } satisfies Partial<Record<Exclude<WrapperCommandName, WebRoutedCommand | FixedCommand>, Local>>;
}

type LocalCommand = keyof ReturnType<typeof localAnswers>;

const VPN_ONLY_IN_APPS = 'VPN доступен только в приложении Android/Windows';

/**
 * Every other command of the wrapper fails in web mode: with the text its screen shows, or, where the entry is null,
 * as any name without a case does (no web screen calls those). A command that no table answers is a type error here,
 * and so is one that another table answers too.
 */
const FIXED_FAILURES: Readonly<Record<Exclude<WrapperCommandName, WebRoutedCommand | FixedCommand | LocalCommand>, string | null>> = {
  vpn_connect: VPN_ONLY_IN_APPS,
  vpn_disconnect: VPN_ONLY_IN_APPS,
  read_device_media: 'В браузере доступен только выбор с устройства',
  // Large uploads go in pieces only to a host; the browser sends one request (`upload_file`).
  upload_file_piece: null,
  upload_file_staged: null,
  archive_biometric_available: null,
  export_dev_log: null,
  wallet_backup_code_status: null,
  wallet_backup_disable_code: null,
  wallet_backup_enable_code: null,
  wallet_backup_open_challenge: null,
};

// The tables keyed by any command, for the lookup of one.
const fixedAnswers: Partial<Record<WrapperCommandName, unknown>> = FIXED;
const fixedFailures: Partial<Record<WrapperCommandName, string | null>> = FIXED_FAILURES;
const webRoutes: Partial<Record<WrapperCommandName, WebRoute>> = WEB_ROUTES;

export function createWebCommandFallback(runtime: WebRuntime): WebCommandFallback {
  const local: Partial<Record<WrapperCommandName, Local>> = localAnswers(runtime);
  return async function webCommandFallback(command: WrapperCommandName, args?: object): Promise<unknown> {
    const a: Args = (args ?? {}) as Args;
    const answer = local[command];
    if (answer) return answer(a);
    // A copy, so a caller that edits its answer cannot change the next one.
    if (command in fixedAnswers) return JSON.parse(JSON.stringify(fixedAnswers[command])) as unknown;
    const failure = fixedFailures[command];
    if (failure) throw new Error(failure);
    const route = webRoutes[command];
    if (!route) throw new Error(`Web API fallback is not implemented for ${command}`);
    const json = await runtime.client.webRequest(route.method, route.path(a), routeBody(route, a), !route.noAuth);
    return route.answer ? route.answer(json) : json;
  };
}
