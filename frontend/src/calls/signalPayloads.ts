// Fields that call signals carry about the sender and about a group call.
import { deviceIdentity, platformKind } from '../core/platform';
import { departedGroupMembers } from './memories';
import type { ActiveCall, CallKind } from './session';

export interface PlatformSignalFields {
  readonly client_platform: string;
  readonly supports_screen_share: boolean;
  readonly from_device_id?: string;
}

/** The call kind an incoming signal names; anything but "video" is a voice call. */
export const signalCallKind = (p: Readonly<Record<string, unknown>>): CallKind => (p.call_kind === 'video' ? 'video' : 'voice');

/** Android answers its native capture probe here once it has one; until then it claims support. */
export function platformSignalFields(supportsScreenShare = true): PlatformSignalFields {
  const deviceId = deviceIdentity().clientDeviceId;
  return {
    client_platform: platformKind(),
    supports_screen_share: platformKind() === 'android' ? supportsScreenShare : true,
    ...(deviceId ? { from_device_id: deviceId } : {}),
  };
}

/** The members the sender counts as in the call: the session's participants not marked departed. */
export function groupParticipantIds(session: ActiveCall): string[] {
  return (session.participants ?? []).map((u) => u.id).filter((id) => id && !departedGroupMembers.has(session.id, id));
}

export function groupSignalFields(session: ActiveCall, callKind: CallKind = session.kind) {
  return {
    call_kind: callKind,
    ...platformSignalFields(),
    group_chat_id: session.groupChatId ?? '',
    group_title: session.title ?? '',
    participant_ids: groupParticipantIds(session),
  };
}
