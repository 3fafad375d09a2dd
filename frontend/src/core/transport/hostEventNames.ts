// Names of the events a host sends the page: one table, so a misspelt name fails the type check. The mobile
// plugin's events come only from the Android host.
// The host's test reads the table here from this source (docs/ipc-bridge.md): it stays a plain list of quoted names.

export const HOST_EVENT_NAMES = [
  'deep-link://new-url', 'global-shortcut://event', 'livekit_ws_event', 'screen-video-frame', 'tokens_unsaved',
  'update-download-progress', 'window_activity', 'ws_event', 'ws_status',
  'plugin:korvallin-mobile|app_background', 'plugin:korvallin-mobile|app_foreground',
  'plugin:korvallin-mobile|call_action', 'plugin:korvallin-mobile|fcm_token',
  'plugin:korvallin-mobile|pending_call_unlock', 'plugin:korvallin-mobile|push_opened',
  'plugin:korvallin-mobile|push_received', 'plugin:korvallin-mobile|screen_capture_frame',
  'plugin:korvallin-mobile|telecom_call_event',
] as const;

export type HostEventName = (typeof HOST_EVENT_NAMES)[number];
