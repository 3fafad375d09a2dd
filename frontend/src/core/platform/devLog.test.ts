// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';

async function freshLog() {
  vi.resetModules();
  return import('./devLog');
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  delete (window as { __KORVALLIN_IPC__?: unknown }).__KORVALLIN_IPC__;
});

describe('developer log entries', () => {
  it('puts a one-line detail after a dash and a multi-line detail underneath', async () => {
    const log = await freshLog();
    log.logChat('loaded', 'three chats');
    log.logChat('loaded', 'line one\nline two');
    log.logChat('plain');
    expect(get(log.devLogEntries).map((e) => e.message)).toEqual([
      'loaded — three chats',
      'loaded\nline one\nline two',
      'plain',
    ]);
    expect(get(log.devLogEntries)[2].line).toMatch(/^\[\d\d:\d\d:\d\d\.\d{3}\] \[CHAT\] plain$/);
  });

  it('keeps the last 8,000, persists after the debounce and continues ids after a reload', async () => {
    const log = await freshLog();
    for (let i = 0; i < 8001; i += 1) log.logSystem(`entry ${i}`);
    const list = get(log.devLogEntries);
    expect(list).toHaveLength(8000);
    expect(list[0].message).toBe('entry 1');
    expect(localStorage.getItem('korvallin_dev_logs_v1')).toBeNull();
    vi.advanceTimersByTime(400);
    const reloaded = await freshLog();
    expect(get(reloaded.devLogEntries)).toHaveLength(8000);
    reloaded.logSystem('after reload');
    expect(get(reloaded.devLogEntries).at(-1)?.id).toBe(8002);
  });

  it('stores half the entries when the full list does not fit', async () => {
    const log = await freshLog();
    for (let i = 0; i < 10; i += 1) log.logSystem(`entry ${i}`);
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if ((JSON.parse(value) as unknown[]).length > 4000) throw new Error('quota');
      setItem.call(this, key, value);
    });
    for (let i = 0; i < 8000; i += 1) log.logSystem(`bulk ${i}`);
    vi.advanceTimersByTime(400);
    const stored = JSON.parse(localStorage.getItem('korvallin_dev_logs_v1') ?? '[]') as Array<{ message: string }>;
    expect(stored).toHaveLength(4000);
    expect(stored.at(-1)?.message).toBe('bulk 7999');
  });

  it('loads stored entries leniently and drops unknown categories', async () => {
    localStorage.setItem(
      'korvallin_dev_logs_v1',
      JSON.stringify([
        { id: 5, ts: 0, category: 'CHAT', message: 'kept', line: '' },
        { category: 'NOPE', message: 'dropped' },
        { category: 'AUTH' },
      ]),
    );
    const log = await freshLog();
    const list = get(log.devLogEntries);
    expect(list.map((e) => [e.id, e.category, e.message])).toEqual([
      [5, 'CHAT', 'kept'],
      [3, 'AUTH', ''],
    ]);
    expect(list[0].line).toMatch(/\[CHAT\] kept$/);
    localStorage.setItem('korvallin_dev_logs_v1', '{broken');
    expect(get((await freshLog()).devLogEntries)).toEqual([]);
  });

  it('limits the visible list by filter', async () => {
    const log = await freshLog();
    for (let i = 0; i < 2000; i += 1) log.logVpn(`v${i}`);
    for (let i = 0; i < 400; i += 1) log.logAuth(`a${i}`);
    log.devLogFilter.set('VPN');
    expect(get(log.visibleDevLog)).toHaveLength(1500);
    log.devLogFilter.set('AUTH');
    expect(get(log.visibleDevLog)).toHaveLength(300);
  });
});

describe('tagged lines', () => {
  it.each([
    ['[WEBRTC] ice restart', undefined, 'WEBRTC', 'ice restart'],
    ['push.setup', new Error('denied'), 'PUSH', 'push.setup Error: denied'],
    ['calls.offer', '[TELECOM] ringing', 'TELECOM', 'calls.offer [TELECOM] ringing'],
    ['outbox.flush failed', undefined, 'ERROR', 'outbox.flush failed'],
  ])('%s goes to its category', async (tag, detail, category, start) => {
    const log = await freshLog();
    log.logTagged(tag, detail);
    const entry = get(log.devLogEntries)[0];
    expect(entry.category).toBe(category);
    expect(entry.message.startsWith(start)).toBe(true);
  });

  it('repeats an error detail in the final SYSTEM case', async () => {
    const log = await freshLog();
    const error = new Error('boom');
    error.stack = undefined;
    log.logTagged('loadChats', error);
    const message = get(log.devLogEntries)[0].message;
    expect(message.split('Error: boom').length - 1).toBe(2);
  });
});

describe('diagnostic mirror and hooks', () => {
  it('mirrors each entry into the file its text picks', async () => {
    const bridge = installFakeBridge();
    const log = await freshLog();
    log.logNetwork('get_chat request');
    log.logNetwork('list_devices request');
    await vi.runAllTimersAsync();
    const lines = bridge.calls.filter((c) => c.cmd === 'append_diagnostic_log').map((c) => c.args);
    expect(lines.map((a) => a.file)).toEqual(['calls.log', 'webrtc.log']);
    expect(String(lines[0].line)).toMatch(/^\d{4}-\d\d-\d\dT\S+Z \[NETWORK\] get_chat request$/);
  });

  it('skips rejections that are resize loops or forbidden answers', async () => {
    const log = await freshLog();
    const remove = log.installGlobalErrorHooks();
    const reject = (reason: unknown) => {
      const event = new Event('unhandledrejection') as Event & { reason: unknown };
      event.reason = reason;
      window.dispatchEvent(event);
    };
    reject('{"status":403}');
    reject('Forbidden: forbidden');
    reject({ any: 'object' });
    window.dispatchEvent(new ErrorEvent('error', { message: 'ResizeObserver loop limit exceeded' }));
    remove();
    reject('after removal');
    expect(get(log.devLogEntries).map((e) => e.message)).toEqual(['Unhandled promise rejection — {"any":"object"}']);
  });
});
