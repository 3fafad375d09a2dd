// The front end's table of named server and host operations; the only caller of invokeCommand.
import { isRecord, trimmedText } from '../model/guards';
import { readChatMessage, recordOrEmpty } from '../model/readers';
import type { ChatMessage } from '../model/types';
import { makeApiError } from '../platform/errors';
import type { CommandName } from './commands';
import { invokeCommand } from './invokeCommand';
import { uploadFile } from './uploadFile';
import { deviceFieldsForAuth, deviceIdentity, ensureMachineBoundDeviceId } from '../platform/platform';

type Rec = Readonly<Record<string, unknown>>;

const call = <T = unknown>(command: CommandName, args?: object): Promise<T> => invokeCommand<T>(command, args);
const bare =
  (command: CommandName) =>
  <T = unknown>(): Promise<T> =>
    call<T>(command);
const deviceId = () => deviceIdentity().clientDeviceId;
/** Trimmed text, or null when absent or blank. */
/** The value, or null when absent or null. */
const orNull = <T>(v: T | undefined | null): T | null => (v === undefined || v === null ? null : v);
/** Copies only the members that are present, so absent parameters stay out of the JSON. */
const present = (entries: Rec): Record<string, unknown> =>
  Object.fromEntries(Object.entries(entries).filter(([, v]) => v !== undefined));

async function signIn<T>(command: CommandName, own: Rec): Promise<T> {
  await ensureMachineBoundDeviceId();
  return call<T>(command, { ...present(own), ...deviceFieldsForAuth() });
}

/** The caller's device fields under both key spellings, as the host and the web path read them. */
const deviceArgs = (f: Rec) => ({
  clientDeviceId: f.clientDeviceId,
  client_device_id: f.clientDeviceId,
  deviceName: f.deviceName,
  device_name: f.deviceName,
  platform: f.platform,
  deviceType: f.deviceType,
  device_type: f.deviceType,
});

const SIGNAL_TYPES_WITH_DEVICE: ReadonlySet<string> = new Set(['answer', 'group_join', 'reject', 'end', 'group_leave']);

/** Tags the signals that other devices of the same account must tell apart. */
export function addSignalDeviceId(signalType: string, payload: unknown): unknown {
  if (!SIGNAL_TYPES_WITH_DEVICE.has(signalType)) return payload;
  const own = isRecord(payload) ? payload : {};
  return { ...own, client_device_id: deviceId() };
}

/** A send's answer: the server's message, or its bare acknowledgement that it has the message. */
export type SendAnswer = { readonly kind: 'message'; readonly message: ChatMessage } | { readonly kind: 'acknowledged' };

function readSendAnswer(answer: unknown): SendAnswer {
  const message = readChatMessage(answer);
  if (message) return { kind: 'message', message };
  if (isRecord(answer) && answer.ok === true) return { kind: 'acknowledged' };
  throw makeApiError('serialization', 0, 'Сервер ответил на отправку без сообщения');
}

/** The server's message of a send, or nothing for a bare acknowledgement. */
export const sentMessageOf = (answer: SendAnswer): ChatMessage | null => (answer.kind === 'message' ? answer.message : null);

export interface LoginOptions {
  readonly totpCode?: string;
  readonly loginChallenge?: string;
}

export interface TotpRequired {
  readonly totpRequired: true;
  readonly loginChallenge: string;
}

function readLoginAnswer(answer: unknown): unknown {
  if (!isRecord(answer)) return answer;
  const a = answer;
  if (!a.totpRequired && !a.totp_required) return answer;
  const challenge = String(a.loginChallenge ?? a.login_challenge ?? '');
  return { totpRequired: true, loginChallenge: challenge } satisfies TotpRequired;
}

