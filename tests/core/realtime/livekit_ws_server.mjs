// A scripted WebSocket server for the bridged signalling sockets. The request path picks the
// behaviour (with or without a leading "/rtc"); everything the server receives is written to stdout as one JSON line, after a first
// line with the port. Usage: node livekit_ws_server.mjs [--cert cert.pem --key key.pem]
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { WebSocketServer } from 'ws';

const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};
const cert = option('--cert');
const server = cert
  ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(option('--key')) })
  : http.createServer();
const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 * 1024 });
const log = (record) => process.stdout.write(JSON.stringify(record) + '\n');

const behaviours = {
  '/echo': () => {},
  '/bench': () => {},
  '/script': (ws) => {
    ws.send('héllo');
    ws.send(Buffer.from([0, 1, 255]));
    ws.send(Buffer.alloc(0));
    ws.ping(Buffer.from('p1'));
    ws.send('after ping');
  },
  '/close-status': (ws) => ws.close(4001, 'bye'),
  '/close-bare': (ws) => ws.close(),
  '/deaf': (ws) => ws._socket.pause(), // reads nothing more, so never answers a close frame
  '/cut': (ws) => ws._socket.resetAndDestroy(),
  '/end': (ws) => ws._socket.end(),
  '/huge': (ws) => ws.send(Buffer.alloc(17 * 1024 * 1024)),
  '/reset-on-data': (ws) => ws._socket.once('data', () => ws._socket.resetAndDestroy()),
};

server.on('upgrade', (request, socket, head) => {
  const path = request.url;
  const name = path.replace(/^\/rtc(?=\/)/, '');
  if (name === '/stall') {
    // Never answers the handshake; lets the connection go after a while.
    setTimeout(() => socket.destroy(), 400);
    return;
  }
  const behaviour = behaviours[name];
  if (!behaviour) {
    socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    return;
  }
  wss.handleUpgrade(request, socket, head, (ws) => {
    log({ path, open: true, protocol: request.headers['sec-websocket-protocol'] ?? null });
    ws.on('message', (data, isBinary) => {
      if (name === '/bench') return ws.send(data, { binary: isBinary });
      log({ path, kind: isBinary ? 'binary' : 'text', data: [...data] });
      if (name === '/echo') ws.send(data, { binary: isBinary });
    });
    ws.on('pong', (data) => log({ path, pong: data.toString() }));
    ws.on('close', (code, reason) => log({ path, close: code, reason: reason.toString() }));
    ws.on('error', () => {});
    behaviour(ws);
  });
});

process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
server.listen(0, '127.0.0.1', () => log({ port: server.address().port }));
