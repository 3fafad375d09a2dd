// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { deviceMediaList, resetDeviceMediaList } from './deviceMediaList';

afterEach(() => resetDeviceMediaList());

describe('the device gallery', () => {
  it('reads the listed records once, skipping malformed ones, and answers later asks from the cache', async () => {
    const bridge = installFakeBridge((cmd) =>
      cmd === 'list_device_media'
        ? { items: [{ uri: 'content://1', name: 'a.jpg', mime: 'image/jpeg', size: 10, kind: 'image' }, { name: 'no uri' }, { uri: 'content://2', mime: 'video/mp4', size: -4 }] }
        : null,
    );
    const [first, joined] = await Promise.all([deviceMediaList(), deviceMediaList()]);
    expect(first).toEqual([
      { uri: 'content://1', name: 'a.jpg', mime: 'image/jpeg', size: 10, kind: 'image' },
      { uri: 'content://2', name: '', mime: 'video/mp4', size: 0, kind: 'video' },
    ]);
    expect(joined).toBe(first);
    expect(await deviceMediaList(100)).toBe(first);
    expect(bridge.commands().filter((c) => c.cmd === 'list_device_media')).toEqual([{ cmd: 'list_device_media', args: { limit: 240 } }]);
    bridge.uninstall();
  });

  it('a host without a gallery ("not found") is an empty gallery; other failures stay failures', async () => {
    let bridge = installFakeBridge(() => {
      throw new Error('not found: list_device_media');
    });
    expect(await deviceMediaList()).toEqual([]);
    bridge.uninstall();
    resetDeviceMediaList();
    bridge = installFakeBridge(() => {
      throw new Error('permission denied');
    });
    await expect(deviceMediaList()).rejects.toThrow();
    bridge.uninstall();
  });
});
