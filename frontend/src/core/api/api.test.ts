// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('./invokeCommand', () => ({ invokeCommand: invoke }));

import { api } from './api';
import { COMMAND_NAMES } from './commands';
import { deviceFieldsForAuth, deviceIdentity } from '../platform/platform';

type Row = [method: string, params: unknown[], command: string, args?: Record<string, unknown>];

const DEV = '<device>';
const withDevice = (args: Record<string, unknown>) =>
  JSON.parse(JSON.stringify(args).replaceAll(DEV, deviceIdentity().clientDeviceId)) as Record<string, unknown>;
const none = undefined;

const ROWS: Row[] = [
  ['checkUsername', ['ann'], 'check_username', { username: 'ann' }],
  ['totpStatus', [], 'totp_status', none],
  ['totpSetup', [], 'totp_setup', none],
  ['totpConfirm', ['123456'], 'totp_confirm', { code: '123456' }],
  ['totpDisable', ['123456'], 'totp_disable', { code: '123456' }],
  [
    'registerDevice',
    [{ clientDeviceId: 'd', deviceName: 'n', platform: 'web', deviceType: 't' }],
    'register_device',
    { clientDeviceId: 'd', client_device_id: 'd', deviceName: 'n', device_name: 'n', platform: 'web', deviceType: 't', device_type: 't', hardwareId: '', hardware_id: '' },
  ],
  ['listDevices', ['d1'], 'list_devices', { currentDeviceId: 'd1', current_device_id: 'd1' }],
  [
    'qrLoginCreate',
    [{ clientDeviceId: 'd', deviceName: 'n', platform: 'windows', deviceType: 't', hardwareId: 'h' }],
    'qr_login_create',
    { clientDeviceId: 'd', client_device_id: 'd', deviceName: 'n', device_name: 'n', platform: 'windows', deviceType: 't', device_type: 't' },
  ],
  ['qrLoginPoll', ['tok'], 'qr_login_poll', { token: 'tok' }],
  ['qrLoginApprove', ['tok'], 'qr_login_approve', { token: 'tok' }],
  ['friendInviteStatus', [], 'friend_invite_status', none],
  ['createFriendInvite', [], 'create_friend_invite', none],
  ['confirmGuestAccount', [{ username: 'u', password: 'p' }], 'confirm_guest_account', { username: 'u', password: 'p', firstName: '', first_name: '', lastName: '', last_name: '' }],
  ['terminateDevice', ['d9'], 'terminate_device', { deviceId: 'd9', device_id: 'd9', currentDeviceId: DEV, current_device_id: DEV }],
  ['listDeviceLoginHistory', [], 'list_device_login_history', none],
  ['listDeviceLoginAlerts', [], 'list_device_login_alerts', { currentDeviceId: DEV, current_device_id: DEV }],
  ['confirmDeviceLoginAlert', ['a1'], 'confirm_device_login_alert', { alertId: 'a1', alert_id: 'a1' }],
  ['revokeDeviceLoginAlert', ['a1'], 'revoke_device_login_alert', { alertId: 'a1', alert_id: 'a1' }],
  ['logout', [], 'logout', none],
  ['clearSession', [], 'clear_session', none],
  ['isAuthenticated', [], 'is_authenticated', none],
  ['getMe', [], 'get_me', none],
  [
    'updateProfile',
    [{ username: 'u', firstName: 'F', lastName: 'L', avatarUrl: '/a.png', profileExtra: { x: 1 } }],
    'update_profile',
    { username: 'u', firstName: 'F', first_name: 'F', lastName: 'L', last_name: 'L', avatarUrl: '/a.png', avatar_url: '/a.png', profileExtra: { x: 1 }, profile_extra: { x: 1 } },
  ],
  ['deleteAccount', [], 'delete_account', { confirm: 'DELETE' }],
  ['deleteAccount', [null], 'delete_account', { confirm: null }],
  ['searchUsers', ['bo'], 'search_users', { username: 'bo' }],
  ['uploadFile', [new Uint8Array([1, 255]), 'a.bin'], 'upload_file', { bytes: [1, 255], filename: 'a.bin' }],
  ['listBlocks', [], 'list_blocks', none],
  ['blockUser', ['u1', 'shadow'], 'block_user', { userId: 'u1', blockType: 'shadow' }],
  ['unblockUser', ['u1'], 'unblock_user', { userId: 'u1' }],
  ['getCachedUserAppearance', ['u1'], 'get_cached_user_appearance', { userId: 'u1', user_id: 'u1' }],
  ['submitReport', [{ category: 'spam', description: 'd', deviceId: 'x' }], 'submit_report', { category: 'spam', description: 'd', deviceId: 'x' }],
  ['listContacts', [], 'list_contacts', none],
  ['addContact', ['bo'], 'add_contact', { username: 'bo' }],
  ['deleteContact', ['c1'], 'delete_contact', { id: 'c1' }],
  ['listChats', [], 'list_chats', none],
  ['listChatsCached', [], 'list_chats_cached', none],
  ['createDirect', ['u1'], 'create_direct', { userId: 'u1' }],
  ['createSecretChat', ['u1', 'pk'], 'create_secret_chat', { userId: 'u1', publicKey: 'pk' }],
  ['acceptSecretChat', ['c1', 'pk'], 'accept_secret_chat', { chatId: 'c1', publicKey: 'pk' }],
  ['declineSecretChat', ['c1'], 'decline_secret_chat', { chatId: 'c1' }],
  ['checkChatUsername', ['grp'], 'check_chat_username', { username: 'grp' }],
  ['createGroup', ['T', 'u', 'd', '/a', ['u1']], 'create_group', { title: 'T', username: 'u', description: 'd', avatarUrl: '/a', memberIds: ['u1'] }],
  ['createChannel', ['T', 'u', '/a', 'd'], 'create_channel', { title: 'T', username: 'u', avatarUrl: '/a', description: 'd' }],
  ['listChatRoles', ['c1'], 'list_chat_roles', { chatId: 'c1' }],
  ['createChatRole', ['c1', 'mod', { pin: true }], 'create_chat_role', { chatId: 'c1', name: 'mod', permissions: { pin: true } }],
  ['updateChatRole', ['c1', 'r1', 'mod', {}], 'update_chat_role', { chatId: 'c1', roleId: 'r1', name: 'mod', permissions: {} }],
  ['deleteChatRole', ['c1', 'r1'], 'delete_chat_role', { chatId: 'c1', roleId: 'r1' }],
  ['assignMemberRole', ['c1', 'u1'], 'assign_member_role', { chatId: 'c1', userId: 'u1', roleId: null }],
  ['getChat', ['c1'], 'get_chat', { id: 'c1' }],
  ['getBotKeyboard', ['c1'], 'get_bot_keyboard', { chatId: 'c1' }],
  ['sendBotCallback', ['c1', 'data'], 'send_bot_callback', { chatId: 'c1', callbackData: 'data', messageId: null }],
  ['getPublicChat', ['@news'], 'get_public_chat', { username: '@news' }],
  ['searchPublicChats', ['new s'], 'search_public_chats', { query: 'new s' }],
  ['joinChat', ['c1'], 'join_chat', { id: 'c1' }],
  ['getChatSettings', ['c1'], 'get_chat_settings', { id: 'c1' }],
  ['enableChatDiscussion', ['c1', 'g1'], 'enable_chat_discussion', { id: 'c1', groupId: 'g1', group_id: 'g1' }],
  ['disableChatDiscussion', ['c1'], 'disable_chat_discussion', { id: 'c1' }],
  ['updateChat', ['c1', { title: 'T', isPrivate: true }], 'update_chat', { id: 'c1', title: 'T', isPrivate: true }],
  ['regenerateChatInvite', ['c1', 5, 3600], 'regenerate_chat_invite', { id: 'c1', maxUses: 5, expiresIn: 3600 }],
  ['previewChatInvite', ['tok'], 'preview_chat_invite', { token: 'tok' }],
  ['joinChatByInvite', ['tok'], 'join_chat_by_invite', { token: 'tok' }],
  ['chatMembers', ['c1'], 'chat_members', { id: 'c1' }],
  ['deleteChat', ['c1'], 'delete_chat', { id: 'c1' }],
  ['hideChatForMe', ['c1'], 'hide_chat_for_me', { id: 'c1' }],
  ['leaveChat', ['c1'], 'leave_chat', { id: 'c1' }],
  ['updateChatPreferences', ['c1', { muted: true }], 'update_chat_preferences', { id: 'c1', pinned: null, muted: true, mutedUntil: null, archived: null }],
  ['listMessages', ['c1', undefined, 50], 'list_messages', { chatId: 'c1', limit: 50 }],
  ['sendMessage', ['c1', 'hi'], 'send_message', { chatId: 'c1', text: 'hi' }],
  ['createPoll', ['c1', { question: 'Q', options: ['a'], maxVotesPerUser: 0 }], 'create_poll', { chatId: 'c1', question: 'Q', options: ['a'], maxVotesPerUser: 0, durationSeconds: 0 }],
  ['createPoll', ['c1', { question: 'Q', options: ['a'], maxVotesPerUser: null }], 'create_poll', { chatId: 'c1', question: 'Q', options: ['a'], maxVotesPerUser: 1, durationSeconds: 0 }],
  ['votePoll', ['m1', ['o1']], 'vote_poll', { messageId: 'm1', optionIds: ['o1'] }],
  ['editMessage', ['m1', 't'], 'edit_message', { id: 'm1', text: 't' }],
  ['deleteMessage', ['m1'], 'delete_message', { id: 'm1' }],
  ['markRead', ['c1', 'm1'], 'mark_read', { chatId: 'c1', lastReadMessageId: 'm1' }],
  ['ackDelivered', ['m1'], 'ack_delivered', { messageId: 'm1' }],
  ['setMessageReaction', ['m1', '👍'], 'set_message_reaction', { messageId: 'm1', emoji: '👍' }],
  ['listPinnedMessages', ['c1'], 'list_pinned_messages', { chatId: 'c1' }],
  ['pinMessage', ['c1', 'm1'], 'pin_message', { chatId: 'c1', messageId: 'm1' }],
  ['unpinMessage', ['c1', 'm1'], 'unpin_message', { chatId: 'c1', messageId: 'm1' }],
  ['listMessageComments', ['m1', 'm0', 20], 'list_message_comments', { messageId: 'm1', before: 'm0', limit: 20 }],
  ['sendMessageComment', ['m1', 't'], 'send_message_comment', { messageId: 'm1', text: 't' }],
  ['scheduleMessage', ['c1', 't', '2026-01-01T00:00:00Z', 'm0'], 'schedule_message', { chatId: 'c1', text: 't', sendAt: '2026-01-01T00:00:00Z', replyToId: 'm0' }],
  ['listScheduledMessages', ['c1'], 'list_scheduled_messages', { chatId: 'c1' }],
  ['cancelScheduledMessage', ['c1', 's1'], 'cancel_scheduled_message', { chatId: 'c1', scheduledId: 's1' }],
  ['forwardMessage', ['m1', ['c2']], 'forward_message', { messageId: 'm1', chatIds: ['c2'], text: null, hideSender: false }],
  ['banMember', ['c1', 'u1', 'spam'], 'ban_member', { chatId: 'c1', userId: 'u1', reason: 'spam' }],
  ['saveDraft', ['c1', 'dr'], 'save_draft', { chatId: 'c1', text: 'dr' }],
  ['getSettings', [], 'get_settings', none],
  ['updateSettings', ['dark', '#fff', 'large', { a: 1 }], 'update_settings', { theme: 'dark', messageColor: '#fff', fontSize: 'large', extra: { a: 1 } }],
  ['updateSettings', ['dark', '#fff', 'large'], 'update_settings', { theme: 'dark', messageColor: '#fff', fontSize: 'large' }],
  ['sendCallSignal', ['u2', 'k1', 'end'], 'send_call_signal', { targetUserId: 'u2', callId: 'k1', signalType: 'end', payload: { client_device_id: DEV } }],
  ['sendCallSignal', ['u2', 'k1', 'answer', ['x']], 'send_call_signal', { targetUserId: 'u2', callId: 'k1', signalType: 'answer', payload: { client_device_id: DEV } }],
  ['sendCallSignal', ['u2', 'k1', 'offer', { sdp: 's' }], 'send_call_signal', { targetUserId: 'u2', callId: 'k1', signalType: 'offer', payload: { sdp: 's' } }],
  ['updateCallState', ['k1', { peer_user_id: 'u2', mic_muted: true }], 'update_call_state', { callId: 'k1', peerUserId: 'u2', micMuted: true }],
  ['uploadCallClientLog', [{ callId: 'k1', reason: 'r', clientPlatform: 'web', lines: ['l'] }], 'upload_call_client_log', { callId: 'k1', reason: 'r', clientPlatform: 'web', lines: ['l'] }],
  ['getLiveKitConfig', [], 'get_livekit_config', none],
  ['getJitsiConfig', [], 'get_jitsi_config', none],
  ['fetchLiveKitToken', ['k1', '   '], 'fetch_livekit_token', { callId: 'k1', peerUserId: null }],
  ['fetchJitsiToken', ['k1', { peerUserId: ' u2 ', moderator: 'true' }], 'fetch_jitsi_token', { callId: 'k1', peerUserId: 'u2', groupChatId: null, moderator: false }],
  ['getFcmToken', [], 'get_fcm_token', none],
  ['getPendingCall', [], 'get_pending_call', none],
  ['checkNotificationPermission', [], 'check_notification_permission', none],
  ['requestNotificationPermission', [], 'request_notification_permission', none],
  ['checkContactsPermission', [], 'check_contacts_permission', none],
  ['requestContactsPermission', [], 'request_contacts_permission', none],
  ['getDeviceDiagnostics', [], 'get_device_diagnostics', none],
  ['getWebViewMicDiag', [], 'get_webview_mic_diag', none],
  ['prepareWebrtcAudio', [], 'prepare_webrtc_audio', none],
  ['isScreenCaptureSupported', [], 'is_screen_capture_supported', none],
  ['startScreenCapture', [], 'start_screen_capture', none],
  ['stopScreenCapture', [], 'stop_screen_capture', none],
  ['checkRecordAudioPermission', [], 'check_record_audio_permission', none],
  ['requestRecordAudioPermission', [], 'request_record_audio_permission', none],
  ['checkCameraPermission', [], 'check_camera_permission', none],
  ['requestCameraPermission', [], 'request_camera_permission', none],
  ['checkMediaPermission', [], 'check_media_permission', none],
  ['requestMediaPermission', [], 'request_media_permission', none],
  ['setNotificationContext', [null], 'set_notification_context', { chatId: null }],
  ['pickDeviceContact', [], 'pick_device_contact', none],
  ['listDeviceContacts', [], 'list_device_contacts', none],
  ['listDeviceMedia', [], 'list_device_media', { limit: 80 }],
  ['readDeviceMedia', ['content://1'], 'read_device_media', { uri: 'content://1' }],
  ['openUrl', ['https://x.test'], 'open_url', { url: 'https://x.test' }],
  ['shareText', ['hi'], 'share_text', { text: 'hi', title: 'TARNIVElkos' }],
  ['setupPush', [], 'setup_push', none],
  ['registerPushToken', ['t', 'web'], 'register_push_token', { token: 't', platform: 'web', clientDeviceId: DEV, client_device_id: DEV }],
  ['unregisterPushToken', ['t'], 'unregister_push_token', { token: 't' }],
  ['getWebPushConfig', [], 'get_web_push_config', none],
  ['getLocalSnapshot', [], 'get_local_snapshot', none],
  ['listOutbox', [], 'list_outbox', none],
  ['enqueueOutbox', [{ localId: 'local:1', chatId: 'c1', text: 't', createdAt: 'now' }], 'enqueue_outbox', { localId: 'local:1', chatId: 'c1', text: 't', replyToId: null, createdAt: 'now', senderId: null }],
  ['getLocalMessages', ['c1'], 'get_local_messages', { chatId: 'c1' }],
  ['forgetLocalMessage', ['c1', 'm1'], 'forget_local_message', { chatId: 'c1', id: 'm1' }],
  ['removeOutboxItem', ['local:1'], 'remove_outbox_item', { localId: 'local:1' }],
  ['flushOutbox', [], 'flush_outbox', none],
  ['fullSync', [], 'full_sync', none],
  ['connectRealtime', [], 'connect_realtime', none],
  ['disconnectRealtime', [], 'disconnect_realtime', none],
  ['wsSend', ['presence.active', { reason: 'focus' }], 'ws_send', { eventType: 'presence.active', payload: { reason: 'focus' } }],
  ['appVersion', [], 'app_version', none],
  ['apiBase', [], 'api_base', none],
  ['vpnInfo', [], 'vpn_info', none],
  ['vpnStatus', [], 'vpn_status', none],
  ['vpnConnect', [], 'vpn_connect', none],
  ['vpnDisconnect', [], 'vpn_disconnect', none],
  ['checkUpdate', [], 'check_update', none],
  ['downloadUpdate', ['https://u/x.exe', 0], 'download_update', { url: 'https://u/x.exe', expectedSize: null, packageVersion: null }],
  ['installUpdate', ['/tmp/x', '2.0.1'], 'install_update', { path: '/tmp/x', packageVersion: '2.0.1' }],
  ['getRuntimeStats', [], 'get_runtime_stats', none],
  ['getClientMemory', [], 'get_client_memory', none],
  ['getStorageUsage', [], 'get_storage_usage', none],
  ['clearStorage', [], 'clear_storage', none],
  ['putWalletAvailability', [{ hasWallet: true, tonAddress: 'EQ' }], 'wallet_put_availability', { hasWallet: true, tonAddress: 'EQ', usdtTonAddress: null, usdtTrcAddress: null }],
  ['getUserWalletAvailability', ['u1'], 'wallet_get_peer_availability', { userId: 'u1' }],
];

