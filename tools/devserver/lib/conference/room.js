// Rooms of the fake conference: who is in each, what they publish, and which published track each
// participant receives on which section. RTP is forwarded as it comes, never decoded.
import { randomBytes } from 'node:crypto';
import {
  DisconnectReason,
  LeaveRequest,
  LeaveRequest_Action,
  MediaSectionsRequirement,
  ParticipantInfo,
  ParticipantInfo_State,
  ParticipantPermission,
  ParticipantUpdate,
  SessionDescription,
  TrackInfo,
  TrackPublishedResponse,
  TrackType,
  TrackUnpublishedResponse,
} from '@livekit/protocol';
import { MediaPeer } from './peer.js';
import { mediaSections } from './sdp.js';

// A new subscriber asks again shortly after: the first request may beat the publisher's media.
const KEY_FRAME_RETRY_MS = [0, 300, 1000];

export const newSid = (prefix) => `${prefix}_${randomBytes(6).toString('base64url')}`;
const kindOf = (type) => (type === TrackType.VIDEO ? 'video' : 'audio');

/** One published track and the senders it is forwarded to. */
class Publication {
  constructor(owner, info, cid) {
    this.owner = owner;
    this.info = info;
    this.cid = cid;
    this.mid = null;
    this.source = null;
    this.senders = new Map();
    this.packets = 0;
  }

  get kind() {
    return kindOf(this.info.type);
  }

  receive(track, receiver) {
    this.source = { track, receiver };
    track.onReceiveRtp.subscribe((rtp) => {
      this.packets += 1;
      for (const sender of this.senders.values()) sender.sendRtp(rtp).catch(() => undefined);
    });
    if (this.senders.size > 0) this.askKeyFrame(KEY_FRAME_RETRY_MS);
  }

  askKeyFrame(delays = [0]) {
    if (this.kind !== 'video') return;
    for (const ms of delays) {
      setTimeout(() => {
        const ssrc = this.source?.track.ssrc;
        if (ssrc !== undefined) this.source.receiver.sendRtcpPLI(ssrc).catch(() => undefined);
      }, ms).unref();
    }
  }

  forwardTo(participant, sender) {
    this.senders.set(participant, sender);
    sender.onPictureLossIndication.subscribe(() => this.askKeyFrame());
    this.askKeyFrame(KEY_FRAME_RETRY_MS);
  }
}

export class Participant {
  constructor(room, identity, socket) {
    this.room = room;
    this.identity = identity;
    this.sid = newSid('PA');
    this.socket = socket;
    this.joinedAt = BigInt(Math.floor(Date.now() / 1000));
    this.version = 1;
    this.state = ParticipantInfo_State.ACTIVE;
    this.publications = new Map();
    this.pending = new Map();
    this.wanted = [];
    this.queue = Promise.resolve();
    this.peer = new MediaPeer({
      onIncoming: (mid, track, receiver) => this.publicationAt(mid)?.receive(track, receiver),
      slotFor: (kind) => this.takeWanted(kind),
    });
  }

