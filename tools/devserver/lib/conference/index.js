// The fake conference server: the signalling socket the conference SDK opens (binary protobuf
// messages over a WebSocket), its validation endpoint, and the rooms behind them. Test controls
// switch it off, refuse joins, choose the validation answer and cut participants.
import { gunzipSync } from 'node:zlib';
import {
  DisconnectReason,
  JoinRequest,
  JoinResponse,
  LeaveRequest,
  LeaveRequest_Action,
  Pong,
  Room as RoomInfo,
  ServerInfo,
  ServerInfo_Edition,
  SignalRequest,
  SignalResponse,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
} from '@livekit/protocol';
import { WebSocketServer } from 'ws';
import { verifyConferenceToken } from './token.js';

export const CONFERENCE_PREFIX = '/livekit';
const SIGNAL_PATH = `${CONFERENCE_PREFIX}/rtc/v1`;
const VALIDATE_PATH = `${SIGNAL_PATH}/validate`;
const SERVER_VERSION = '1.9.0';
const PROTOCOL = 18;
const PING_INTERVAL_S = 5;
const PING_TIMEOUT_S = 15;

/** The join request the SDK packs into the socket URL: base64url of a (maybe gzipped) wrapper. */
export function readJoinRequest(text) {
  if (typeof text !== 'string') return null;
  try {
    const wrapped = WrappedJoinRequest.fromBinary(Buffer.from(text, 'base64url'));
    const bytes = wrapped.compression === WrappedJoinRequest_Compression.GZIP ? gunzipSync(wrapped.joinRequest) : wrapped.joinRequest;
    return JoinRequest.fromBinary(bytes);
  } catch {
    return null;
  }
}

