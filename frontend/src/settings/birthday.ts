// The birthday form's checks and the rule that a birthday changes at most once in three months.
import type { ProfileBirthday } from '../core/settings';

export interface BirthdayFields {
  readonly day: string;
  readonly month: string;
  readonly year: string;
}

export type BirthdayCheck = { readonly ok: true; readonly birthday: ProfileBirthday | null } | { readonly ok: false; readonly error: string };

const wholeNumber = (text: string) => (/^\d+$/.test(text.trim()) ? Number(text.trim()) : Number.NaN);
/** Days of the month in a leap year, so 29 February is always a date. */
const daysIn = (month: number) => new Date(2000, month, 0).getDate();

export function checkBirthday(fields: BirthdayFields, now: Date = new Date()): BirthdayCheck {
  const day = fields.day.trim();
  const month = fields.month.trim();
  const year = fields.year.trim();
  if (day === '' && month === '' && year === '') return { ok: true, birthday: null };
  const d = wholeNumber(day);
  const m = wholeNumber(month);
  if (!d || !m) return { ok: false, error: 'Укажите день и месяц рождения' };
  if (m < 1 || m > 12 || d < 1 || d > daysIn(m)) return { ok: false, error: 'Проверьте дату рождения' };
  const thisYear = now.getFullYear();
  let y: number | null = null;
  if (year !== '') {
    y = wholeNumber(year);
    if (!Number.isFinite(y) || y < thisYear - 155 || y > thisYear) return { ok: false, error: 'Проверьте год рождения' };
    if (new Date(y, m - 1, d).getTime() > now.getTime()) return { ok: false, error: 'Дата рождения не может быть в будущем' };
  }
  return { ok: true, birthday: { day: d, month: m, year: y } };
}

export function sameBirthday(a: ProfileBirthday | null | undefined, b: ProfileBirthday | null | undefined): boolean {
  if (!a || !b) return !a && !b;
  return a.day === b.day && a.month === b.month && (a.year ?? null) === (b.year ?? null);
}

/** When the birthday may change again, or null when it is not locked. */
export function birthdayUnlockTime(updatedAt: string | undefined, now: Date = new Date()): Date | null {
  const changed = updatedAt ? new Date(updatedAt) : null;
  if (!changed || Number.isNaN(changed.getTime())) return null;
  const unlock = new Date(changed);
  unlock.setMonth(unlock.getMonth() + 3);
  return unlock.getTime() > now.getTime() ? unlock : null;
}

export const birthdayDateText = (date: Date) =>
  date.toLocaleDateString('ru-RU', { day: '2-digit', month: 'long', year: 'numeric' });
