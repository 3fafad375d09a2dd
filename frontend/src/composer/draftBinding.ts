// When a draft stored for the chat (typed on another device, say) may replace what the field holds.
export interface DraftBindingState {
  readonly focused: boolean;
  /** A send or an edit took the text since the chat opened. */
  readonly draftHold: boolean;
  readonly textChat: string;
  readonly chatId: string;
  readonly text: string;
}

export function remoteDraftToTake(state: DraftBindingState, stored: Readonly<Record<string, string>>): string | null {
  if (state.focused || state.draftHold || state.textChat !== state.chatId) return null;
  const entry = stored[state.chatId];
  return entry !== undefined && entry !== state.text ? entry : null;
}