function refuseUpgrade(socket, status, text) {
  socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`);
}

// The rooms (and werift with them) load with the first join: most runs of this server hold no call.
let roomModule = null;
const loadRooms = async () => (roomModule ??= await import('./room.js'));

const DEFAULT_CONTROLS = () => ({ enabled: true, refuse: 0, refuseIdentity: null, validation: null });

export function createConference(store) {
  const wss = new WebSocketServer({ noServer: true });
  const rooms = new Map();
  // Every signalling socket asked for, with whose it was and how it ended, for tests to read.
  let sockets = [];
  let controls = DEFAULT_CONTROLS();

  const roomNamed = (name) => {
    let room = rooms.get(name);
    if (!room) rooms.set(name, (room = new roomModule.Room(name)));
    return room;
  };

  function leaveRoom(participant) {
    const { room } = participant;
    room.remove(participant);
    if (room.participants.size === 0 && rooms.get(room.name) === room) rooms.delete(room.name);
  }

  function joinResponse(participant) {
    const { room } = participant;
    return new JoinResponse({
      room: new RoomInfo({ sid: room.sid, name: room.name, emptyTimeout: 300, creationTime: room.createdAt, creationTimeMs: room.createdAt * 1000n }),
      participant: participant.info(),
      otherParticipants: room.others(participant).map((p) => p.info()),
      serverVersion: SERVER_VERSION,
      serverInfo: new ServerInfo({ edition: ServerInfo_Edition.Standard, version: SERVER_VERSION, protocol: PROTOCOL, nodeId: 'devserver' }),
      subscriberPrimary: false,
      pingInterval: PING_INTERVAL_S,
      pingTimeout: PING_TIMEOUT_S,
    });
  }

  function handleRequest(participant, request) {
    const { case: kind, value } = request.message;
    switch (kind) {
      case 'offer':
        return participant.serially(() => participant.answer(value));
      case 'trickle':
        return participant.serially(() => participant.peer.addCandidate(JSON.parse(value.candidateInit)));
      case 'addTrack':
        return participant.serially(() => participant.addTrack(value));
      case 'mute':
        return participant.serially(() => participant.mute(value.sid, value.muted));
      case 'leave':
        participant.socket.close();
        return undefined;
      case 'ping':
        return participant.send({ case: 'pong', value: BigInt(Date.now()) });
      case 'pingReq':
        return participant.send({ case: 'pongResp', value: new Pong({ lastPingTimestamp: value.timestamp, timestamp: BigInt(Date.now()) }) });
      default:
        // Subscription settings, layers and the rest change nothing for a room of two.
        return undefined;
    }
  }

  // A participant's state ends with its socket, so a resume is answered as a server that lost it
  // answers: join again from the start.
  function refuseResume(ws) {
    const leave = new LeaveRequest({ canReconnect: true, reason: DisconnectReason.STATE_MISMATCH, action: LeaveRequest_Action.RECONNECT });
    ws.send(new SignalResponse({ message: { case: 'leave', value: leave } }).toBinary());
    ws.close();
  }

  function accept(ws, grant, join) {
    const socket = {
      send: (message) => ws.readyState === ws.OPEN && ws.send(new SignalResponse({ message }).toBinary()),
      close: () => ws.close(),
      terminate: () => ws.terminate(),
    };
    const room = roomNamed(grant.room);
    const participant = new roomModule.Participant(room, grant.identity, socket);
    room.admit(participant);
    socket.send({ case: 'join', value: joinResponse(participant) });
    if (join.publisherOffer) participant.serially(() => participant.answer(join.publisherOffer));
    ws.on('message', (data, isBinary) => {
      if (!isBinary) return;
      let request;
      try {
        request = SignalRequest.fromBinary(new Uint8Array(data));
      } catch {
        return;
      }
      handleRequest(participant, request);
    });
    ws.on('close', () => leaveRoom(participant));
  }

  return {
    get enabled() {
      return controls.enabled;
    },

    handleUpgrade(req, socket, head, rawPath, query) {
      if (rawPath !== SIGNAL_PATH) return refuseUpgrade(socket, 404, 'Not Found');
      const grant = verifyConferenceToken(store, query.get('access_token'));
      const note = (outcome) => sockets.push({ identity: grant?.identity ?? null, room: grant?.room ?? null, outcome });
      if (!controls.enabled) {
        note('off');
        return refuseUpgrade(socket, 503, 'Service Unavailable');
      }
      if (controls.refuse > 0 && (!controls.refuseIdentity || controls.refuseIdentity === grant?.identity)) {
        controls.refuse -= 1;
        note('refused');
        return refuseUpgrade(socket, 503, 'Service Unavailable');
      }
      if (!grant) {
        note('unauthorized');
        return refuseUpgrade(socket, 401, 'Unauthorized');
      }
      const join = readJoinRequest(query.get('join_request'));
      if (!join) {
        note('bad_request');
        return refuseUpgrade(socket, 400, 'Bad Request');
      }
      note(join.reconnect ? 'resume_refused' : 'joined');
      return loadRooms().then(
        () => wss.handleUpgrade(req, socket, head, (ws) => (join.reconnect ? refuseResume(ws) : accept(ws, grant, join))),
        (err) => {
          process.stderr.write(`conference: ${err.stack}\n`);
          refuseUpgrade(socket, 500, 'Internal Server Error');
        },
      );
    },

    /** The HTTP side: the SDK's reachability probe and the validation asked after a refused socket.
     * Readable from any origin, as the desktop window's page is not the server's. */
    handleHttp(req, res, rawPath, query) {
      const answer = (status, text) => res.writeHead(status, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' }).end(text);
      if (rawPath !== VALIDATE_PATH) return answer(rawPath === CONFERENCE_PREFIX || rawPath === `${CONFERENCE_PREFIX}/` ? 200 : 404, 'OK');
      if (controls.validation) return answer(controls.validation.status, controls.validation.text);
      if (!controls.enabled) return answer(503, 'conference is off');
      if (!verifyConferenceToken(store, query.get('access_token'))) return answer(401, 'invalid token');
      return answer(200, 'success');
    },

    setControls(changes) {
      controls = { ...controls, ...changes };
    },

    /** Drops a participant's socket and media without a leave, as a lost network would. */
    cut(identity) {
      let count = 0;
      for (const room of rooms.values()) {
        const participant = room.participants.get(identity);
        if (!participant) continue;
        participant.socket.terminate();
        leaveRoom(participant);
        count += 1;
      }
      return count;
    },

    summary: () => ({ rooms: [...rooms.values()].map((room) => room.summary()), sockets }),

    clearSockets() {
      sockets = [];
    },

    reset() {
      controls = DEFAULT_CONTROLS();
      sockets = [];
      for (const client of wss.clients) client.terminate();
      for (const room of [...rooms.values()]) for (const p of [...room.participants.values()]) leaveRoom(p);
    },

    close() {
      this.reset();
      wss.close();
    },
  };
}
