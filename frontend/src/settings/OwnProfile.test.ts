// @vitest-environment jsdom
// The own profile's music: the picker stays disabled from the file's upload until its save has ended.
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { toasts } from '../core/platform';
import { setCurrentUser } from '../core/session';
import OwnProfile from './OwnProfile.svelte';

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeAll(stubAnimations);
afterEach(() => {
  bridge?.uninstall();
  setCurrentUser(null);
});

const me = { id: 'u1', username: 'demo', first_name: 'Демо', last_name: '', profile_extra: {} };

describe('own profile music', () => {
  it('keeps the picker disabled while the track is saved, and enables it when the save fails', async () => {
    let finishSave: (answer: unknown) => void = () => {};
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'upload_file') return { url: '/uploads/a/song.mp3' };
      if (cmd === 'update_profile') return new Promise((resolve) => (finishSave = resolve));
      if (cmd === 'get_me') return me;
      return null;
    });
    setCurrentUser(me);
    render(OwnProfile, {});
    const picker = await screen.findByRole('button', { name: /Добавить музыку/ });
    const chooser = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    const file = new File([new Uint8Array([1, 2, 3])], 'song.mp3', { type: 'audio/mpeg' });
    Object.defineProperty(chooser, 'files', { value: [file], configurable: true });
    await fireEvent.change(chooser);

    await waitFor(() => expect(bridge!.commands().some((c) => c.cmd === 'update_profile')).toBe(true));
    expect((picker as HTMLButtonElement).disabled).toBe(true);
    finishSave(null);
    await waitFor(() => expect((picker as HTMLButtonElement).disabled).toBe(false));
    expect(get(toasts).some((t) => t.type === 'error')).toBe(true);
  });
});
