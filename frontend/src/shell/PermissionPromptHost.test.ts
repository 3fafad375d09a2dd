// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { ensureMediaPermission } from '../calls';
import PermissionPromptHost from './PermissionPromptHost.svelte';

const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126 Mobile Safari/537.36';

describe('permission prompt on an Android phone', () => {
  beforeAll(stubAnimations);
  let bridge: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ANDROID_UA);
    bridge = installFakeBridge((cmd) => (cmd === 'check_media_permission' ? false : cmd === 'request_media_permission'));
  });
  afterEach(() => bridge.uninstall());

  it.each([
    ['Отмена', false, ['check_media_permission']],
    ['Разрешить', true, ['check_media_permission', 'request_media_permission']],
  ])('"%s" answers %s', async (button, answer, commands) => {
    render(PermissionPromptHost);
    const asked = ensureMediaPermission();
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('Для вложений нужен доступ к фото и файлам на устройстве.');
    await fireEvent.click(screen.getByRole('button', { name: button }));
    expect(await asked).toBe(answer);
    expect(bridge.commands().map((c) => c.cmd)).toEqual(commands);
    // the dialog fades out before it leaves the page
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
