import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyToClipboard } from './clipboard';
import { errorMessageText, shouldShowError } from './toasts';

afterEach(() => vi.unstubAllGlobals());

describe('copying', () => {
  it.each([
    ['the browser refuses the write', { clipboard: { writeText: () => Promise.reject(new DOMException("Failed to execute 'writeText' on 'Clipboard': Write permission denied.", 'NotAllowedError')) } }],
    ['the page has no clipboard at all', {}],
  ])('when %s, the toast is Russian', async (_what, navigator) => {
    vi.stubGlobal('navigator', navigator);
    const failure = await copyToClipboard('текст').catch((error: unknown) => error);
    expect(shouldShowError(failure)).toBe(true);
    expect(errorMessageText(failure)).toBe('Не удалось скопировать');
  });

  it('writes the text as given', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    await copyToClipboard('привет\n@bob');
    expect(writeText).toHaveBeenCalledWith('привет\n@bob');
  });
});
