// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import PinPad from './PinPad.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const filled = () => screen.getByLabelText(/^Введено/).getAttribute('aria-label');

describe('PinPad', () => {
  it('takes typed digits and erases, and hands over the code once the last place fills', async () => {
    const oncomplete = vi.fn();
    render(PinPad, { length: 4, oncomplete });
    for (const key of ['1', 'x', '2', 'Backspace', '3', '4']) await fireEvent.keyDown(window, { key });
    expect(filled()).toBe('Введено 3 из 4');
    expect(oncomplete).not.toHaveBeenCalled();
    await fireEvent.click(screen.getByRole('button', { name: '9' }));
    expect(oncomplete).toHaveBeenCalledExactlyOnceWith('1349');
    await fireEvent.keyDown(window, { key: '7' });
    expect(oncomplete).toHaveBeenCalledTimes(1);
  });

  it('ignores keys while busy', async () => {
    const oncomplete = vi.fn();
    render(PinPad, { length: 2, busy: true, oncomplete });
    await fireEvent.keyDown(window, { key: '1' });
    expect(filled()).toBe('Введено 0 из 2');
    expect(screen.getByRole('button', { name: '1' }).hasAttribute('disabled')).toBe(true);
  });

  it('a wrong code shakes, empties the places and shows the reason', async () => {
    const oncomplete = vi.fn();
    const { component, container } = render(PinPad, { length: 2, oncomplete });
    await fireEvent.keyDown(window, { key: '1' });
    component.shakeWithError('Неверный код');
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByRole('alert').textContent).toBe('Неверный код');
    expect(filled()).toBe('Введено 0 из 2');
    expect(container.querySelector('.dots')?.classList.contains('shaking')).toBe(true);
    await vi.advanceTimersByTimeAsync(420);
    expect(container.querySelector('.dots')?.classList.contains('shaking')).toBe(false);
  });

  it('pastes the digits of the clipboard, or says there are none', async () => {
    const oncomplete = vi.fn();
    let clip = 'код: 12-34';
    vi.stubGlobal('navigator', { clipboard: { readText: async () => clip } });
    render(PinPad, { length: 4, oncomplete });
    await fireEvent.click(screen.getByRole('button', { name: 'Вставить из буфера' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(oncomplete).toHaveBeenCalledWith('1234');
    clip = 'нет';
    await fireEvent.click(screen.getByRole('button', { name: 'Вставить из буфера' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByRole('alert').textContent).toBe('В буфере нет цифр');
    vi.unstubAllGlobals();
  });
});
