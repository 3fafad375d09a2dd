import { describe, expect, it } from 'vitest';
import { callDurationText, callMediaErrorText, tileSizing, volumeMenuPosition } from './callView';

describe('tile sizing', () => {
  it.each([
    ['one tile fills a row up to the height', 1, 1000, 400, { layout: 'row', size: 304 }],
    ['nine tiles fit one row at 72 px', 9, 700, 400, { layout: 'row', size: 72 }],
    ['nine tiles too narrow wrap into 5 columns', 9, 600, 400, { layout: 'compact', size: 115 }],
    ['six tiles in two short rows keep the 108 px minimum', 6, 500, 300, { layout: 'compact', size: 108 }],
    ['two tiles never wrap', 2, 120, 300, { layout: 'row', size: 108 }],
    ['an unknown parent height leaves only the width', 3, 1000, 0, { layout: 'row', size: 210 }],
  ])('%s', (_name, count, width, height, expected) => {
    expect(tileSizing(count, width, height)).toEqual(expected);
  });

  it('does nothing without tiles or without a measured width', () => {
    expect(tileSizing(0, 800, 400)).toBeNull();
    expect(tileSizing(4, 0, 400)).toBeNull();
  });
});

describe('timer and failure texts', () => {
  it('counts whole minutes past the hour and never goes below zero', () => {
    const now = 10_000_000;
    expect(callDurationText(now - 3_725_000, now)).toBe('62:05');
    expect(callDurationText(now + 60_000, now)).toBe('00:00');
    expect(callDurationText(undefined, now)).toBe('00:00');
  });

  it.each([
    [new DOMException('x', 'NotReadableError'), 'camera', false, 'Камера занята другим приложением. Закройте эмулятор или другую программу с камерой и повторите.'],
    [new DOMException('x', 'NotReadableError'), 'camera', true, 'Камера занята другим приложением.'],
    [new Error('Requested device not found'), 'camera', false, 'Камера не найдена. Проверьте подключение устройства.'],
    [new DOMException('x', 'SecurityError'), 'camera', true, 'Нет доступа к камере. Разрешите доступ в настройках системы.'],
    ['weird', 'camera', true, 'Не удалось включить камеру.'],
    [new DOMException('x', 'NotAllowedError'), 'screen', false, 'Демонстрация экрана отменена или доступ запрещён.'],
    [new Error('SCREEN_CAPTURE_TIMEOUT'), 'screen', false, 'Не удалось захватить экран. Попробуйте 720p/30 FPS или перезапустите приложение.'],
    [new Error("Failed to execute 'getDisplayMedia'"), 'screen', false, 'Не удалось запустить демонстрацию экрана. Попробуйте без звука системы или другой источник.'],
    [null, 'screen', false, 'Не удалось запустить демонстрацию экрана.'],
  ] as const)('%s as %s (short %s)', (error, kind, short, text) => {
    expect(callMediaErrorText(error, kind, short)).toBe(text);
  });
});

describe('volume menu placement', () => {
  it.each([
    [990, 690, 1000, 700, { left: 740, top: 520 }],
    [-50, -50, 1000, 700, { left: 12, top: 12 }],
    [300, 200, 200, 100, { left: 12, top: 12 }],
    [Number.NaN, 5000, 1000, 700, { left: 12, top: 520 }],
  ])('a click at (%d, %d) in %d x %d', (x, y, w, h, expected) => {
    expect(volumeMenuPosition(x, y, w, h)).toEqual(expected);
  });
});
