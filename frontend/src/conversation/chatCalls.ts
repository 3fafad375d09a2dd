// The chat header's call button and voice chat strip: a direct call, joining the group's call or starting one,
// and going back to the call already under way.
import { get } from 'svelte/store';
import { callSession, calls, getGroupCallPresence, type GroupCallPresence } from '../core/calls';
import type { ChatMember, ChatSummary, User } from '../core/model';
import { logChat, showError, showToast } from '../core/platform';
import { botCallsDisabled, groupJoinAllowed, groupStartAllowed, type CallRuleInputs } from './headerRules';

export interface ChatCallPlace {
  readonly chatId: string;
  readonly chatType: string;
  readonly isDirectLike: boolean;
  readonly summary: ChatSummary | null;
  readonly members: readonly ChatMember[];
  readonly peer: User | undefined;
  readonly rules: CallRuleInputs;
  readonly presence: GroupCallPresence | null;
  readonly showStrip: boolean;
}

const reportCallError = (error: unknown) => showError(error);

function logCall(line: string, place: ChatCallPlace): void {
  const session = get(callSession);
  logChat(
    `${line} chatId=${place.chatId} type=${place.chatType} presenceCallId=${place.presence?.callId ?? ''} sessionCallId=${session?.id ?? ''} sessionState=${session?.state ?? ''} strip=${place.showStrip}`,
  );
}

function isThisGroupsCall(place: ChatCallPlace): boolean {
  const session = get(callSession);
  if (!session) return false;
  return calls().isActiveGroupCallChat(session, place.chatId, String(place.summary?.chat.username ?? ''), String(place.summary?.chat.title ?? ''));
}

export function callFromHeader(place: ChatCallPlace): void {
  const session = get(callSession);
  const facade = calls();
  const { chatId, chatType, peer } = place;
  if (place.isDirectLike) {
    if (!peer || botCallsDisabled(peer)) return;
    if (session) {
      if (facade.isActiveCallChat(session, chatId, peer.id, chatType)) enterActiveCall(place);
      else showToast('Сначала завершите текущий звонок', 'info');
      return;
    }
    void facade.startVoiceCall(peer).catch(reportCallError);
    return;
  }
  if (chatType !== 'group') return;
  logCall('ChatScreen.onCall group', place);
  if (session) {
    if (isThisGroupsCall(place)) enterActiveCall(place);
    else showToast('Сначала завершите текущий звонок', 'info');
    return;
  }
  const p = getGroupCallPresence(chatId) ?? place.presence;
  if (p?.callId) {
    logCall('ChatScreen.onCall → join SAME', place);
    if (groupJoinAllowed(place.rules)) void facade.joinGroupCallFromPresence(chatId).catch(reportCallError);
    return;
  }
  if (groupStartAllowed(place.rules)) {
    logCall('ChatScreen.onCall → start NEW (no presence)', place);
    void facade.startGroupVoiceCall(place.summary, place.members).catch(reportCallError);
  }
}

export function enterActiveCall(place: ChatCallPlace): void {
  const session = get(callSession);
  const facade = calls();
  const { chatId, chatType } = place;
  if (session && chatType === 'group' && isThisGroupsCall(place)) {
    logCall('ChatScreen.enterActiveCall restore/accept', place);
    if (session.state === 'incoming') void facade.acceptCall().catch(reportCallError);
    else facade.restoreCall();
    return;
  }
  const p = getGroupCallPresence(chatId) ?? place.presence;
  if (p?.callId && chatType === 'group') {
    logCall('ChatScreen.enterActiveCall → join SAME', place);
    void facade.joinGroupCallFromPresence(chatId).catch(reportCallError);
    return;
  }
  if (place.showStrip && chatType === 'group') {
    logCall('ChatScreen.enterActiveCall → join SAME (strip without local presence)', place);
    void facade.joinGroupCallFromPresence(chatId).catch(reportCallError);
    return;
  }
  facade.restoreCall();
}
