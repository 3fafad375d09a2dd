// @vitest-environment jsdom
// A voice note whose microphone does not open tells the user why, as the calls do.
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { toasts } from '../core/platform';
import { VoiceSession } from './voiceSession.svelte';

let bridge: ReturnType<typeof installFakeBridge>;

beforeEach(() => {
  bridge = installFakeBridge(() => true);
  vi.stubGlobal('MediaRecorder', class {});
});
afterEach(() => {
  bridge.uninstall();
  vi.unstubAllGlobals();
});

describe('a voice note without a microphone', () => {
  it.each([
    [new DOMException('Requested device not found', 'NotFoundError'), 'Микрофон не найден. Проверьте подключение устройства.'],
    [new DOMException('Permission denied', 'NotAllowedError'), 'Не удалось открыть микрофон. Проверьте настройки конфиденциальности системы → Микрофон'],
  ])('%s is shown as "%s" and nothing records', async (failure, shown) => {
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia: vi.fn(async () => Promise.reject(failure)) } });
    const session = new VoiceSession({ chatId: () => 'c1', canVoice: () => true, secret: () => false, takeReplyId: () => null, sent: () => undefined });
    await session.start();
    expect(get(toasts).at(-1)?.message).toBe(shown);
    expect(session.recording).toBe(false);
  });
});
