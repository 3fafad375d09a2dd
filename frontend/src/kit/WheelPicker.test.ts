// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import WheelPicker from './WheelPicker.svelte';

const items = ['Один', 'Два', 'Три'].map((label) => ({ label }));
const selected = () => screen.getAllByRole('button').filter((b) => b.classList.contains('selected')).map((b) => b.textContent);

describe('WheelPicker', () => {
  it.each([
    [-4, 'Один'],
    [1.4, 'Два'],
    [99, 'Три'],
    [Number.NaN, 'Один'],
  ])('an index of %s shows %s selected', (index, label) => {
    render(WheelPicker, { items, index });
    expect(selected()).toEqual([label]);
  });

  it('a scroll past the ends settles on the last row; a tap reports the row once', async () => {
    const onchange = vi.fn();
    const { container } = render(WheelPicker, { items, index: 0, onchange });
    const wheel = container.querySelector<HTMLElement>('.wheel')!;
    wheel.scrollTo = () => undefined;
    wheel.scrollTop = 10_000;
    await fireEvent(wheel, new Event('scrollend'));
    expect(onchange).toHaveBeenLastCalledWith({ index: 2 });
    await fireEvent.click(screen.getByRole('button', { name: 'Два' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Два' }));
    expect(onchange.mock.calls.map(([d]) => d.index)).toEqual([2, 1]);
    expect(selected()).toEqual(['Два']);
  });
});
