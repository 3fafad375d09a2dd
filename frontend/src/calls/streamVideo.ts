// Plays a call stream in a muted video element: the call engine plays the sound on its own.
import { hasLiveVideo } from './videoTiles';

export function streamVideo(video: HTMLVideoElement, stream: MediaStream | null | undefined) {
  const apply = (next: MediaStream | null | undefined) => {
    const wanted = next && hasLiveVideo(next) ? next : null;
    if (video.srcObject === wanted) return;
    video.srcObject = wanted;
    if (wanted) video.play()?.catch(() => undefined);
  };
  apply(stream);
  return {
    update: apply,
    destroy: () => {
      video.srcObject = null;
    },
  };
}
