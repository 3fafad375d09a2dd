// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { clampSidebarWidth, createBackPressGate, inviteTokenOf, isSidebarCompact, storedSidebarWidth, takeWebStartTarget } from './layout';
import { commitDuration, commitThreshold, cancelDuration, navLayerOffset } from './swipeBack';
import { foreignAlert } from './loginAlerts';

describe('sidebar width', () => {
  it.each([
    ['1000', 560],
    ['abc', 360],
    ['', 360],
    ['10', 72],
    ['200.4', 200],
  ])('stored %j starts at %d px', (raw, want) => {
    expect(storedSidebarWidth(raw)).toBe(want);
  });

  it('clamps a drag and turns compact at 148 px', () => {
    expect(clampSidebarWidth(30)).toBe(72);
    expect([isSidebarCompact(148), isSidebarCompact(149)]).toEqual([true, false]);
  });
});

describe('back presses', () => {
  it('ignores a press under 180 ms after the last accepted one', () => {
    let now = 10_000;
    const gate = createBackPressGate(() => now);
    const seen = [gate()];
    now += 179;
    seen.push(gate());
    now += 1;
    seen.push(gate());
    expect(seen).toEqual([true, false, true]);
  });
});

describe('invite deep links', () => {
  it.each([
    ['TARNIVELKOS://JOIN/ab%20c?x=1', 'ab c'],
    ['tarnivelkos/join/tok', 'tok'],
    ['https://any.host/invite/tok#frag', 'tok'],
    ['http://h:8080/join/t2', 't2'],
    ['tarnivelkos://join/', null],
  ])('%s gives %j', (link, want) => {
    expect(inviteTokenOf(link)).toBe(want);
  });
});

describe('web start target', () => {
  beforeEach(() => {
    localStorage.clear();
    history.replaceState(null, '', '/app/');
  });

  it('opens chat_id and leaves unrelated parameters in the address', () => {
    history.replaceState(null, '', '/app/?chat_id=42&keep=1#f');
    expect(takeWebStartTarget(location, history)).toEqual({ chatId: '42' });
    expect(`${location.pathname}${location.search}${location.hash}`).toBe('/app/?keep=1#f');
  });

  it('cleans an invite source without opening anything', () => {
    history.replaceState(null, '', '/app/?source=invite');
    expect(takeWebStartTarget(location, history)).toBeNull();
    expect(location.search).toBe('');
  });

  it('joins a message id of the address with the pending chat and removes both pending keys', () => {
    localStorage.setItem('tarnivelkos.web.pendingChatId', ' 42 ');
    localStorage.setItem('tarnivelkos.web.pendingMessageId', '9');
    history.replaceState(null, '', '/app/?message_id=7');
    expect(takeWebStartTarget(location, history)).toEqual({ chatId: '42', messageId: '7' });
    expect([localStorage.getItem('tarnivelkos.web.pendingChatId'), localStorage.getItem('tarnivelkos.web.pendingMessageId')]).toEqual([null, null]);
  });
});

describe('swipe back', () => {
  it('commits at 28 % of the width, at least 72 px', () => {
    expect([commitThreshold(400), commitThreshold(200)]).toEqual([112, 72]);
    expect(112 >= commitThreshold(400) && 111 < commitThreshold(400)).toBe(true);
  });

  it('animates within 160..240 ms to commit and 160..260 ms to spring back', () => {
    expect(commitDuration(400, 300)).toBe(160);
    expect(cancelDuration(600)).toBe(260);
    expect(cancelDuration(100)).toBe(160);
  });

  it('moves the layer under the top one with a parallax', () => {
    expect([navLayerOffset(2, 3, 50, 400), navLayerOffset(1, 3, 50, 400), navLayerOffset(0, 3, 50, 400)]).toEqual([50, -98, -400]);
    expect(navLayerOffset(1, 3, 400, 400)).toBeCloseTo(0);
  });
});

describe('login alerts', () => {
  it('shows the first alert of another device, also one that names no device', () => {
    const alerts = [
      { id: 'a1', client_device_id: 'me', device_name: 'Этот', platform: 'web' },
      { id: '', device_name: 'Без id', platform: 'web' },
      { id: 'a2', device_name: 'Телефон', platform: 'android' },
    ];
    expect(foreignAlert(alerts, 'me')?.id).toBe('a2');
    expect(foreignAlert(alerts.slice(0, 1), 'me')).toBeNull();
    expect(foreignAlert(null, 'me')).toBeNull();
  });
});
