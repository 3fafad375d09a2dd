// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toasts } from '../core/platform';
import { installFakeBridge } from '../../testing/fakeBridge';
import { createVpnPage, vpnErrorText, vpnStateLine, vpnSwitchDisabled, WATCHDOG_MS, type VpnPageState } from './vpnPage';

type Answer = unknown | (() => unknown);
let bridge: ReturnType<typeof installFakeBridge> | null = null;

/** A host whose VPN commands answer from the table; a function answer may return a promise. */
function host(answers: Record<string, Answer>) {
  bridge = installFakeBridge((cmd) => {
    const a = answers[cmd];
    return typeof a === 'function' ? (a as () => unknown)() : a;
  });
  return bridge;
}
const sent = (cmd: string) => bridge!.commands().filter((c) => c.cmd === cmd).length;
const lastToast = () => get(toasts).at(-1)?.message;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  bridge?.uninstall();
  vi.useRealTimers();
});

const UP = { connected: true, connecting: false };
const DOWN = { connected: false, connecting: false };

async function loaded(answers: Record<string, Answer>) {
  host({ vpn_status: DOWN, vpn_info: { enabled: true }, ...answers });
  const page = createVpnPage();
  await page.load();
  return page;
}

describe('VPN page', () => {
  it('a status that says connecting when the page opens shows as not connecting; statuses of any shape read safely', async () => {
    let page = await loaded({ vpn_status: { connected: false, connecting: true } });
    expect(get(page.state).status.connecting).toBe(false);
    page = await loaded({ vpn_status: 'garbage', vpn_info: null });
    expect(get(page.state).status).toEqual(DOWN);
    expect(vpnStateLine(get(page.state))).toBe('Сервер готовится');
  });

  it.each<[string, Partial<VpnPageState>, boolean]>([
    ['server off, tunnel down', { info: { enabled: false }, status: DOWN }, true],
    ['server off, tunnel up', { info: { enabled: false }, status: UP }, false],
    ['server on', { info: { enabled: true }, status: DOWN }, false],
    ['busy', { info: { enabled: true }, status: DOWN, busy: true }, true],
  ])('switch disabled: %s', (_name, s, disabled) => {
    expect(vpnSwitchDisabled({ info: null, status: DOWN, loading: false, busy: false, loadError: null, ...s })).toBe(disabled);
  });

  it('two quick presses send one connect', async () => {
    let finish: (v: unknown) => void = () => {};
    const page = await loaded({ vpn_connect: () => new Promise((r) => (finish = r)) });
    const first = page.toggle(true);
    await page.toggle(true);
    finish(UP);
    await first;
    expect(sent('vpn_connect')).toBe(1);
    expect(get(page.state).status.connected).toBe(true);
    expect(lastToast()).toBe('VPN подключён');
  });

  it.each([
    ['no connected and no error', {}, 'VPN не подключился. Проверьте системное разрешение Android и попробуйте снова.'],
    ['an error object', { error: { reason: 'no route' } }, 'no route'],
  ])('a connect reply with %s shows its text', async (_name, reply, text) => {
    const page = await loaded({ vpn_connect: reply });
    await page.toggle(true);
    expect(lastToast()).toBe(text);
  });

  it('a start failure with details becomes the advice, and the status is asked again', async () => {
    const page = await loaded({
      vpn_connect: () => {
        throw new Error('vpn_start_failed: tun0 busy');
      },
    });
    await page.toggle(true);
    expect(lastToast()).toMatch(/^Не удалось поднять VPN\. Выключите другой VPN/);
    expect(get(page.state).status.error).toBe(lastToast());
    expect(sent('vpn_status')).toBe(2);
    expect(get(page.state).busy).toBe(false);
  });

  it('the watchdog abandons a hung switch after two minutes, asks the tunnel down, and ignores the late answer', async () => {
    let late: (v: unknown) => void = () => {};
    const page = await loaded({ vpn_connect: () => new Promise((r) => (late = r)), vpn_disconnect: DOWN });
    const running = page.toggle(true);
    await vi.advanceTimersByTimeAsync(WATCHDOG_MS - 1);
    expect(get(page.state).busy).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(get(page.state)).toMatchObject({ busy: false, status: { connected: false, error: 'Подключение зависло. Туннель сброшен, попробуйте еще раз.' } });
    expect(sent('vpn_disconnect')).toBe(1);
    late(UP);
    await running;
    expect(get(page.state).status.connected).toBe(false);
    expect(lastToast()).not.toBe('VPN подключён');
  });

  it('reads error texts from any shape', () => {
    expect(vpnErrorText(new Error('boom'), 'x')).toBe('boom');
    expect(vpnErrorText({ code: 'E1', kind: 'k' }, 'x')).toBe('E1');
    expect(vpnErrorText({ n: 1 }, 'x')).toBe('{"n":1}');
    expect(vpnErrorText({}, 'x')).toBe('x');
  });
});
