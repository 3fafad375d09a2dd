// Whether the signed-in account is a guest account (temporary, or made from a friend's invite).
import { isRecord } from '../core/model';

export function isGuestAccount(user: { readonly profile_extra?: unknown } | null | undefined): boolean {
  const extra = user?.profile_extra;
  if (!isRecord(extra)) return false;
  return extra.temporary_account === true || extra.account_origin === 'friend_invite';
}
