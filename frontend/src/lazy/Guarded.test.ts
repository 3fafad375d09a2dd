// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { createRawSnippet } from 'svelte';
import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import ThrowsOnRender from '../../testing/ThrowsOnRender.svelte';
import { devLogEntries } from '../core/platform';
import Guarded from './Guarded.svelte';

describe('render boundary', () => {
  it('a widget that fails to draw shows a short message with a retry, logs it, and draws once mended', async () => {
    const broken = { value: true };
    const children = createRawSnippet(() => ({
      render: () => '<div></div>',
      setup: (target: Element) => {
        render(ThrowsOnRender, { target, props: { broken } });
      },
    }));
    render(Guarded, { name: 'chat list', children });
    expect(screen.getByRole('alert').textContent).toContain('Не удалось показать этот раздел');
    expect(get(devLogEntries).at(-1)?.message).toContain('render failed: chat list');
    broken.value = false;
    await fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    expect(screen.getByText('Работает')).toBeTruthy();
  });
});
