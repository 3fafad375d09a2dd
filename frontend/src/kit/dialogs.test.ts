// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import DialogHarness from '../../testing/DialogHarness.svelte';

beforeAll(stubAnimations);

describe.each(['modal', 'sheet'] as const)('%s focus', (kind) => {
  it('moves focus in, keeps it in on Tab, closes on Escape and gives focus back to the opener', async () => {
    render(DialogHarness, { kind });
    const opener = screen.getByRole('button', { name: 'Открыть' });
    opener.focus();
    await fireEvent.click(opener);
    const dialog = screen.getByRole('dialog');
    expect(dialog.contains(document.activeElement)).toBe(true);

    const inside = [...dialog.querySelectorAll<HTMLElement>('button, input')];
    inside.at(-1)!.focus();
    await fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(inside[0]);
    await fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(inside.at(-1));

    await fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await new Promise((r) => setTimeout(r, 10));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});
