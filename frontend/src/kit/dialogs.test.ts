// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import DialogHarness from '../../testing/DialogHarness.svelte';
import NestedDialogsHarness from '../../testing/NestedDialogsHarness.svelte';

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
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(document.activeElement).toBe(opener);
  });
});

describe('a click outside', () => {
  it.each([
    ['modal', 'Закрыть и вернуться в чат'],
    ['sheet', 'Закрыть и вернуться в чат'],
    ['bottom sheet', 'Закрыть'],
  ] as const)('closes the %s', async (kind, backdrop) => {
    render(DialogHarness, { kind });
    await fireEvent.click(screen.getByRole('button', { name: 'Открыть' }));
    expect(screen.getByRole('dialog')).not.toBeNull();
    await fireEvent.click(screen.getByRole('button', { name: backdrop }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});

describe('dialogs over dialogs', () => {
  const dialog = (name: string) => screen.queryByRole('dialog', { name });
  const focusIn = (name: string) => waitFor(() => expect(dialog(name)?.contains(document.activeElement)).toBe(true));
  const gone = (name: string) => waitFor(() => expect(dialog(name)).toBeNull());

  it('Escape over a picker that replaced an action sheet closes the picker alone and gives focus to the panel', async () => {
    render(NestedDialogsHarness);
    await fireEvent.click(screen.getByRole('button', { name: 'Панель' }));
    const opener = screen.getByRole('button', { name: 'Действия' });
    opener.focus();
    await fireEvent.click(opener);
    await focusIn('Действия');
    await fireEvent.click(screen.getByRole('button', { name: 'Выбрать' }));
    await gone('Действия');
    await focusIn('Выбор');

    await fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await gone('Выбор');
    expect(dialog('Панель')).not.toBeNull();
    expect(document.activeElement).toBe(opener);

    await fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await gone('Панель');
  });

  it('a modal whose nested sheet has closed takes Escape, also with the focus lost to the page', async () => {
    render(NestedDialogsHarness);
    await fireEvent.click(screen.getByRole('button', { name: 'Окно' }));
    await focusIn('Изменить');
    await fireEvent.click(screen.getByRole('button', { name: 'Тип' }));
    await focusIn('Тип');
    await fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await gone('Тип');
    await focusIn('Изменить');

    // Focus lost to the page, as a browser leaves it when the focused element goes away.
    (document.activeElement as HTMLElement).blur();
    await fireEvent.keyDown(document.body, { key: 'Escape' });
    await gone('Изменить');
  });

  it('a modal whose content is replaced under the focus keeps the focus inside', async () => {
    render(NestedDialogsHarness);
    await fireEvent.click(screen.getByRole('button', { name: 'Окно' }));
    await focusIn('Изменить');
    const next = screen.getByRole('button', { name: 'Дальше' });
    next.focus();
    await fireEvent.click(next);
    await screen.findByText('Второй экран');
    await focusIn('Изменить');
  });
});
