// One composer's voice recording: microphone capture, the level meter, the recorder and the hand-over of the
// finished note to the attachment queue. The record button's gestures drive it.
import { errorDescription, logMedia, microphoneFailureText, showError, showToast } from '../core/platform';
import { api } from '../core/api';
import { findChat } from '../core/chats';
import { currentUser } from '../core/session';
import { setTypingActivity } from './typingNotice';
import { get } from 'svelte/store';
import { queueAttachmentMessage } from './attachmentQueue';
import { idleLevels, meterLevels, recordTimeLabel, voiceFileName, voiceRecorderMime } from './voiceRecording';

export interface VoiceSessionHost {
  chatId(): string;
  canVoice(): boolean;
  secret(): boolean;
  /** Takes the composer's reply target (and clears it). */
  takeReplyId(): string | null;
  sent(): void;
}

export const voiceCaptureAvailable = () =>
  typeof navigator !== 'undefined' && !!navigator.mediaDevices?.getUserMedia && typeof MediaRecorder !== 'undefined';

class MicrophoneUnavailable extends Error {
  constructor(readonly cause: unknown) {
    super('microphone unavailable');
  }
}

export class VoiceSession {
  recording = $state(false);
  uploading = $state(false);
  locked = $state(false);
  canceling = $state(false);
  elapsed = $state(0);
  levels = $state<number[]>(idleLevels());
  readonly timeLabel = $derived(recordTimeLabel(this.elapsed));

  #host: VoiceSessionHost;
  #recorder: MediaRecorder | null = null;
  #stream: MediaStream | null = null;
  #chunks: Blob[] = [];
  #mime = '';
  #chat = '';
  #sendOnStop = true;
  #timer: ReturnType<typeof setInterval> | null = null;
  #meter: { context: AudioContext; frame: number } | null = null;
  #starting = false;

  constructor(host: VoiceSessionHost) {
    this.#host = host;
  }

  get recordingChat(): string {
    return this.#chat;
  }

  async start(): Promise<void> {
    const host = this.#host;
    if (!host.canVoice() || host.secret() || this.recording || this.uploading || this.#starting) return;
    if (!voiceCaptureAvailable()) {
      showToast('Голосовые недоступны в этом WebView', 'error');
      return;
    }
    this.#starting = true;
    const chatId = host.chatId();
    try {
      await api.requestRecordAudioPermission().catch(() => undefined);
      const stream = await navigator.mediaDevices
        .getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true }, video: false })
        .catch((error: unknown) => Promise.reject(new MicrophoneUnavailable(error)));
      this.#stream = stream;
      this.#startMeter(stream);
      this.#chunks = [];
      this.#mime = voiceRecorderMime((m) => MediaRecorder.isTypeSupported?.(m) ?? false);
      let recorder: MediaRecorder;
      try {
        recorder = new MediaRecorder(stream, { mimeType: this.#mime, audioBitsPerSecond: 64_000 });
      } catch {
        recorder = new MediaRecorder(stream);
        this.#mime = recorder.mimeType || 'audio/webm';
      }
      recorder.ondataavailable = (e) => {
        if (e.data && e.data.size > 0) this.#chunks.push(e.data);
      };
      recorder.onstop = () => void this.#stopped(recorder);
      this.#recorder = recorder;
      this.#sendOnStop = true;
      this.elapsed = 0;
      recorder.start(250);
      this.recording = true;
      this.locked = true;
      this.#chat = chatId;
      setTypingActivity(chatId, 'voice', true);
      const began = Date.now();
      this.#timer = setInterval(() => (this.elapsed = Date.now() - began), 100);
    } catch (error) {
      this.#release();
      this.recording = false;
      setTypingActivity(chatId, 'voice', false);
      // The capture's own texts ("Requested device not found" and the like) are among those toasts hide.
      if (error instanceof MicrophoneUnavailable) {
        logMedia('voice microphone failed', { error: errorDescription(error.cause) });
        showToast(microphoneFailureText(error.cause), 'error');
      } else showError(error);
    } finally {
      this.#starting = false;
    }
  }

  /** Stops the recording; the note goes to the queue only when `send` is set. */
  stop(send: boolean): void {
    this.#sendOnStop = send;
    const recorder = this.#recorder;
    if (recorder && recorder.state !== 'inactive') {
      try {
        recorder.requestData();
      } catch {
        // the last piece comes with the stop anyway
      }
      recorder.stop();
      return;
    }
    this.#finish();
    if (!send) this.elapsed = 0;
  }

  /** A chat change or the screen closing: a running recording is dropped without a word. */
  discard(): void {
    if (this.recording || this.#recorder) this.stop(false);
  }

  #finish(): void {
    this.recording = false;
    if (this.#chat) setTypingActivity(this.#chat, 'voice', false);
    this.locked = false;
    this.canceling = false;
    this.#release();
  }

  #release(): void {
    if (this.#timer !== null) clearInterval(this.#timer);
    this.#timer = null;
    for (const track of this.#stream?.getTracks() ?? []) track.stop();
    this.#stream = null;
    this.#stopMeter();
  }

  async #stopped(recorder: MediaRecorder): Promise<void> {
    const blob = new Blob(this.#chunks, { type: recorder.mimeType || this.#mime || 'audio/webm' });
    const mime = recorder.mimeType || this.#mime || blob.type || 'audio/webm';
    this.#recorder = null;
    this.#finish();
    if (!this.#sendOnStop) {
      this.elapsed = 0;
      this.#chunks = [];
      return;
    }
    if (blob.size === 0) {
      this.elapsed = 0;
      showToast('Голосовое не записалось', 'error');
      return;
    }
    await this.#upload(blob, mime);
  }

  async #upload(blob: Blob, mime: string): Promise<void> {
    const host = this.#host;
    const user = get(currentUser);
    if (!host.canVoice() || host.secret() || !user) return;
    this.uploading = true;
    try {
      const chatId = host.chatId();
      queueAttachmentMessage({
        chatId,
        senderId: user.id,
        replyToId: host.takeReplyId(),
        caption: '',
        items: [{ blob, name: voiceFileName(mime, Date.now()), mime: mime || blob.type || 'audio/webm', voice: true }],
        summary: findChat(chatId) ?? null,
      });
      host.sent();
    } catch (error) {
      showError(error);
    } finally {
      this.uploading = false;
      this.elapsed = 0;
      this.#chunks = [];
    }
  }

  #startMeter(stream: MediaStream): void {
    try {
      const context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 64;
      analyser.smoothingTimeConstant = 0.74;
      context.createMediaStreamSource(stream).connect(analyser);
      const bins = new Uint8Array(analyser.frequencyBinCount);
      const meter = { context, frame: 0 };
      const tickFrame = () => {
        analyser.getByteFrequencyData(bins);
        this.levels = meterLevels(bins);
        meter.frame = requestAnimationFrame(tickFrame);
      };
      meter.frame = requestAnimationFrame(tickFrame);
      this.#meter = meter;
    } catch {
      this.#stopMeter();
    }
  }

  #stopMeter(): void {
    if (this.#meter) {
      cancelAnimationFrame(this.#meter.frame);
      void this.#meter.context.close().catch(() => undefined);
    }
    this.#meter = null;
    this.levels = idleLevels();
  }
}
