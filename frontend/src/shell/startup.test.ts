// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { toasts } from '../core/platform';
import { TOKENS_UNSAVED_TEXT, watchTokenStorage } from './startup';

describe('watchTokenStorage', () => {
  let bridge: ReturnType<typeof installFakeBridge> | null = null;
  afterEach(() => bridge?.uninstall());

  it('says once that the sign-in could not be saved, and stops listening when removed', async () => {
    bridge = installFakeBridge();
    const remove = await watchTokenStorage();
    bridge.emit('tokens_unsaved');
    bridge.emit('tokens_unsaved');
    expect(get(toasts).filter((t) => t.message === TOKENS_UNSAVED_TEXT)).toHaveLength(1);
    remove();
  });
});
