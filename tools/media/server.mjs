// The stand-in media server: LiveKit's signalling over WebSocket and WebRTC media through werift,
// on loopback only.
import http from 'node:http';
import { DisconnectReason, LeaveRequest, LeaveRequest_Action } from '@livekit/protocol';
import { WebSocketServer } from 'ws';
import { decodeRequest, encodeResponse, parseSignalUrl, SignalError } from './signal.mjs';
import { isLoopbackAddress } from './sdp.mjs';
import { LIMITS, Participant, Room } from './room.mjs';
import { mediaCredentials, mintToken, TokenError, verifyToken } from './tokens.mjs';

const MAX_MESSAGE_BYTES = 1024 * 1024;

/**
 * Starts the server. `credentials`: the key pair tokens are checked with (default: the settings,
 * see `mediaCredentials`). `singlePeerConnection: false` serves only the two-connection path, as
 * an older server would; the library then falls back to it.
 */
export async function startMediaServer({
  port = 7880,
  host = '127.0.0.1',
  credentials = mediaCredentials(),
  singlePeerConnection = true,
  maxParticipantsPerRoom = LIMITS.participantsPerRoom,
  quiet = false,
  logger = console.log,
} = {}) {
  if (!isLoopbackAddress(host)) throw new Error(`the media server listens on loopback only, not ${host}`);
  const log = quiet ? () => {} : (line) => logger(`[media] ${line}`);
  const rooms = new Map();
  let closing = false;

  const roomFor = (name) => {
    let room = rooms.get(name);
    if (!room) {
      room = new Room(name, { log, onEmpty: (r) => rooms.get(r.name) === r && rooms.delete(r.name) });
      rooms.set(name, room);
    }
    return room;
  };

  /** Who may join: the token, the path and the server's limits. Throws a SignalError. */
  async function admit(rawUrl) {
    const join = parseSignalUrl(rawUrl);
    if (!join || (join.singlePeerConnection && !singlePeerConnection)) throw new SignalError(404, 'Не найдено');
    if (closing) throw new SignalError(503, 'Медиасервер останавливается');
    let grant;
    try {
      grant = await verifyToken(credentials, join.token, { room: join.room });
    } catch (error) {
      if (error instanceof TokenError) throw new SignalError(401, error.message);
      throw error;
    }
    const room = rooms.get(grant.room);
    if (!room && rooms.size >= LIMITS.rooms) throw new SignalError(503, 'На медиасервере слишком много комнат');
    if (room && !room.participants.has(grant.identity) && room.participants.size >= maxParticipantsPerRoom) {
      throw new SignalError(403, 'Комната заполнена');
    }
    return { join, grant };
  }

  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  const httpServer = http.createServer((req, res) => {
    handleHttp(req, res).catch((error) => {
      log(`unexpected failure: ${error?.stack ?? error}`);
      if (!res.headersSent) res.writeHead(500).end();
    });
  });

  async function handleHttp(req, res) {
    // The library asks this from the page after a refused upgrade, to learn why.
    res.setHeader('Access-Control-Allow-Origin', '*');
    const path = new URL(req.url, 'http://localhost').pathname;
    if (req.method === 'GET' && path === '/') {
      sendText(res, 200, JSON.stringify({ media: 'stand-in', rooms: rooms.size }), 'application/json');
      return;
    }
    const route = safeParse(req.url);
    if (req.method !== 'GET' || !route?.validate) {
      sendText(res, 404, 'Не найдено');
      return;
    }
    try {
      await admit(req.url);
      sendText(res, 200, 'success');
    } catch (error) {
      if (!(error instanceof SignalError)) throw error;
      sendText(res, error.status, error.message);
    }
  }

  httpServer.on('upgrade', (req, socket, head) => {
    socket.on('error', () => {});
    admit(req.url).then(
      ({ join, grant }) => {
        if (join.validate) return refuse(socket, 404, 'Не найдено');
        wss.handleUpgrade(req, socket, head, (ws) => accept(ws, join, grant));
      },
      (error) => {
        if (!(error instanceof SignalError)) log(`unexpected failure: ${error?.stack ?? error}`);
        refuse(socket, error.status ?? 500, error instanceof SignalError ? error.message : 'Внутренняя ошибка');
      },
    );
  });

  function accept(ws, join, grant) {
    if (join.reconnect) {
      // No resumption here: the client starts a new session instead.
      ws.send(
        encodeResponse(
          'leave',
          new LeaveRequest({
            canReconnect: true,
            reason: DisconnectReason.STATE_MISMATCH,
            action: LeaveRequest_Action.RECONNECT,
          }),
        ),
      );
      ws.close();
      return;
    }
    rooms.get(grant.room)?.participants.get(grant.identity)?.leave(DisconnectReason.DUPLICATE_IDENTITY);
    const room = roomFor(grant.room);
    const participant = new Participant({
      room,
      grant,
      join,
      socket: ws,
      log,
      refreshToken: () =>
        mintToken(credentials, {
          room: grant.room,
          identity: grant.identity,
          name: grant.name,
          sources: grant.sources,
          canSubscribe: grant.canSubscribe,
        }),
    });
    room.participants.set(grant.identity, participant);
    log(`${grant.identity} joined ${grant.room} (${join.singlePeerConnection ? 'one' : 'two'} peer connections)`);
    ws.on('message', (data, isBinary) => {
      if (!isBinary) return;
      let request;
      try {
        request = decodeRequest(data);
      } catch {
        return;
      }
      if (request.message?.case) participant.handle(request);
    });
    ws.on('close', () => {
      if (!participant.closed) log(`${grant.identity} left ${grant.room}`);
      participant.leave(DisconnectReason.CLIENT_INITIATED, { tellClient: false });
    });
    ws.on('error', () => {});
    room.announce(participant);
    participant.enqueue(() => participant.start(join.publisherOffer));
    if (participant.autoSubscribe) {
      for (const other of room.others(participant)) {
        for (const publication of other.publications.values())
          participant.enqueue(() => participant.addDown(publication));
      }
    }
  }

  const listen = (on) =>
    new Promise((resolve, reject) => {
      httpServer.once('error', reject);
      httpServer.listen(on, host, () => {
        httpServer.off('error', reject);
        resolve();
      });
    });
  const stopListening = () => new Promise((resolve) => httpServer.close(() => resolve()));
  await listen(port);
  const actualPort = httpServer.address().port;
  const url = `ws://${host.includes(':') ? `[${host}]` : host}:${actualPort}`;
  if (credentials.isDefault)
    log('tokens are checked with the local default key pair (set ZORVANT_MEDIA_API_KEY / ZORVANT_MEDIA_API_SECRET)');

  return {
    url,
    port: actualPort,
    credentials,
    /** Identities of the participants in a room, in join order. */
    occupants: (name) => [...(rooms.get(name)?.participants.keys() ?? [])],
    rooms,
    /**
     * Goes away as a server that dies does: every signalling connection is cut, nobody gets a
     * leave, the port stops answering and the rooms are gone. The clients see a lost connection
     * and try to get back; `start()` lets them.
     */
    async stop() {
      if (!httpServer.listening) return;
      closing = true;
      const closed = stopListening();
      for (const ws of wss.clients) ws.terminate();
      httpServer.closeAllConnections?.();
      await closed;
      // Each cut socket ends its participant, and the last one its room.
      while (rooms.size > 0) await new Promise((resolve) => setTimeout(resolve, 10));
    },
    /** Listens again on the same port after `stop()`, with no rooms. */
    async start() {
      if (httpServer.listening) return;
      await listen(actualPort);
      closing = false;
    },
    async close() {
      closing = true;
      for (const room of [...rooms.values()]) {
        for (const participant of [...room.participants.values()]) participant.leave(DisconnectReason.SERVER_SHUTDOWN);
      }
      wss.close();
      httpServer.closeAllConnections?.();
      if (httpServer.listening) await stopListening();
    },
  };
}

function safeParse(rawUrl) {
  try {
    return parseSignalUrl(rawUrl);
  } catch {
    return null;
  }
}

function sendText(res, status, body, type = 'text/plain; charset=utf-8') {
  res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
  res.end(body);
}

function refuse(socket, status, message) {
  const body = Buffer.from(message);
  socket.end(
    `HTTP/1.1 ${status} ${http.STATUS_CODES[status] ?? 'Error'}\r\n` +
      'Content-Type: text/plain; charset=utf-8\r\n' +
      `Content-Length: ${body.length}\r\nConnection: close\r\n\r\n${message}`,
  );
}
