// Names of the commands only the host has, called without the command wrapper: a misspelt name fails the type check.
// The host's test reads the table here from this source (docs/ipc-bridge.md): it stays a plain list of quoted names.

export const HOST_COMMAND_NAMES = [
  'account_machine_id', 'append_diagnostic_log', 'archive_biometric_authenticate', 'download_media',
  'end_telecom_call', 'get_cached_user_appearance', 'get_webview_mic_diag', 'list_capture_sources',
  'livekit_ws_close', 'livekit_ws_connect', 'livekit_ws_send', 'media_local_path',
  'plugin:deep-link|get_current', 'plugin:global-shortcut|register', 'plugin:global-shortcut|unregister',
  'read_diagnostic_logs', 'report_incoming_call', 'save_diagnostic_report', 'save_image_to_gallery',
  'set_secure_screen', 'set_telecom_call_active', 'set_telecom_muted', 'set_telecom_speaker', 'setup_telecom',
  'start_screen_video_capture', 'start_telecom_outgoing_call', 'stop_incoming_call_alert',
  'stop_screen_video_capture',
] as const;

export type HostCommandName = (typeof HOST_COMMAND_NAMES)[number];
