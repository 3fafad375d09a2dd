// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { beforeEach, describe, expect, it } from 'vitest';
import SplitHandle from './SplitHandle.svelte';
import { SIDEBAR_KEY } from './layout';

beforeEach(() => localStorage.clear());

describe('split handle', () => {
  it('is a separator the arrows, Home and End move within the limits, each change kept', async () => {
    render(SplitHandle, { width: 360 });
    const handle = screen.getByRole('separator', { name: 'Изменить ширину списка чатов' });
    expect([handle.getAttribute('aria-valuemin'), handle.getAttribute('aria-valuemax')]).toEqual(['72', '560']);
    const steps: Array<[string, string]> = [
      ['ArrowLeft', '344'],
      ['ArrowRight', '360'],
      ['Home', '72'],
      ['ArrowLeft', '72'],
      ['End', '560'],
      ['ArrowRight', '560'],
    ];
    for (const [key, want] of steps) {
      await fireEvent.keyDown(handle, { key });
      expect(handle.getAttribute('aria-valuenow'), key).toBe(want);
    }
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe('560');
  });
});
