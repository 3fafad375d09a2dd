// The records the server sends, as the front end reads them; the readers beside this file check their shape.

/** The signed-in user as the server sends it; screens read the fields they need. */
export interface User {
  readonly id: string;
  readonly username?: string;
  readonly first_name?: string;
  readonly last_name?: string;
  readonly avatar_url?: string;
  readonly profile_extra?: unknown;
  readonly [field: string]: unknown;
}

export type ChatType = 'direct' | 'group' | 'channel' | 'saved' | 'secret';

export interface ChatMessage {
  readonly id: string;
  readonly chat_id: string;
  readonly sender_id?: string;
  readonly text?: string;
  readonly local_id?: string;
  readonly created_at?: string;
  readonly updated_at?: string;
  readonly is_read?: boolean;
  readonly send_status?: 'sending' | 'pending' | 'sent' | 'delivered' | 'read' | 'failed';
  readonly reply_to_id?: string | null;
  readonly reactions?: readonly unknown[];
  readonly comments_count?: number;
  readonly views_count?: number;
  readonly [field: string]: unknown;
}

export interface ChatMember {
  readonly user_id?: string;
  readonly role?: string;
  readonly custom_role_id?: string;
  readonly user?: User;
  readonly [field: string]: unknown;
}

export interface ChatSummary {
  readonly chat: {
    readonly id: string;
    readonly type?: ChatType | string;
    readonly updated_at?: string;
    readonly avatar_url?: string;
    readonly [field: string]: unknown;
  };
  readonly peer?: User;
  readonly members?: readonly ChatMember[];
  readonly last_message?: ChatMessage;
  readonly unread_count?: number;
  readonly pinned_at?: string;
  readonly archived_at?: string;
  readonly hidden_at?: string;
  readonly muted_until?: string;
  readonly [field: string]: unknown;
}
