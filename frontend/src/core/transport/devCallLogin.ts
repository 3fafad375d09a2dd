// The developer sign-in page of web mode: signs an account in with the name and password in the page's
// address and leaves the session where the app looks for it. Served only beside the web app, and working only on a
// loopback host name, since the password stands in the address. It imports nothing of the app, so the app's
// bundle is not split around it.

export type DevLoginTone = 'info' | 'success' | 'error';

export interface DevLoginDeps {
  readonly fetch: (url: string, init: RequestInit) => Promise<Response>;
  /** Where the tokens go: the web client reads them from this key. */
  readonly storeTokens: (json: string) => void;
  readonly show: (text: string, tone: DevLoginTone) => void;
  readonly go: (url: string) => void;
}

export const DEV_LOGIN_TOKENS_KEY = 'brenvask.web.tokens';
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost']);

/** The server's API base: the `api` parameter (one trailing "/" dropped), else the built-in origin's. */
export function devLoginApiBase(query: URLSearchParams, builtInOrigin: string, pageOrigin: string): string {
  const given = query.get('api');
  if (given) return given.endsWith('/') ? given.slice(0, -1) : given;
  return `${builtInOrigin || pageOrigin}/api/v1`;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const nonEmpty = (v: unknown) => typeof v === 'string' && v !== '';

async function bodyOf(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return {};
  }
}

export async function devCallLogin(page: URL, apiBase: string, deps: DevLoginDeps): Promise<void> {
  if (!LOOPBACK_HOSTS.has(page.hostname)) {
    deps.show('Dev login доступен только на localhost.', 'error');
    return;
  }
  const query = page.searchParams;
  const user = query.get('user') ?? '';
  if (user === '') {
    deps.show('Укажите аккаунт: ?user=имя&pass=пароль', 'error');
    return;
  }
  try {
    deps.show(`Логин ${user}…`, 'info');
    const response = await deps.fetch(`${apiBase}/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: user, password: query.get('pass') ?? user }),
    });
    const answer = await bodyOf(response);
    if (!response.ok) {
      deps.show(`Ошибка ${response.status}: ${JSON.stringify(answer)}`, 'error');
      return;
    }
    const tokens = isRecord(answer) && isRecord(answer.tokens) ? answer.tokens : answer;
    if (!isRecord(tokens) || !nonEmpty(tokens.access_token) || !nonEmpty(tokens.refresh_token)) {
      deps.show(`Нет токенов: ${JSON.stringify(answer)}`, 'error');
      return;
    }
    deps.storeTokens(JSON.stringify(tokens));
    deps.show(`OK: ${user}. Открываем мессенджер…`, 'success');
    const mobile = query.get('mobile') === '1' || query.get('mobile') === 'true';
    // The app's start page beside this one ("/app/" in web mode).
    deps.go(new URL(mobile ? './?mobile' : './', page).href);
  } catch (error) {
    deps.show(error instanceof Error ? error.message : String(error), 'error');
  }
}
