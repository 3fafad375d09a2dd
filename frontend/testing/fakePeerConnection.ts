// A peer connection in the browser's place for unit tests: the signalling states of offer, answer and
// rollback, senders for added tracks, and every instance kept so a test can look at them.

export class FakePeerConnection extends EventTarget {
  static created: FakePeerConnection[] = [];
  signalingState: RTCSignalingState = 'stable';
  connectionState: RTCPeerConnectionState = 'new';
  iceConnectionState: RTCIceConnectionState = 'new';
  localDescription: RTCSessionDescriptionInit | null = null;
  remoteDescription: RTCSessionDescriptionInit | null = null;
  readonly candidates: RTCIceCandidateInit[] = [];
  readonly senders: { track: MediaStreamTrack | null; replaceTrack: (t: MediaStreamTrack | null) => Promise<void> }[] = [];
  closed = false;

  constructor(readonly config: RTCConfiguration = {}) {
    super();
    FakePeerConnection.created.push(this);
  }

  static reset(): void {
    FakePeerConnection.created = [];
  }

  async createOffer(): Promise<RTCSessionDescriptionInit> {
    return { type: 'offer', sdp: `v=0 offer ${FakePeerConnection.created.indexOf(this)}` };
  }

  async createAnswer(): Promise<RTCSessionDescriptionInit> {
    return { type: 'answer', sdp: 'v=0 answer' };
  }

  async setLocalDescription(d: RTCSessionDescriptionInit): Promise<void> {
    if (d.type === 'rollback') {
      this.localDescription = null;
      this.signalingState = 'stable';
      return;
    }
    this.localDescription = d;
    this.signalingState = d.type === 'offer' ? 'have-local-offer' : 'stable';
  }

  async setRemoteDescription(d: RTCSessionDescriptionInit): Promise<void> {
    this.remoteDescription = d;
    this.signalingState = d.type === 'offer' ? 'have-remote-offer' : 'stable';
  }

  async addIceCandidate(c: RTCIceCandidateInit): Promise<void> {
    this.candidates.push(c);
  }

  addTrack(track: MediaStreamTrack): RTCRtpSender {
    const sender = {
      track: track as MediaStreamTrack | null,
      replaceTrack: async (t: MediaStreamTrack | null) => {
        sender.track = t;
      },
    };
    this.senders.push(sender);
    return sender as unknown as RTCRtpSender;
  }

  getSenders = (): RTCRtpSender[] => this.senders as unknown as RTCRtpSender[];
  /** What getStats reports; empty unless a test fills it. */
  stats: Record<string, unknown>[] = [];
  getStats = async (): Promise<RTCStatsReport> => new Map(this.stats.map((r, i) => [`s${i}`, r])) as unknown as RTCStatsReport;
  getTransceivers = (): RTCRtpTransceiver[] => [];
  restartIce(): void {}
  setConfiguration(): void {}

  close(): void {
    this.closed = true;
    this.signalingState = 'closed';
    this.connectionState = 'closed';
  }

  /** Moves the connection state as the browser would and tells the listeners. */
  moveTo(state: RTCPeerConnectionState): void {
    this.connectionState = state;
    this.dispatchEvent(new Event('connectionstatechange'));
  }
}