  info() {
    return new ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      state: this.state,
      tracks: [...this.publications.values()].filter((p) => p.mid !== null).map((p) => p.info),
      joinedAt: this.joinedAt,
      joinedAtMs: this.joinedAt * 1000n,
      version: this.version,
      permission: new ParticipantPermission({ canSubscribe: true, canPublish: true, canPublishData: true }),
    });
  }

  send(message) {
    this.socket.send(message);
  }

  /** Runs signal handling one message at a time, in arrival order. */
  serially(task) {
    this.queue = this.queue.then(task).catch((err) => process.stderr.write(`conference: ${this.identity}: ${err.stack ?? err}\n`));
    return this.queue;
  }

  publicationAt(mid) {
    for (const p of this.publications.values()) if (p.mid === mid) return p;
    return null;
  }

  takeWanted(kind) {
    const at = this.wanted.findIndex((p) => p.kind === kind && this.room.publications.has(p.info.sid));
    if (at < 0) return null;
    const [publication] = this.wanted.splice(at, 1);
    return {
      trackSid: publication.info.sid,
      streamId: `${publication.owner.sid}|${publication.info.sid}`,
      attach: (sender) => publication.forwardTo(this, sender),
    };
  }

  want(publication) {
    this.wanted.push(publication);
    this.askSections();
  }

  /** Asks the client to offer again, with new receiving sections where the free ones run short. */
  askSections() {
    this.wanted = this.wanted.filter((p) => this.room.publications.has(p.info.sid));
    if (this.wanted.length === 0) return;
    const free = this.peer.freeSections();
    const short = (kind) => Math.max(0, this.wanted.filter((p) => p.kind === kind).length - free[kind]);
    this.send({ case: 'mediaSectionsRequirement', value: new MediaSectionsRequirement({ numAudios: short('audio'), numVideos: short('video') }) });
  }

  addTrack(request) {
    const info = new TrackInfo({
      sid: newSid('TR'),
      type: request.type,
      name: request.name,
      muted: request.muted,
      width: request.width,
      height: request.height,
      source: request.source,
      stereo: request.stereo,
      disableDtx: request.disableDtx,
      disableRed: request.disableRed,
      mimeType: request.type === TrackType.VIDEO ? 'video/VP8' : 'audio/opus',
      stream: request.stream,
    });
    const publication = new Publication(this, info, request.cid);
    this.pending.set(request.cid, publication);
    this.send({ case: 'trackPublished', value: new TrackPublishedResponse({ cid: request.cid, track: info }) });
  }

  // Binds announced tracks to the sections that now carry them and drops those no longer sent.
  async answer(description) {
    const sections = mediaSections(description.sdp);
    const sending = new Map(sections.filter((s) => s.port !== 0 && /send/.test(s.direction) && s.trackId).map((s) => [s.trackId, s.mid]));
    const published = [];
    for (const [cid, publication] of this.pending) {
      const mid = sending.get(cid);
      if (mid === undefined) continue;
      this.pending.delete(cid);
      publication.mid = mid;
      publication.info.mid = mid;
      this.publications.set(publication.info.sid, publication);
      this.room.publications.set(publication.info.sid, publication);
      published.push(publication);
    }
    const dropped = [...this.publications.values()].filter((p) => sending.get(p.cid) !== p.mid);
    for (const publication of dropped) this.room.unpublish(publication);
    const sdp = await this.peer.answer(description.sdp);
    this.send({ case: 'answer', value: new SessionDescription({ type: 'answer', sdp, id: description.id, midToTrackId: this.peer.midToTrackId() }) });
    if (dropped.length > 0) {
      for (const p of dropped) this.send({ case: 'trackUnpublished', value: new TrackUnpublishedResponse({ trackSid: p.info.sid }) });
    }
    if (published.length > 0 || dropped.length > 0) this.room.changed(this);
    for (const publication of published) this.room.offerToOthers(publication);
    this.askSections();
  }

  // A track may be muted before the offer that carries it arrives; the others learn it on publication.
  mute(sid, muted) {
    const publication = this.publications.get(sid) ?? [...this.pending.values()].find((p) => p.info.sid === sid);
    if (!publication || publication.info.muted === muted) return;
    publication.info.muted = muted;
    if (publication.mid !== null) this.room.changed(this);
  }

  leave(reason) {
    this.send({ case: 'leave', value: new LeaveRequest({ canReconnect: false, reason, action: LeaveRequest_Action.DISCONNECT }) });
  }
}

export class Room {
  constructor(name) {
    this.name = name;
    this.sid = newSid('RM');
    this.createdAt = BigInt(Math.floor(Date.now() / 1000));
    this.participants = new Map();
    this.publications = new Map();
  }

  others(participant) {
    return [...this.participants.values()].filter((p) => p !== participant);
  }

  /** Adds the participant; one already there under the same identity is replaced. */
  admit(participant) {
    const earlier = this.participants.get(participant.identity);
    if (earlier) {
      earlier.leave(DisconnectReason.DUPLICATE_IDENTITY);
      this.remove(earlier);
      earlier.socket.close();
    }
    this.participants.set(participant.identity, participant);
    for (const publication of this.publications.values()) participant.wanted.push(publication);
    this.changed(participant);
  }

  changed(participant) {
    participant.version += 1;
    const update = new ParticipantUpdate({ participants: [participant.info()] });
    for (const other of this.others(participant)) other.send({ case: 'update', value: update });
  }

  offerToOthers(publication) {
    for (const other of this.others(publication.owner)) other.want(publication);
  }

  unpublish(publication) {
    publication.owner.publications.delete(publication.info.sid);
    this.publications.delete(publication.info.sid);
    publication.senders.clear();
  }

  /** Takes the participant out, tells the others, and closes its media. */
  remove(participant) {
    if (this.participants.get(participant.identity) !== participant) return;
    this.participants.delete(participant.identity);
    for (const publication of participant.publications.values()) this.unpublish(publication);
    for (const publication of this.publications.values()) publication.senders.delete(participant);
    participant.state = ParticipantInfo_State.DISCONNECTED;
    this.changed(participant);
    void participant.peer.close();
  }

  summary() {
    return {
      room: this.name,
      participants: [...this.participants.values()].map((p) => ({
        identity: p.identity,
        sid: p.sid,
        tracks: [...p.publications.values()].map((pub) => ({
          sid: pub.info.sid,
          kind: pub.kind,
          source: pub.info.source,
          muted: pub.info.muted,
          packets: pub.packets,
          subscribers: pub.senders.size,
        })),
      })),
    };
  }
}
