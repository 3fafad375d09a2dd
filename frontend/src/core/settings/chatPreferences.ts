// The chat-row swipe and video-circle camera choices of the synced settings extra, read tolerantly.
import { isRecord } from '../model/guards';

export type ChatSwipeAction = 'delete' | 'pin' | 'mute' | 'none';
export type CircleCamera = 'front' | 'back';

const SWIPE_ACTIONS: readonly ChatSwipeAction[] = ['delete', 'pin', 'mute', 'none'];
const CAMERAS: readonly CircleCamera[] = ['front', 'back'];

const member = (extra: unknown, key: string): unknown => (isRecord(extra) ? extra[key] : undefined);

export function chatSwipeAction(extra: unknown): ChatSwipeAction {
  return SWIPE_ACTIONS.find((a) => a === member(extra, 'chat_swipe_left')) ?? 'delete';
}

export function setChatSwipeAction(extra: unknown, action: ChatSwipeAction): Record<string, unknown> {
  return { ...(isRecord(extra) ? extra : {}), chat_swipe_left: action };
}

export function circleCameraPreference(extra: unknown): CircleCamera {
  return CAMERAS.find((c) => c === member(extra, 'circle_camera')) ?? 'front';
}

export function setCircleCameraPreference(extra: unknown, camera: CircleCamera): Record<string, unknown> {
  return { ...(isRecord(extra) ? extra : {}), circle_camera: camera };
}
