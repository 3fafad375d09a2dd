// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { isParticipantListenMuted, participantFactor, resetListenVolumes } from './listenVolumes';
import ParticipantVolumeMenu from './ParticipantVolumeMenu.svelte';

const ANNA = { id: 'u-anna', first_name: 'Анна', last_name: 'Петрова' };
const slider = () => screen.getByRole('slider', { name: 'Громкость' }) as HTMLInputElement;

describe('participant volume menu', () => {
  afterEach(() => resetListenVolumes());

  it('sits inside a 1000 x 700 window for a click near its corner', () => {
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(1000);
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(700);
    render(ParticipantVolumeMenu, { user: ANNA, x: 990, y: 690 });
    const menu = screen.getByRole('dialog', { name: 'Громкость в звонке Анна Петрова' });
    expect([menu.style.left, menu.style.top]).toEqual(['740px', '520px']);
  });

  it('mutes by the button and unmutes by raising the volume; zero keeps the mute as it was', async () => {
    render(ParticipantVolumeMenu, { user: ANNA });
    expect(screen.getByText('100%')).toBeTruthy();
    expect(slider().max).toBe('200');
    await fireEvent.click(screen.getByRole('button', { name: 'Заглушить' }));
    expect(isParticipantListenMuted('u-anna')).toBe(true);
    expect(screen.getByRole('button', { name: 'Включить звук' })).toBeTruthy();

    await fireEvent.input(slider(), { target: { value: '0' } });
    expect(isParticipantListenMuted('u-anna')).toBe(true);
    await fireEvent.input(slider(), { target: { value: '150' } });
    expect(screen.getByText('150%')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Заглушить' })).toBeTruthy();
    expect(participantFactor('u-anna')).toBe(1.5);
  });

  it('stops at 150 for a shared screen and speaks of the share', async () => {
    render(ParticipantVolumeMenu, { user: ANNA, mode: 'screen' });
    expect(screen.getByRole('dialog', { name: 'Громкость демонстрации Анна Петрова' })).toBeTruthy();
    expect(slider().max).toBe('150');
    await fireEvent.click(screen.getByRole('button', { name: 'Заглушить демку' }));
    expect(screen.getByRole('button', { name: 'Включить демку' })).toBeTruthy();
  });

  it('closes on Escape and on a press outside, not on a press inside', async () => {
    const onClose = vi.fn();
    render(ParticipantVolumeMenu, { user: ANNA, onClose });
    await fireEvent.pointerDown(slider());
    expect(onClose).not.toHaveBeenCalled();
    await fireEvent.pointerDown(document.body);
    await fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