export const api = Object.freeze({
  // Account, sign-in and devices
  checkUsername: (username: string) => call('check_username', { username }),
  register: (fields: Rec) =>
    signIn('register', {
      username: fields.username,
      password: fields.password,
      firstName: fields.firstName,
      lastName: fields.lastName,
      avatarUrl: fields.avatarUrl,
    }),
  login: async (username: string, password: string, options?: LoginOptions) =>
    readLoginAnswer(
      await signIn('login', {
        username,
        password,
        totpCode: options?.totpCode,
        totp_code: options?.totpCode,
        loginChallenge: options?.loginChallenge,
        login_challenge: options?.loginChallenge,
      }),
    ),
  totpStatus: bare('totp_status'),
  totpSetup: bare('totp_setup'),
  totpConfirm: (code: string) => call('totp_confirm', { code }),
  totpDisable: (code: string) => call('totp_disable', { code }),
  registerDevice: (f: Rec) =>
    call('register_device', { ...deviceArgs(f), hardwareId: f.hardwareId ?? '', hardware_id: f.hardwareId ?? '' }),
  listDevices: (currentDeviceId: string) =>
    call('list_devices', { currentDeviceId, current_device_id: currentDeviceId }),
  qrLoginCreate: (f: Rec) => call('qr_login_create', deviceArgs(f)),
  qrLoginPoll: (token: string) => call('qr_login_poll', { token }),
  qrLoginApprove: (token: string) => call('qr_login_approve', { token }),
  friendInviteStatus: bare('friend_invite_status'),
  createFriendInvite: bare('create_friend_invite'),
  redeemFriendInvite: (token: string) => signIn('redeem_friend_invite', { token }),
  confirmGuestAccount: (f: Rec) =>
    call('confirm_guest_account', {
      username: f.username,
      password: f.password,
      firstName: f.firstName ?? '',
      first_name: f.firstName ?? '',
      lastName: f.lastName ?? '',
      last_name: f.lastName ?? '',
    }),
  terminateDevice: (deviceIdToEnd: string) =>
    call('terminate_device', {
      deviceId: deviceIdToEnd,
      device_id: deviceIdToEnd,
      currentDeviceId: deviceId(),
      current_device_id: deviceId(),
    }),
  listDeviceLoginHistory: bare('list_device_login_history'),
  listDeviceLoginAlerts: () =>
    call('list_device_login_alerts', { currentDeviceId: deviceId(), current_device_id: deviceId() }),
  confirmDeviceLoginAlert: (alertId: string) => call('confirm_device_login_alert', { alertId, alert_id: alertId }),
  revokeDeviceLoginAlert: (alertId: string) => call('revoke_device_login_alert', { alertId, alert_id: alertId }),
  logout: bare('logout'),
  clearSession: bare('clear_session'),
  isAuthenticated: bare('is_authenticated'),

  // Profile, users, contacts, blocks, reports and files
  getMe: bare('get_me'),
  updateProfile: (p: Rec) =>
    call('update_profile', {
      ...present({ username: p.username }),
      ...present({ firstName: p.firstName, first_name: p.firstName }),
      ...present({ lastName: p.lastName, last_name: p.lastName }),
      ...present({ avatarUrl: p.avatarUrl, avatar_url: p.avatarUrl }),
      ...present({ profileExtra: p.profileExtra, profile_extra: p.profileExtra }),
    }),
  deleteAccount: (...rest: [confirm?: string | null]) =>
    call('delete_account', { confirm: rest.length === 0 ? 'DELETE' : rest[0] }),
  searchUsers: (username: string) => call('search_users', { username }),
  uploadFile: (bytes: Uint8Array | readonly number[], filename: string) => uploadFile(bytes, filename),
  listBlocks: bare('list_blocks'),
  blockUser: (userId: string, blockType: string) => call('block_user', { userId, blockType }),
  unblockUser: (userId: string) => call('unblock_user', { userId }),
  getUserProfile: async (userId: string) => {
    const profile = await call('get_user_profile', { userId });
    const { cacheProfileAppearanceFromUser } = await import('../settings/profileAppearance');
    cacheProfileAppearanceFromUser(profile);
    return profile;
  },
  getCachedUserAppearance: (userId: string) => call('get_cached_user_appearance', { userId, user_id: userId }),
  submitReport: (report: Rec) => call('submit_report', report),
  listContacts: bare('list_contacts'),
  addContact: (username: string) => call('add_contact', { username }),
  deleteContact: (id: string) => call('delete_contact', { id }),

  // Chats, roles and members
  listChats: bare('list_chats'),
  listChatsCached: bare('list_chats_cached'),
  createDirect: (userId: string) => call('create_direct', { userId }),
  createSecretChat: (userId: string, publicKey: string) => call('create_secret_chat', { userId, publicKey }),
  acceptSecretChat: (chatId: string, publicKey: string) => call('accept_secret_chat', { chatId, publicKey }),
  declineSecretChat: (chatId: string) => call('decline_secret_chat', { chatId }),
  checkChatUsername: (username: string) => call('check_chat_username', { username }),
  createGroup: (title: string, username: string, description: string, avatarUrl: string, memberIds: readonly string[]) =>
    call('create_group', { title, username, description, avatarUrl, memberIds }),
  createChannel: (title: string, username: string, avatarUrl: string, description: string) =>
    call('create_channel', { title, username, avatarUrl, description }),
  listChatRoles: (chatId: string) => call('list_chat_roles', { chatId }),
  createChatRole: (chatId: string, name: string, permissions: unknown) =>
    call('create_chat_role', { chatId, name, permissions }),
  updateChatRole: (chatId: string, roleId: string, name: string, permissions: unknown) =>
    call('update_chat_role', { chatId, roleId, name, permissions }),
  deleteChatRole: (chatId: string, roleId: string) => call('delete_chat_role', { chatId, roleId }),
  assignMemberRole: (chatId: string, userId: string, roleId?: string | null) =>
    call('assign_member_role', { chatId, userId, roleId: orNull(roleId) }),
  getChat: (id: string) => call('get_chat', { id }),
  getBotKeyboard: (chatId: string) => call('get_bot_keyboard', { chatId }),
  sendBotCallback: (chatId: string, callbackData: string, messageId?: string | null) =>
    call('send_bot_callback', { chatId, callbackData, messageId: orNull(messageId) }),
  getPublicChat: (username: string) => call('get_public_chat', { username }),
  searchPublicChats: (query: string) => call('search_public_chats', { query }),
  joinChat: (id: string) => call('join_chat', { id }),
  getChatSettings: (id: string) => call('get_chat_settings', { id }),
  enableChatDiscussion: (id: string, groupId: string) =>
    call('enable_chat_discussion', { id, groupId, group_id: groupId }),
  disableChatDiscussion: (id: string) => call('disable_chat_discussion', { id }),
  updateChat: (id: string, patch: Rec) => call('update_chat', { id, ...patch }),
  regenerateChatInvite: (id: string, maxUses: number, expiresIn: number) =>
    call('regenerate_chat_invite', { id, maxUses, expiresIn }),
  previewChatInvite: (token: string) => call('preview_chat_invite', { token }),
  joinChatByInvite: (token: string) => call('join_chat_by_invite', { token }),
  chatMembers: (id: string) => call('chat_members', { id }),
  deleteChat: (id: string) => call('delete_chat', { id }),
  hideChatForMe: (id: string) => call('hide_chat_for_me', { id }),
  leaveChat: (id: string) => call('leave_chat', { id }),
  updateChatPreferences: (id: string, prefs: Rec) =>
    call('update_chat_preferences', {
      id,
      pinned: orNull(prefs.pinned),
      muted: orNull(prefs.muted),
      mutedUntil: orNull(prefs.muted_until),
      archived: orNull(prefs.archived),
    }),

  // Messages
  listMessages: (chatId: string, before?: string, limit?: number) =>
    call('list_messages', present({ chatId, before, limit })),
  sendMessage: async (chatId: string, text: string, replyToId?: string | null, clientLocalId?: string): Promise<SendAnswer> =>
    readSendAnswer(await call('send_message', present({ chatId, text, replyToId, clientLocalId }))),
  createPoll: (chatId: string, poll: Rec) =>
    call('create_poll', {
      chatId,
      question: poll.question,
      options: poll.options,
      maxVotesPerUser: poll.maxVotesPerUser ?? 1,
      durationSeconds: poll.durationSeconds ?? 0,
    }),
  votePoll: (messageId: string, optionIds: readonly string[]) => call('vote_poll', { messageId, optionIds }),
  editMessage: (id: string, text: string) => call('edit_message', { id, text }),
  deleteMessage: (id: string) => call('delete_message', { id }),
  markRead: (chatId: string, lastReadMessageId: string) => call('mark_read', { chatId, lastReadMessageId }),
  ackDelivered: (messageId: string) => call('ack_delivered', { messageId }),
  setMessageReaction: (messageId: string, emoji: string) => call('set_message_reaction', { messageId, emoji }),
  listPinnedMessages: (chatId: string) => call('list_pinned_messages', { chatId }),
  pinMessage: (chatId: string, messageId: string) => call('pin_message', { chatId, messageId }),
  unpinMessage: (chatId: string, messageId: string) => call('unpin_message', { chatId, messageId }),
  listMessageComments: (messageId: string, before?: string, limit?: number) =>
    call('list_message_comments', present({ messageId, before, limit })),
  sendMessageComment: (messageId: string, text: string) => call('send_message_comment', { messageId, text }),
  scheduleMessage: (chatId: string, text: string, sendAt: string, replyToId?: string) =>
    call('schedule_message', present({ chatId, text, sendAt, replyToId })),
  listScheduledMessages: (chatId: string) => call('list_scheduled_messages', { chatId }),
  cancelScheduledMessage: (chatId: string, scheduledId: string) =>
    call('cancel_scheduled_message', { chatId, scheduledId }),
  forwardMessage: (messageId: string, chatIds: readonly string[], text?: string | null, hideSender?: boolean | null) =>
    call('forward_message', { messageId, chatIds, text: orNull(text), hideSender: hideSender ?? false }),
  banMember: (chatId: string, userId: string, reason: string) => call('ban_member', { chatId, userId, reason }),
  saveDraft: (chatId: string, text: string) => call('save_draft', { chatId, text }),

  // Settings and calls
  getSettings: bare('get_settings'),
  /** Without `extra` the key stays out, so the server keeps its synced extra. */
  updateSettings: (theme: string, messageColor: string, fontSize: string, extra?: Rec) =>
    call('update_settings', present({ theme, messageColor, fontSize, extra })),
  sendCallSignal: (targetUserId: string, callId: string, signalType: string, payload?: unknown) =>
    call('send_call_signal', present({ targetUserId, callId, signalType, payload: addSignalDeviceId(signalType, payload) })),
  updateCallState: (callId: string, state: Rec) =>
    call('update_call_state', {
      callId,
      ...present({
        peerUserId: state.peer_user_id,
        micMuted: state.mic_muted,
        screenSharing: state.screen_sharing,
        screenShareAudio: state.screen_share_audio,
      }),
    }),
  uploadCallClientLog: (log: Rec) =>
    call('upload_call_client_log', present({ callId: log.callId, reason: log.reason, clientPlatform: log.clientPlatform, lines: log.lines })),
  getWebrtcConfig: async () => recordOrEmpty(await call('get_webrtc_config')).ice_servers,
  getLiveKitConfig: bare('get_livekit_config'),
  getJitsiConfig: bare('get_jitsi_config'),
  fetchLiveKitToken: (callId: string, peerUserId?: string | null) =>
    call('fetch_livekit_token', { callId, peerUserId: trimmedText(peerUserId) ?? null }),
  fetchJitsiToken: (callId: string, options?: Rec) =>
    call('fetch_jitsi_token', {
      callId,
      peerUserId: trimmedText(options?.peerUserId) ?? null,
      groupChatId: trimmedText(options?.groupChatId) ?? null,
      moderator: options?.moderator === true,
    }),

  // Device features of the mobile host
  getFcmToken: bare('get_fcm_token'),
  getPendingCall: bare('get_pending_call'),
  checkNotificationPermission: bare('check_notification_permission'),
  requestNotificationPermission: bare('request_notification_permission'),
  checkContactsPermission: bare('check_contacts_permission'),
  requestContactsPermission: bare('request_contacts_permission'),
  getDeviceDiagnostics: bare('get_device_diagnostics'),
  getWebViewMicDiag: bare('get_webview_mic_diag'),
  prepareWebrtcAudio: bare('prepare_webrtc_audio'),
  isScreenCaptureSupported: bare('is_screen_capture_supported'),
  startScreenCapture: bare('start_screen_capture'),
  stopScreenCapture: bare('stop_screen_capture'),
  checkRecordAudioPermission: bare('check_record_audio_permission'),
  requestRecordAudioPermission: bare('request_record_audio_permission'),
  checkCameraPermission: bare('check_camera_permission'),
  requestCameraPermission: bare('request_camera_permission'),
  checkMediaPermission: bare('check_media_permission'),
  requestMediaPermission: bare('request_media_permission'),
  setNotificationContext: (chatId: string | null) => call('set_notification_context', { chatId }),
  pickDeviceContact: bare('pick_device_contact'),
  listDeviceContacts: bare('list_device_contacts'),
  listDeviceMedia: (limit = 80) => call('list_device_media', { limit }),
  readDeviceMedia: (uri: string) => call('read_device_media', { uri }),
  openUrl: (url: string) => call('open_url', { url }),
  shareText: (text: string, title = 'TARNIVElkos') => call('share_text', { text, title }),
  setupPush: bare('setup_push'),

  // Push, local store, sync, outbox and realtime
  registerPushToken: (token: string, platform: string) =>
    call('register_push_token', { token, platform, clientDeviceId: deviceId(), client_device_id: deviceId() }),
  unregisterPushToken: (token: string) => call('unregister_push_token', { token }),
  getWebPushConfig: bare('get_web_push_config'),
  getLocalSnapshot: bare('get_local_snapshot'),
  listOutbox: bare('list_outbox'),
  enqueueOutbox: (item: Rec) =>
    call('enqueue_outbox', {
      localId: item.localId,
      chatId: item.chatId,
      text: item.text,
      replyToId: orNull(item.replyToId),
      createdAt: item.createdAt,
      senderId: orNull(item.senderId),
    }),
  getLocalMessages: (chatId: string, before?: string, limit?: number) =>
    call('get_local_messages', present({ chatId, before, limit })),
  /** Deleted for me: the host's cache drops the message and never stores it again. */
  forgetLocalMessage: (chatId: string, id: string) => call('forget_local_message', { chatId, id }),
  removeOutboxItem: (localId: string) => call('remove_outbox_item', { localId }),
  flushOutbox: bare('flush_outbox'),
  fullSync: bare('full_sync'),
  connectRealtime: bare('connect_realtime'),
  disconnectRealtime: bare('disconnect_realtime'),
  wsSend: (eventType: string, payload: unknown) => call('ws_send', { eventType, payload }),

  // Application, VPN, updates, storage and wallet availability
  appVersion: bare('app_version'),
  apiBase: bare('api_base'),
  vpnInfo: bare('vpn_info'),
  vpnStatus: bare('vpn_status'),
  vpnConnect: bare('vpn_connect'),
  vpnDisconnect: bare('vpn_disconnect'),
  checkUpdate: bare('check_update'),
  downloadUpdate: (url: string, expectedSize?: number | null, packageVersion?: string | null) =>
    call('download_update', {
      url,
      expectedSize: typeof expectedSize === 'number' && expectedSize > 0 ? expectedSize : null,
      packageVersion: orNull(packageVersion),
    }),
  installUpdate: (path: string, packageVersion?: string | null) =>
    call('install_update', { path, packageVersion: orNull(packageVersion) }),
  getRuntimeStats: bare('get_runtime_stats'),
  getClientMemory: bare('get_client_memory'),
  getStorageUsage: bare('get_storage_usage'),
  clearStorage: bare('clear_storage'),
  putWalletAvailability: (a: Rec) =>
    call('wallet_put_availability', {
      hasWallet: a.hasWallet,
      tonAddress: orNull(a.tonAddress),
      usdtTonAddress: orNull(a.usdtTonAddress),
      usdtTrcAddress: orNull(a.usdtTrcAddress),
    }),
  getUserWalletAvailability: (userId: string) => call('wallet_get_peer_availability', { userId }),
});

export type Api = typeof api;
