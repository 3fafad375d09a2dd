// The commands that web mode turns into one REST call each: method, path, body and answer shape.
import type { WrapperCommandName } from '../api/commands';
import { trimmedText } from '../model/guards';
import { formEncode, pathOf, toQueryString, toSnakeCaseKeys } from './encoding';
import type { HttpMethod } from './webClient';

type Args = Readonly<Record<string, unknown>>;

export interface WebRoute {
  readonly method: HttpMethod;
  readonly path: (a: Args) => string;
  /** snake: the whole argument object with snake_case keys; empty: {}; absent: no body. */
  readonly body?: 'snake' | 'empty' | ((a: Args) => unknown);
  readonly noAuth?: true;
  readonly answer?: (json: unknown) => unknown;
}

/** The camelCase member, else the snake_case one; absent gives "undefined" as the path text. */
const pick = (a: Args, camel: string, snake?: string): unknown => (a[camel] !== undefined ? a[camel] : snake ? a[snake] : undefined);
const available = (json: unknown) => (json as { available?: unknown } | null)?.available;

const fixed =
  (method: HttpMethod, path: string, extra: Partial<WebRoute> = {}): WebRoute => ({ method, path: () => path, ...extra });

const under =
  (method: HttpMethod, head: string, key: string, tail = '', extra: Partial<WebRoute> = {}): WebRoute => ({
    method,
    path: (a) => `${pathOf(head, pick(a, key))}${tail}`,
    ...extra,
  });

const pageQuery = (a: Args) => toQueryString({ before: a.before, limit: a.limit });


function tokenRequestBody(a: Args): Record<string, unknown> {
  const callId = a.callId ?? a.call_id;
  const body: Record<string, unknown> = { call_id: callId === undefined || callId === null ? '' : String(callId) };
  const peer = trimmedText(a.peerUserId);
  if (peer) body.peer_user_id = peer;
  return body;
}

