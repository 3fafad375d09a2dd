// Storing the own profile: the fields with a look written into its extra record, and the look mirrored into the settings.
import { get } from 'svelte/store';
import { api } from '../core/api';
import { readUser, type User } from '../core/model';
import { setCurrentUser } from '../core/session';
import { appSettings, saveSettings, writeProfileTheme, type ProfileTheme } from '../core/settings';

export interface ProfileFields {
  readonly username: string;
  readonly firstName: string;
  readonly lastName: string;
  readonly avatarUrl: string;
}

/** The fields as stored now: a look saved on its own never commits what is still being typed. */
export const storedFields = (user: User): ProfileFields => ({
  username: user.username ?? '',
  firstName: user.first_name ?? '',
  lastName: user.last_name ?? '',
  avatarUrl: user.avatar_url ?? '',
});

export async function sendProfile(user: User, fields: ProfileFields, theme: ProfileTheme): Promise<User> {
  const reply = readUser(await api.updateProfile({ ...fields, profileExtra: writeProfileTheme(user.profile_extra ?? {}, theme) }));
  if (!reply) throw new Error('Не удалось сохранить профиль');
  setCurrentUser(reply);
  return reply;
}

export const mirrorTheme = (theme: ProfileTheme) => saveSettings({ extra: writeProfileTheme(get(appSettings).extra, theme) });
