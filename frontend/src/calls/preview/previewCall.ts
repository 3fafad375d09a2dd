// The preview call: a fake session from the developer screen whose remote people send video drawn on
// canvases, so the call screens can be checked without a second person.
import { get } from 'svelte/store';
import type { User } from '../../core/model';
import { currentUser } from '../../core/session';
import { callMedia, callMinimized, callSession, groupCallMedia, PREVIEW_CALL_ID, type ActiveCall, type VideoSource } from '../session';

const PALETTE = ['#2563eb', '#7c3aed', '#db2777', '#059669', '#d97706'] as const;
const PREVIEW_AGE_MS = 45_000;
const FPS = 24;
const GROUP_CHAT_ID = 'dev-fake-group';

const demoUser = (id: string, username: string, first: string, last: string, online: boolean): User => ({
  id,
  username,
  first_name: first,
  last_name: last,
  avatar_url: '',
  is_online: online,
});

export const PREVIEW_PEER = demoUser('preview-peer', 'design-test', 'Design', 'Test', true);
const GROUP_DEMO_USERS = [PREVIEW_PEER, demoUser('dev-fake-peer-2', 'design-ops', 'Ольга', 'К.', true), demoUser('dev-fake-peer-3', 'design-qa', 'Игорь', 'С.', false)];

export const isPreviewCallSession = (s: { readonly id: string } | null | undefined): boolean => s?.id === PREVIEW_CALL_ID;

/** A colour of the palette chosen by the id's 32-bit hash. */
export function previewColor(id: string): string {
  let hash = 0;
  for (const ch of id) hash = (Math.imul(hash, 31) + ch.charCodeAt(0)) >>> 0;
  return PALETTE[hash % PALETTE.length];
}

/** The preview session of a mode: "solo-video", "group", "group-video", or the plain one. */
export function previewSession(mode: string, me: User | null, now = Date.now()): ActiveCall {
  const base: ActiveCall = {
    id: PREVIEW_CALL_ID,
    peer: PREVIEW_PEER,
    localUser: me ?? undefined,
    kind: 'voice',
    state: 'active',
    startedAt: now - PREVIEW_AGE_MS,
    muted: false,
    speaker: false,
    localInitiated: true,
    videoSource: null,
    remoteVideoSource: null,
  };
  if (mode === 'solo-video') return { ...base, remoteVideoSource: 'camera' };
  if (mode !== 'group' && mode !== 'group-video') return base;
  return {
    ...base,
    isGroup: true,
    title: 'Тест группы',
    groupChatId: GROUP_CHAT_ID,
    peer: { ...PREVIEW_PEER, id: `chat:${GROUP_CHAT_ID}`, username: 'design-team' },
    participants: [...(me ? [me] : []), ...GROUP_DEMO_USERS],
    ...(mode === 'group-video'
      ? { remoteVideoSources: { [GROUP_DEMO_USERS[0].id]: 'camera', [GROUP_DEMO_USERS[1].id]: 'camera', [GROUP_DEMO_USERS[2].id]: null } }
      : {}),
  };
}

export interface Synthetic {
  readonly kind: 'camera' | 'screen';
  readonly stream: MediaStream;
  readonly stop: () => void;
}

const synthetic = new Map<string, Synthetic>();
let camera: MediaStream | null = null;
let screen: MediaStream | null = null;

const displayName = (u: User): string => [u.first_name, u.last_name].filter(Boolean).join(' ') || u.username || u.id;
const twoDigits = (n: number) => String(n).padStart(2, '0');

/** A person's camera or screen drawn on a canvas at `scale` of its full size, repainted at the stream's rate. */
export function drawSynthetic(user: User, kind: 'camera' | 'screen', scale = 1): Synthetic {
  const canvas = document.createElement('canvas');
  const [width, height] = kind === 'screen' ? [1280, 720] : [960, 540];
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  const context = canvas.getContext('2d');
  if (!context || typeof canvas.captureStream !== 'function') return { kind, stream: new MediaStream(), stop: () => undefined };
  context.scale(canvas.width / width, canvas.height / height);
  const stream = canvas.captureStream(FPS);
  const started = Date.now();
  let frame = 0;
  let painted = 0;
  const paint = (time = performance.now()) => {
    frame = requestAnimationFrame(paint);
    // The stream takes FPS frames a second; painting every display frame would only burn the page's time.
    if (time - painted < 1000 / FPS - 1) return;
    painted = time;
    const second = Math.floor(Date.now() / 1000);
    const gradient = context.createLinearGradient(0, 0, width, height);
    gradient.addColorStop(0, previewColor(user.id));
    gradient.addColorStop(1, previewColor(`${user.id}${second + 1}`));
    context.fillStyle = gradient;
    context.fillRect(0, 0, width, height);
    context.fillStyle = 'rgba(255, 255, 255, 0.18)';
    context.fillRect(24, 24, width - 48, height - 48);
    context.fillStyle = '#ffffff';
    context.font = '600 40px sans-serif';
    context.fillText(displayName(user), 56, 96);
    context.font = '24px sans-serif';
    context.fillText(kind === 'screen' ? 'Preview · demo screen' : 'Preview · demo camera', 56, 136);
    if (kind === 'screen') {
      context.fillStyle = 'rgba(255, 255, 255, 0.28)';
      const [cols, rows, gap] = [4, 3, 20];
      const cardW = (width - 112 - gap * (cols - 1)) / cols;
      const cardH = (height - 240 - gap * (rows - 1)) / rows;
      for (let r = 0; r < rows; r += 1) for (let c = 0; c < cols; c += 1) context.fillRect(56 + c * (cardW + gap), 170 + r * (cardH + gap), cardW, cardH);
    }
    const elapsed = Math.floor((Date.now() - started) / 1000);
    context.fillStyle = '#ffffff';
    context.font = '600 32px monospace';
    context.fillText(`${twoDigits(Math.floor(elapsed / 60))}:${twoDigits(elapsed % 60)}`, width - 170, height - 56);
  };
  paint();
  return {
    kind,
    stream,
    stop: () => {
      cancelAnimationFrame(frame);
      stream.getTracks().forEach((t) => t.stop());
    },
  };
}

