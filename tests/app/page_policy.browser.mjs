// Loads fixture pages in Chromium with the policy the context composes: what the policy lets in
// runs, what it does not know is refused. Usage: node page_policy.browser.mjs <fixture-dump>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const dump = process.argv[2];
const origin = 'https://app.korvallin.internal';

function answer(route) {
  const url = new URL(route.request().url());
  if (url.origin !== origin) return route.abort();
  const asset = JSON.parse(execFileSync(dump, [url.pathname], { encoding: 'utf8' }));
  if (!asset.body) return route.fulfill({ status: 404, body: 'not found' });
  const headers = { 'content-type': asset.mime };
  if (asset.csp) headers['content-security-policy'] = asset.csp;
  return route.fulfill({ status: 200, headers, body: Buffer.from(asset.body, 'base64') });
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  const violations = [];
  page.on('console', (m) => { if (m.text().includes('Content Security Policy')) violations.push(m.text()); });
  await page.route('**/*', answer);

  // The application page through a fallback: boot script by its hash, bundle and stylesheet by 'self'.
  await page.goto(`${origin}/settings`);
  await page.waitForFunction(() => document.documentElement.dataset.bundle === '1');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.boot), '1');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('app')).paddingLeft), '7px');
  assert.equal(await page.evaluate(() => isSecureContext), true);
  assert.deepEqual(violations, []);

  // An inline script the policy has no hash for is refused.
  const refused = await page.evaluate(() => new Promise((resolve) => {
    document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
    const script = document.createElement('script');
    script.textContent = 'window.injected = 1;';
    document.head.append(script);
  }));
  assert.match(refused, /^script-src/);
  assert.equal(await page.evaluate(() => window.injected), undefined);
  violations.length = 0;

  // A page with styles: each style runs under its nonce, the inline script under its hash.
  await page.goto(`${origin}/tool.html`);
  await page.waitForFunction(() => window.tool === true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).marginTop), '0px');
  assert.deepEqual(violations, []);
  console.log('page policy: ok');
} finally {
  await browser.close();
}
