// The realtime feed: one receive-only WebSocket per client at /ws?token=…, JSON text frames {op, d}.
import { WebSocketServer } from 'ws';
import { digest } from './util.mjs';

export const CLOSE_UNAUTHORIZED = 4001;
export const CLOSE_SESSION_ENDED = 4003;

export function createFeed({ state, auth, log }) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: 4096 });
  const sockets = new Map(); // user id -> Set(ws)

  function online(userId) {
    return (sockets.get(userId)?.size ?? 0) > 0;
  }

  function publish(userIds, op, d) {
    const frame = JSON.stringify({ op, d });
    for (const userId of new Set(userIds)) {
      for (const ws of sockets.get(userId) ?? []) if (ws.readyState === ws.OPEN) ws.send(frame);
    }
  }

  function announceOnline(userId, isOnline) {
    publish(state.friends.get(userId) ?? [], 'presence.online', { user_id: userId, online: isOnline });
  }

  function handleUpgrade(req, socket, head, url) {
    wss.handleUpgrade(req, socket, head, (ws) => {
      const who = auth.authenticate(url.searchParams.get('token'));
      if (!who.user) {
        log(`feed refused: ${who.error}`);
        ws.close(CLOSE_UNAUTHORIZED, 'unauthorized');
        return;
      }
      const userId = who.user.id;
      ws.sessionId = who.sessionId;
      // Only the digest, so that tests can tell which token a socket is on without it being kept.
      ws.tokenDigest = digest(url.searchParams.get('token'));
      ws.userId = userId;
      // The feed only sends; whatever a client writes is ignored.
      ws.on('message', () => {});
      ws.on('error', () => {});
      const first = !online(userId);
      if (!sockets.has(userId)) sockets.set(userId, new Set());
      sockets.get(userId).add(ws);
      log(`feed open user=${userId}`);
      if (first) announceOnline(userId, true);
      ws.on('close', () => {
        const set = sockets.get(userId);
        set?.delete(ws);
        log(`feed closed user=${userId}`);
        if (set && set.size === 0) {
          sockets.delete(userId);
          announceOnline(userId, false);
        }
      });
    });
  }

  /** Sends one text frame as it is (JSON or not) to a user's open sockets, or to every socket. */
  function pushRaw(userId, text) {
    let sent = 0;
    for (const [uid, set] of sockets) {
      if (userId && uid !== userId) continue;
      for (const ws of set) {
        if (ws.readyState !== ws.OPEN) continue;
        ws.send(text);
        sent += 1;
      }
    }
    return sent;
  }

  return {
    publish,
    pushRaw,
    online,
    handleUpgrade,
    /** Cuts sockets without a closing handshake, the way a network drop looks to the client. */
    drop(userId) {
      let count = 0;
      for (const [uid, set] of sockets) {
        if (userId && uid !== userId) continue;
        for (const ws of set) {
          ws.terminate();
          count += 1;
        }
      }
      return count;
    },
    closeSession(sessionId) {
      for (const set of sockets.values()) {
        for (const ws of set) if (ws.sessionId === sessionId) ws.close(CLOSE_SESSION_ENDED, 'session ended');
      }
    },
    counts() {
      const out = {};
      for (const [userId, set] of sockets) {
        const u = state.users.get(userId);
        out[u?.email ?? userId] = set.size;
      }
      return out;
    },
    /** By e-mail, the access-token digests of the open sockets. */
    tokens() {
      const out = {};
      for (const [userId, set] of sockets) {
        const u = state.users.get(userId);
        out[u?.email ?? userId] = [...set].filter((ws) => ws.readyState === ws.OPEN).map((ws) => ws.tokenDigest);
      }
      return out;
    },
    close() {
      for (const set of sockets.values()) for (const ws of set) ws.terminate();
      sockets.clear();
      wss.close();
    },
  };
}