beforeEach(() => {
  invoke.mockReset();
  invoke.mockResolvedValue(null);
});

describe('api argument objects', () => {
  it.each(ROWS)('%s', async (method, params, command, args) => {
    // Methods that read their answer refuse the empty one; only the arguments matter here.
    await (api as unknown as Record<string, (...p: unknown[]) => Promise<unknown>>)[method](...params).catch(() => undefined);
    expect(invoke).toHaveBeenCalledTimes(1);
    const [sentCommand, sentArgs] = invoke.mock.calls[0] as [string, unknown];
    expect(sentCommand).toBe(command);
    expect(sentArgs === undefined ? undefined : JSON.parse(JSON.stringify(sentArgs))).toEqual(
      args === undefined ? undefined : withDevice(args),
    );
  });

  it('covers every method and every command of the table', async () => {
    const signIn = ['register', 'login', 'redeemFriendInvite', 'getUserProfile', 'getWebrtcConfig'];
    expect(new Set([...ROWS.map((r) => r[0]), ...signIn])).toEqual(new Set(Object.keys(api)));
    expect(Object.keys(api)).toHaveLength(155);
    expect(COMMAND_NAMES).toHaveLength(155);
  });
});

describe('sign-in methods', () => {
  it('sends the device identity over caller keys of the same name', async () => {
    await api.register({ username: 'u', password: 'p', firstName: 'F', lastName: 'L', avatarUrl: '', clientDeviceId: 'mine' });
    expect(invoke).toHaveBeenCalledWith('register', {
      username: 'u', password: 'p', firstName: 'F', lastName: 'L', avatarUrl: '', ...deviceFieldsForAuth(),
    });
    await api.redeemFriendInvite('tok');
    expect(invoke).toHaveBeenLastCalledWith('redeem_friend_invite', { token: 'tok', ...deviceFieldsForAuth() });
  });

  it.each([
    [{ totp_required: true, login_challenge: 'ch' }, { totpRequired: true, loginChallenge: 'ch' }],
    [{ totpRequired: true }, { totpRequired: true, loginChallenge: '' }],
    [{ id: 'u1' }, { id: 'u1' }],
  ])('login answer %j becomes %j', async (answer, expected) => {
    invoke.mockResolvedValue(answer);
    await expect(api.login('u', 'p', { totpCode: '1', loginChallenge: 'ch' })).resolves.toEqual(expected);
    expect(invoke.mock.calls[0][1]).toMatchObject({ totpCode: '1', totp_code: '1', loginChallenge: 'ch', login_challenge: 'ch' });
  });
});

