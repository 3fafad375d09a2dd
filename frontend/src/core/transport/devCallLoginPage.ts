// The developer sign-in page's script (dev-call-login.html): runs the sign-in once and shows each step.
import { devCallLogin, devLoginApiBase, DEV_LOGIN_TOKENS_KEY, type DevLoginTone } from './devCallLogin';

const status = document.getElementById('status');
const page = new URL(window.location.href);

function show(text: string, tone: DevLoginTone): void {
  if (!status) return;
  status.textContent = text;
  status.className = `status ${tone}`;
}

void devCallLogin(page, devLoginApiBase(page.searchParams, import.meta.env.VITE_KORVALLIN_SERVER_ORIGIN ?? '', page.origin), {
  fetch: (url, init) => window.fetch(url, init),
  storeTokens: (json) => localStorage.setItem(DEV_LOGIN_TOKENS_KEY, json),
  show,
  go: (url) => window.location.replace(url),
});