function syntheticFor(user: User, kind: 'camera' | 'screen'): MediaStream {
  const held = synthetic.get(user.id);
  if (held?.kind === kind) return held.stream;
  held?.stop();
  const made = drawSynthetic(user, kind);
  synthetic.set(user.id, made);
  return made.stream;
}

function stopPreviewMedia(): void {
  for (const s of synthetic.values()) s.stop();
  synthetic.clear();
  camera?.getTracks().forEach((t) => t.stop());
  screen?.getTracks().forEach((t) => t.stop());
  camera = null;
  screen = null;
}

function buildPreviewMedia(s: ActiveCall): void {
  const localStream = s.videoSource === 'camera' ? camera : s.videoSource === 'screen' ? screen : null;
  const local = localStream ? new MediaStream(localStream.getTracks().filter((t) => t.readyState === 'live')) : null;
  if (!s.isGroup) {
    groupCallMedia.set({});
    const source = s.remoteVideoSource;
    callMedia.set({ local, remote: source ? syntheticFor(s.peer, source) : null });
    return;
  }
  const me = s.localUser?.id;
  const media: Record<string, MediaStream> = {};
  for (const user of s.participants ?? []) {
    if (user.id === me) continue;
    const source: VideoSource = s.remoteVideoSources?.[user.id] ?? (user.id === s.peer.id ? (s.remoteVideoSource ?? null) : null);
    if (source) media[user.id] = syntheticFor(user, source);
    else if (s.state === 'active') media[user.id] = new MediaStream();
  }
  groupCallMedia.set(media);
  callMedia.set({ local, remote: null });
}

export function applyPreviewSession(s: ActiveCall): void {
  stopPreviewMedia();
  callSession.set(s);
  buildPreviewMedia(s);
}

function updatePreview(patch: Partial<ActiveCall>): void {
  const s = get(callSession);
  if (!isPreviewCallSession(s) || !s) return;
  const next = { ...s, ...patch };
  callSession.set(next);
  buildPreviewMedia(next);
}

export async function startDevFakeCall(mode = 'solo-video'): Promise<void> {
  callSession.set(null);
  callMedia.set({ local: null, remote: null });
  groupCallMedia.set({});
  callMinimized.set(false);
  applyPreviewSession(previewSession(mode, get(currentUser)));
}

export function endPreviewCall(): void {
  stopPreviewMedia();
  callSession.set(null);
  callMinimized.set(false);
  callMedia.set({ local: null, remote: null });
  groupCallMedia.set({});
}

export async function stopDevFakeCall(): Promise<void> {
  if (isPreviewCallSession(get(callSession))) endPreviewCall();
}

export const acceptPreviewCall = (): void => updatePreview({ state: 'active', startedAt: Date.now() });
export const setPreviewMuted = (muted: boolean): void => updatePreview({ muted });

function stopPreviewVideo(): void {
  camera?.getTracks().forEach((t) => t.stop());
  screen?.getTracks().forEach((t) => t.stop());
  camera = null;
  screen = null;
  updatePreview({ videoSource: null });
}

export async function togglePreviewCamera(): Promise<void> {
  if (get(callSession)?.videoSource === 'camera') return stopPreviewVideo();
  screen?.getTracks().forEach((t) => t.stop());
  screen = null;
  camera = await navigator.mediaDevices.getUserMedia({ audio: false, video: { facingMode: 'user', width: { ideal: 1280 }, height: { ideal: 720 } } });
  updatePreview({ videoSource: 'camera' });
}

export async function togglePreviewScreen(forceStart = false): Promise<void> {
  if (get(callSession)?.videoSource === 'screen' && !forceStart) return stopPreviewVideo();
  camera?.getTracks().forEach((t) => t.stop());
  camera = null;
  if (!screen || !screen.getVideoTracks().some((t) => t.readyState === 'live')) {
    const picked = await navigator.mediaDevices.getDisplayMedia({ video: true, audio: false });
    picked.getVideoTracks()[0]?.addEventListener('ended', () => {
      if (screen === picked) stopPreviewVideo();
    });
    screen = picked;
  }
  updatePreview({ videoSource: 'screen' });
}
