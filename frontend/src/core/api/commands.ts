// Names of the commands the api table invokes: one literal union, so a misspelt name fails the type check.
// The host's test reads the tables here from this source (docs/ipc-bridge.md): each stays a plain list of quoted names.

export const COMMAND_NAMES = [
  'check_username', 'register', 'login', 'totp_status', 'totp_setup', 'totp_confirm', 'totp_disable',
  'register_device', 'list_devices', 'qr_login_create', 'qr_login_poll', 'qr_login_approve',
  'friend_invite_status', 'create_friend_invite', 'redeem_friend_invite', 'confirm_guest_account',
  'terminate_device', 'list_device_login_history', 'list_device_login_alerts', 'confirm_device_login_alert',
  'revoke_device_login_alert', 'logout', 'clear_session', 'is_authenticated',
  'get_me', 'update_profile', 'delete_account', 'search_users', 'upload_file', 'list_blocks', 'block_user',
  'unblock_user', 'get_user_profile', 'get_cached_user_appearance', 'submit_report', 'list_contacts',
  'add_contact', 'delete_contact',
  'list_chats', 'list_chats_cached', 'create_direct', 'create_secret_chat', 'accept_secret_chat',
  'decline_secret_chat', 'check_chat_username', 'create_group', 'create_channel', 'list_chat_roles',
  'create_chat_role', 'update_chat_role', 'delete_chat_role', 'assign_member_role', 'get_chat',
  'get_bot_keyboard', 'send_bot_callback', 'get_public_chat', 'search_public_chats', 'join_chat',
  'get_chat_settings', 'enable_chat_discussion', 'disable_chat_discussion', 'update_chat',
  'regenerate_chat_invite', 'preview_chat_invite', 'join_chat_by_invite', 'chat_members', 'delete_chat',
  'hide_chat_for_me', 'leave_chat', 'update_chat_preferences',
  'list_messages', 'send_message', 'create_poll', 'vote_poll', 'edit_message', 'delete_message', 'mark_read',
  'ack_delivered', 'set_message_reaction', 'list_pinned_messages', 'pin_message', 'unpin_message',
  'list_message_comments', 'send_message_comment', 'schedule_message', 'list_scheduled_messages',
  'cancel_scheduled_message', 'forward_message', 'ban_member', 'save_draft',
  'get_settings', 'update_settings', 'send_call_signal', 'update_call_state', 'upload_call_client_log',
  'get_webrtc_config', 'get_livekit_config', 'get_jitsi_config', 'fetch_livekit_token', 'fetch_jitsi_token',
  'get_fcm_token', 'get_pending_call', 'check_notification_permission', 'request_notification_permission',
  'check_contacts_permission', 'request_contacts_permission', 'get_device_diagnostics', 'get_webview_mic_diag',
  'prepare_webrtc_audio', 'is_screen_capture_supported', 'start_screen_capture', 'stop_screen_capture',
  'check_record_audio_permission', 'request_record_audio_permission', 'check_camera_permission',
  'request_camera_permission', 'check_media_permission', 'request_media_permission', 'set_notification_context',
  'pick_device_contact', 'list_device_contacts', 'list_device_media', 'read_device_media', 'open_url',
  'share_text', 'setup_push',
  'register_push_token', 'unregister_push_token', 'get_web_push_config', 'get_local_snapshot', 'list_outbox',
  'enqueue_outbox', 'get_local_messages', 'forget_local_message', 'remove_outbox_item', 'flush_outbox', 'full_sync',
  'connect_realtime', 'disconnect_realtime', 'ws_send',
  'app_version', 'api_base', 'vpn_info', 'vpn_status', 'vpn_connect', 'vpn_disconnect', 'check_update',
  'download_update', 'install_update', 'get_runtime_stats', 'get_client_memory', 'get_storage_usage',
  'clear_storage', 'wallet_put_availability', 'wallet_get_peer_availability',
] as const;

export type CommandName = (typeof COMMAND_NAMES)[number];

/** Commands called through the wrapper outside the api table: upload pieces and a few settings screens. */
export const WRAPPER_ONLY_COMMAND_NAMES = [
  'archive_biometric_available', 'export_dev_log', 'upload_file_piece', 'upload_file_staged',
  'wallet_backup_code_status', 'wallet_backup_disable_code', 'wallet_backup_enable_code',
  'wallet_backup_open_challenge',
] as const;

export type WrapperCommandName = CommandName | (typeof WRAPPER_ONLY_COMMAND_NAMES)[number];