describe('reshaped answers', () => {
  it.each([
    [{ ok: true }, { kind: 'acknowledged' }],
    [{ id: 'm1', chat_id: 'c1' }, { kind: 'message', message: { id: 'm1', chat_id: 'c1', reactions: [] } }],
  ])('sendMessage %j gives %j', async (answer, expected) => {
    invoke.mockResolvedValue(answer);
    await expect(api.sendMessage('c1', 'hi')).resolves.toEqual(expected);
  });

  it.each([[{ ok: false }], [null], ['sent']])('sendMessage refuses the answer %j', async (answer) => {
    invoke.mockResolvedValue(answer);
    await expect(api.sendMessage('c1', 'hi')).rejects.toMatchObject({ kind: 'serialization' });
  });

  it('answers only the ICE server list', async () => {
    invoke.mockResolvedValue({ ice_servers: [{ urls: 'stun:x' }], ttl: 5 });
    await expect(api.getWebrtcConfig()).resolves.toEqual([{ urls: 'stun:x' }]);
    invoke.mockResolvedValue({});
    await expect(api.getWebrtcConfig()).resolves.toBeUndefined();
  });

  it('caches the look of a fetched profile and passes failures through untouched', async () => {
    invoke.mockResolvedValue({ id: 'u7', avatar_url: '/a.png', profile_extra: { avatar_color: '#112233' } });
    await api.getUserProfile('u7');
    const cache = JSON.parse(localStorage.getItem('brenvask.profile.appearance.v2') ?? '{}') as Record<string, unknown>;
    expect(cache.u7).toEqual({ id: 'u7', avatar_url: '/a.png', profile_extra: { avatar_color: '#112233' } });
    const failure = { kind: 'api', status: 500, message: 'x' };
    invoke.mockRejectedValue(failure);
    await expect(api.getUserProfile('u8')).rejects.toBe(failure);
  });
});
