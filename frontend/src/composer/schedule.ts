// Scheduled sending: the quick delays of the send button's menu, its hit test, and the day-hour-minute sheet's time.
export const QUICK_DELAYS = [
  { label: '10м', minutes: 10 },
  { label: '30м', minutes: 30 },
  { label: '1ч', minutes: 60 },
  { label: '1д', minutes: 1440 },
] as const;
export const CUSTOM_INDEX = QUICK_DELAYS.length;

export const HOLD_MS = 380;
export const OPEN_SLIDE_PX = 34;
export const ARM_PX = 26;
const GROW_X = 14;
const GROW_Y = 6;
const BUTTON_GAP = 6;

export interface Box {
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
}

/** The item under (x, y); items grow a little so a finger need not be exact; nothing just above the button. */
export function hitItem(x: number, y: number, items: readonly Box[], anchorTop: number): number | null {
  if (anchorTop > 0 && y >= anchorTop - BUTTON_GAP) return null;
  const at = items.findIndex((b) => x >= b.left - GROW_X && x <= b.right + GROW_X && y >= b.top - GROW_Y && y <= b.bottom + GROW_Y);
  return at < 0 ? null : at;
}

export const DAY_MS = 86_400_000;
export const DAY_COUNT = 366;
const EARLIEST_MS = 60_000;

const midnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());

/** The wheels' start: an hour from now, whole minutes. */
export function presetOf(now: Date): { day: number; hour: number; minute: number } {
  const at = new Date(now.getTime() + 3_600_000);
  at.setSeconds(0, 0);
  const day = Math.max(0, Math.round((midnight(at).getTime() - midnight(now).getTime()) / DAY_MS));
  return { day, hour: at.getHours(), minute: at.getMinutes() };
}

/** The local time the wheels show: calendar days, so a clock change does not shift the hour. */
export function chosenTime(now: Date, day: number, hour: number, minute: number): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + day, hour, minute, 0, 0);
}

export const isScheduleValid = (chosen: Date, now: Date) => chosen.getTime() >= now.getTime() + EARLIEST_MS;

export function dayLabels(now: Date): { label: string }[] {
  const fmt = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'short' });
  return Array.from({ length: DAY_COUNT }, (_, i) => ({
    label: i === 0 ? 'Сегодня' : i === 1 ? 'Завтра' : fmt.format(new Date(now.getFullYear(), now.getMonth(), now.getDate() + i)),
  }));
}

export const twoDigits = (count: number) => Array.from({ length: count }, (_, i) => ({ label: String(i).padStart(2, '0') }));

export const previewText = (at: Date) =>
  `Отправка: ${at.toLocaleString('ru-RU', { weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' })}`;

export const scheduledToast = (at: Date) =>
  `Отправка ${at.toLocaleString('ru-RU', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' })}`;
