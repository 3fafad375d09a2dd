// Putting a track on the own profile: the profile's extra with the track, sent with the other fields as stored.
import { get } from 'svelte/store';
import { api } from '../core/api';
import { readUser, type User } from '../core/model';
import { currentUser, setCurrentUser } from '../core/session';
import { cacheProfileAppearanceFromUser } from '../core/settings';
import { writeProfileMusic, type ProfileMusic } from './profileMusic';

export async function saveProfileMusic(music: ProfileMusic): Promise<User> {
  const user = get(currentUser);
  if (!user) throw new Error('Не удалось сохранить музыку');
  const answer = await api.updateProfile({
    username: user.username ?? '',
    firstName: user.first_name ?? '',
    lastName: user.last_name ?? '',
    avatarUrl: user.avatar_url ?? '',
    profileExtra: writeProfileMusic(user.profile_extra, music),
  });
  const saved = readUser(answer);
  if (!saved) throw new Error('Не удалось сохранить музыку');
  setCurrentUser(saved);
  cacheProfileAppearanceFromUser(saved);
  return saved;
}
