// One participant's media connection on the server side: answers the client's offers, hands each
// track the client sends to the room, and sends forwarded RTP on the sections the client receives.
import { RTCPeerConnection, RTCRtpCodecParameters } from 'werift';
import { isLoopbackCandidate, loopbackCandidatesOnly } from './sdp.js';

// The codecs every Chromium offers under these payload types; packets are forwarded undecoded,
// so publisher and subscriber must agree on them.
const CODECS = {
  audio: [new RTCRtpCodecParameters({ mimeType: 'audio/opus', clockRate: 48000, channels: 2, payloadType: 111 })],
  video: [
    new RTCRtpCodecParameters({
      mimeType: 'video/VP8',
      clockRate: 90000,
      payloadType: 96,
      rtcpFeedback: [{ type: 'nack' }, { type: 'nack', parameter: 'pli' }],
    }),
  ],
};

const onLoopback = (pair) => pair.remoteCandidate.host.startsWith('127.');

export class MediaPeer {
  /**
   * onIncoming(mid, track, receiver): a track the client sends arrived on section `mid`.
   * slotFor(kind): what to send on a new receiving section: { trackSid, streamId, attach(sender) } or null.
   */
  constructor({ onIncoming, slotFor }) {
    this.onIncoming = onIncoming;
    this.slotFor = slotFor;
    this.slots = new Map();
    this.pc = new RTCPeerConnection({
      codecs: CODECS,
      iceUseIpv6: false,
      iceAdditionalHostAddresses: ['127.0.0.1'],
      iceInterfaceAddresses: { udp4: '127.0.0.1' },
      iceFilterCandidatePair: onLoopback,
    });
    // Tracks are announced while the remote description is applied, before answer() goes on.
    this.pc.onTrack.subscribe((track) => {
      const transceiver = this.pc.getTransceivers().find((t) => t.receiver.tracks.includes(track));
      if (transceiver) this.onIncoming(transceiver.mid, track, transceiver.receiver);
    });
  }

  /** Free sections of each kind the client receives on, with nothing to send yet. */
  freeSections() {
    const free = { audio: 0, video: 0 };
    for (const t of this.pc.getTransceivers()) if (t.offerDirection === 'sendonly' && !this.slots.has(t.mid)) free[t.kind] += 1;
    return free;
  }

  /** Track ids sent per section, as the client maps its received tracks. */
  midToTrackId() {
    return Object.fromEntries([...this.slots].map(([mid, slot]) => [mid, slot.trackSid]));
  }

  // Sections the client sends on are received; sections it receives on carry a forwarded track
  // or stay sending without one (never inactive, so every section stays usable later).
  async answer(offerSdp) {
    await this.pc.setRemoteDescription({ type: 'offer', sdp: offerSdp });
    for (const t of this.pc.getTransceivers()) {
      if (t.offerDirection === 'sendonly') {
        t.setDirection('sendonly');
        if (!this.slots.has(t.mid)) this.fill(t);
      } else {
        t.setDirection('recvonly');
      }
    }
    const answer = await this.pc.createAnswer();
    await this.pc.setLocalDescription(answer);
    return loopbackCandidatesOnly(this.pc.localDescription.sdp);
  }

  fill(transceiver) {
    const slot = this.slotFor(transceiver.kind);
    if (!slot) {
      transceiver.sender.streamIds = [];
      return;
    }
    transceiver.sender.trackId = slot.trackSid;
    transceiver.sender.streamId = slot.streamId;
    this.slots.set(transceiver.mid, slot);
    slot.attach(transceiver.sender);
  }

  async addCandidate(init) {
    if (!init?.candidate || !isLoopbackCandidate(init.candidate)) return;
    await this.pc.addIceCandidate(init);
  }

  async close() {
    await this.pc.close().catch(() => undefined);
  }
}
