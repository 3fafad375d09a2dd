// Switching two-factor sign-in on and off for the signed-in account.
import { newTotpSecret, otpauthUrl, verifyTotp } from '../auth/otp.js';
import { field } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';

function wrongCode() {
  return fail(400, 'totp_invalid', 'Неверный код 2FA');
}

function status({ account }) {
  return ok({ enabled: account.totp.enabled });
}

// A new secret waits for a confirming code before it protects sign-in.
function setup({ account }) {
  if (account.totp.enabled) return fail(409, 'totp_already_enabled', 'two-factor is already on');
  const secret = newTotpSecret();
  account.totp.pending = secret;
  return ok({ secret, otpauth_url: otpauthUrl(secret, account.user.username), enabled: false });
}

function confirm({ account, body }) {
  const { totp } = account;
  if (totp.enabled) return fail(409, 'totp_already_enabled', 'two-factor is already on');
  if (!totp.pending) return fail(400, 'totp_setup_required', 'start the set-up first');
  if (!verifyTotp(totp.pending, field(body, 'code'))) return wrongCode();
  account.totp = { secret: totp.pending, enabled: true, pending: null };
  return ok({ enabled: true });
}

function disable({ account, body }) {
  if (!account.totp.enabled) return fail(400, 'totp_not_enabled', 'two-factor is off');
  if (!verifyTotp(account.totp.secret, field(body, 'code'))) return wrongCode();
  account.totp = { secret: null, enabled: false, pending: null };
  return ok({ enabled: false });
}

export const twoFactorRoutes = [
  { method: 'GET', path: '/auth/totp/status', auth: true, handle: status },
  { method: 'POST', path: '/auth/totp/setup', auth: true, handle: setup },
  { method: 'POST', path: '/auth/totp/confirm', auth: true, handle: confirm },
  { method: 'POST', path: '/auth/totp/disable', auth: true, handle: disable },
];