export const WEB_ROUTES = {
  check_username: {
    method: 'GET',
    path: (a) => `/auth/username-available${toQueryString({ username: a.username })}`,
    noAuth: true,
    answer: available,
  },
  totp_status: fixed('GET', '/auth/totp/status'),
  totp_setup: fixed('POST', '/auth/totp/setup'),
  totp_confirm: fixed('POST', '/auth/totp/confirm', { body: 'snake' }),
  totp_disable: fixed('POST', '/auth/totp/disable', { body: 'snake' }),
  register_device: fixed('POST', '/devices/register', { body: 'snake' }),
  list_devices: {
    method: 'GET',
    path: (a) => `/devices${toQueryString({ current_device_id: pick(a, 'currentDeviceId', 'current_device_id') })}`,
  },
  qr_login_create: fixed('POST', '/auth/qr/create', { body: 'snake', noAuth: true }),
  qr_login_approve: fixed('POST', '/auth/qr/approve', { body: 'snake' }),
  create_friend_invite: fixed('POST', '/auth/friend-invite', { body: 'empty' }),
  friend_invite_status: fixed('GET', '/auth/friend-invite'),
  terminate_device: { method: 'POST', path: (a) => `${pathOf('devices', pick(a, 'deviceId', 'device_id'))}/terminate` },
  list_device_login_history: fixed('GET', '/devices/login-history'),
  list_device_login_alerts: {
    method: 'GET',
    path: (a) => `/devices/login-alerts${toQueryString({ current_device_id: pick(a, 'currentDeviceId', 'current_device_id') })}`,
  },
  confirm_device_login_alert: {
    method: 'POST',
    path: (a) => `/devices/login-alerts${pathOf(pick(a, 'alertId', 'alert_id'))}/confirm`,
  },
  revoke_device_login_alert: {
    method: 'POST',
    path: (a) => `/devices/login-alerts${pathOf(pick(a, 'alertId', 'alert_id'))}/revoke`,
  },
  delete_account: fixed('DELETE', '/users/me', { body: 'snake' }),

  get_me: fixed('GET', '/users/me'),
  update_profile: fixed('PATCH', '/users/me', { body: 'snake' }),
  search_users: { method: 'GET', path: (a) => `/users/search${toQueryString({ q: a.username })}` },
  get_user_profile: under('GET', 'users', 'userId', '/profile'),
  list_blocks: fixed('GET', '/blocks'),
  block_user: fixed('POST', '/blocks', { body: 'snake' }),
  unblock_user: under('DELETE', 'blocks', 'userId'),
  submit_report: fixed('POST', '/reports', { body: 'snake' }),
  list_contacts: fixed('GET', '/contacts'),
  add_contact: fixed('POST', '/contacts', { body: 'snake' }),
  delete_contact: under('DELETE', 'contacts', 'id'),

  list_chats: fixed('GET', '/chats'),
  create_direct: fixed('POST', '/chats/direct', { body: 'snake' }),
  create_secret_chat: fixed('POST', '/chats/secret', { body: 'snake' }),
  accept_secret_chat: under('POST', 'chats', 'chatId', '/secret/accept', { body: 'snake' }),
  decline_secret_chat: under('POST', 'chats', 'chatId', '/secret/decline', { body: 'empty' }),
  create_group: fixed('POST', '/chats/group', { body: 'snake' }),
  create_channel: fixed('POST', '/chats/channel', { body: 'snake' }),
  check_chat_username: {
    method: 'GET',
    path: (a) => `/chats/username-available${toQueryString({ username: a.username })}`,
    answer: available,
  },
  search_public_chats: { method: 'GET', path: (a) => `/chats/public-search${toQueryString({ q: a.query })}` },
  get_public_chat: { method: 'GET', path: (a) => `/chats/public${pathOf(a.username)}` },
  get_chat: under('GET', 'chats', 'id'),
  get_bot_keyboard: under('GET', 'chats', 'chatId', '/bot-keyboard'),
  send_bot_callback: under('POST', 'chats', 'chatId', '/bot-callback', { body: 'snake' }),
  join_chat: under('POST', 'chats', 'id', '/join', { body: 'empty' }),
  delete_chat: under('DELETE', 'chats', 'id'),
  hide_chat_for_me: under('DELETE', 'chats', 'id', '/me'),
  leave_chat: under('POST', 'chats', 'id', '/leave', { body: 'empty' }),
  update_chat_preferences: under('PATCH', 'chats', 'id', '/preferences', { body: 'snake' }),
  chat_members: under('GET', 'chats', 'id', '/members'),
  get_chat_settings: under('GET', 'chats', 'id', '/settings'),
  enable_chat_discussion: under('POST', 'chats', 'id', '/discussion', { body: 'snake' }),
  disable_chat_discussion: under('DELETE', 'chats', 'id', '/discussion'),
  update_chat: under('PATCH', 'chats', 'id', '', { body: 'snake' }),
  regenerate_chat_invite: under('POST', 'chats', 'id', '/invite', { body: 'snake' }),
  preview_chat_invite: { method: 'GET', path: (a) => `/chats/invites${pathOf(a.token)}` },
  join_chat_by_invite: fixed('POST', '/chats/invites/join', { body: 'snake' }),
  list_chat_roles: under('GET', 'chats', 'chatId', '/roles'),
  create_chat_role: under('POST', 'chats', 'chatId', '/roles', { body: 'snake' }),
  update_chat_role: {
    method: 'PATCH',
    path: (a) => `${pathOf('chats', a.chatId, 'roles', a.roleId)}`,
    body: 'snake',
  },
  delete_chat_role: { method: 'DELETE', path: (a) => pathOf('chats', a.chatId, 'roles', a.roleId) },
  assign_member_role: {
    method: 'PATCH',
    path: (a) => `${pathOf('chats', a.chatId, 'members', a.userId)}/role`,
    body: 'snake',
  },
  ban_member: {
    method: 'POST',
    path: (a) => `${pathOf('chats', a.chatId, 'members', a.userId)}/ban`,
    body: (a) => ({ reason: a.reason }),
  },

  list_messages: { method: 'GET', path: (a) => `${pathOf('chats', a.chatId)}/messages${pageQuery(a)}` },
  send_message: under('POST', 'chats', 'chatId', '/messages', { body: 'snake' }),
  schedule_message: under('POST', 'chats', 'chatId', '/messages/scheduled', { body: 'snake' }),
  list_scheduled_messages: under('GET', 'chats', 'chatId', '/messages/scheduled'),
  cancel_scheduled_message: {
    method: 'DELETE',
    path: (a) => `${pathOf('chats', a.chatId)}/messages/scheduled${pathOf(a.scheduledId)}`,
  },
  create_poll: under('POST', 'chats', 'chatId', '/polls', { body: 'snake' }),
  vote_poll: under('POST', 'messages', 'messageId', '/poll/vote', { body: 'snake' }),
  edit_message: under('PATCH', 'messages', 'id', '', { body: 'snake' }),
  delete_message: under('DELETE', 'messages', 'id'),
  mark_read: under('POST', 'chats', 'chatId', '/read', { body: 'snake' }),
  ack_delivered: under('POST', 'messages', 'messageId', '/delivered'),
  set_message_reaction: under('PUT', 'messages', 'messageId', '/reaction', { body: 'snake' }),
  forward_message: under('POST', 'messages', 'messageId', '/forward', { body: 'snake' }),
  list_pinned_messages: under('GET', 'chats', 'chatId', '/pinned-messages'),
  pin_message: under('POST', 'chats', 'chatId', '/pinned-messages', { body: 'snake' }),
  unpin_message: {
    method: 'DELETE',
    path: (a) => `${pathOf('chats', a.chatId)}/pinned-messages${pathOf(a.messageId)}`,
  },
  list_message_comments: {
    method: 'GET',
    path: (a) => `${pathOf('messages', a.messageId)}/comments${pageQuery(a)}`,
  },
  send_message_comment: under('POST', 'messages', 'messageId', '/comments', { body: 'snake' }),
  save_draft: under('PUT', 'chats', 'chatId', '/draft', { body: 'snake' }),
  get_settings: fixed('GET', '/settings'),
  update_settings: fixed('PUT', '/settings', { body: 'snake' }),

  send_call_signal: fixed('POST', '/calls/signal', {
    body: (a) => ({
      target_user_id: a.targetUserId,
      call_id: a.callId,
      type: a.signalType,
      payload: a.payload === undefined ? {} : a.payload,
    }),
  }),
  update_call_state: fixed('POST', '/calls/state', {
    body: (a) => {
      const body: Record<string, unknown> = { call_id: a.callId };
      const peer = trimmedText(a.peerUserId);
      if (peer) body.peer_user_id = peer;
      if (typeof a.micMuted === 'boolean') body.mic_muted = a.micMuted;
      if (typeof a.screenSharing === 'boolean') body.screen_sharing = a.screenSharing;
      if (typeof a.screenShareAudio === 'boolean') body.screen_share_audio = a.screenShareAudio;
      return body;
    },
  }),
  upload_call_client_log: fixed('POST', '/calls/client-log', {
    body: (a) => ({
      call_id: a.callId,
      reason: a.reason ?? 'client_upload',
      client_platform: a.clientPlatform ?? 'unknown',
      lines: a.lines ?? [],
    }),
  }),
  fetch_livekit_token: fixed('POST', '/calls/livekit/token', { body: tokenRequestBody }),
  fetch_jitsi_token: fixed('POST', '/calls/jitsi/token', {
    body: (a) => {
      const body = tokenRequestBody(a);
      const group = trimmedText(a.groupChatId);
      if (group) body.group_chat_id = group;
      if (a.moderator === true) body.moderator = true;
      return body;
    },
  }),
  get_webrtc_config: fixed('GET', '/app/webrtc'),
  get_web_push_config: fixed('GET', '/app/web-push', { noAuth: true }),
  get_livekit_config: fixed('GET', '/app/livekit', { noAuth: true }),
  get_jitsi_config: fixed('GET', '/app/jitsi', { noAuth: true }),
  get_runtime_stats: fixed('GET', '/stats/runtime'),
  wallet_put_availability: fixed('PUT', '/wallet/availability', { body: 'snake' }),
  wallet_get_peer_availability: under('GET', 'users', 'userId', '/wallet-availability'),
  register_push_token: fixed('POST', '/devices/push', { body: 'snake' }),
  unregister_push_token: fixed('DELETE', '/devices/push', { body: 'snake' }),
  vpn_info: fixed('GET', '/vpn'),
} satisfies Partial<Record<WrapperCommandName, WebRoute>>;

export type WebRoutedCommand = keyof typeof WEB_ROUTES;

export function routeBody(route: WebRoute, args: Args): unknown {
  if (route.body === 'snake') return toSnakeCaseKeys(args);
  if (route.body === 'empty') return {};
  return route.body ? route.body(args) : undefined;
}

/** The update check keeps both keys even when the version is empty. */
export function updateCheckPath(version: string, platform: string): string {
  return `/app/update?version=${formEncode(version)}&platform=${formEncode(platform)}`;
}
