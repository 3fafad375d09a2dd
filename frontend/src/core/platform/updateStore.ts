// The one record of the update flow; only the update actions (and tests seeding a screen) write it.
import { writable } from 'svelte/store';

export type UpdateState = 'idle' | 'available' | 'preparing' | 'downloading' | 'verifying' | 'ready' | 'error';
// 'idle' is the manual check dialog closed.
export type UpdateCheckStatus = 'idle' | 'checking' | 'up_to_date' | 'available' | 'error';

export interface UpdateInfo {
  readonly current_version: string;
  readonly latest_version: string;
  readonly available: boolean;
  readonly download_url: string;
  readonly apk_size_bytes: number;
  readonly release_notes: string;
  readonly mandatory: boolean;
}

export interface UpdateProgress {
  readonly percent: number;
  readonly loaded: number;
  readonly total: number;
}

export interface UpdatesState {
  readonly info: UpdateInfo | null;
  readonly phase: UpdateState;
  /** User text of the last failure. */
  readonly error: string;
  readonly progress: UpdateProgress;
  readonly filePath: string;
  /** The version the check offered for the downloaded file: the host refuses an installer signed otherwise. */
  readonly fileVersion: string;
  readonly dialogOpen: boolean;
  readonly dismissed: boolean;
  readonly readyBannerHidden: boolean;
  readonly check: UpdateCheckStatus;
}

export const initialUpdates: UpdatesState = {
  info: null,
  phase: 'idle',
  error: '',
  progress: { percent: 0, loaded: 0, total: 0 },
  filePath: '',
  fileVersion: '',
  dialogOpen: false,
  dismissed: false,
  readyBannerHidden: false,
  check: 'idle',
};

export const updateStore = writable<UpdatesState>(initialUpdates);
