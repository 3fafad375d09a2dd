// The one record of the update flow; only the update actions (and tests seeding a screen) write it.
import { writable } from 'svelte/store';

/** Within a download: the request is set up, the file comes in, its size is checked. */
export type DownloadStep = 'preparing' | 'downloading' | 'verifying';

export type UpdatePhase =
  | { readonly name: 'idle' }
  | { readonly name: 'checking' }
  | { readonly name: 'available' }
  | { readonly name: 'downloading'; readonly step: DownloadStep }
  | { readonly name: 'ready' }
  /** `error` is the user text of the failure. */
  | { readonly name: 'failed'; readonly error: string };

export type UpdatePhaseName = UpdatePhase['name'];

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
  readonly phase: UpdatePhase;
  readonly progress: UpdateProgress;
  readonly filePath: string;
  /** The version the check offered for the downloaded file: the host refuses an installer signed otherwise. */
  readonly fileVersion: string;
  readonly dialogOpen: boolean;
  /** The manual check's dialog; it shows the running check, then what the check found. */
  readonly checkDialogOpen: boolean;
  readonly dismissed: boolean;
  readonly readyBannerHidden: boolean;
}

export const IDLE: UpdatePhase = { name: 'idle' };

export const initialUpdates: UpdatesState = {
  info: null,
  phase: IDLE,
  progress: { percent: 0, loaded: 0, total: 0 },
  filePath: '',
  fileVersion: '',
  dialogOpen: false,
  checkDialogOpen: false,
  dismissed: false,
  readyBannerHidden: false,
};

export const updateStore = writable<UpdatesState>(initialUpdates);
