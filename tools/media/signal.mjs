// The signalling addresses and join parameters that livekit-client sends, and the framing of the
// `@livekit/protocol` messages over the WebSocket.
import { gunzipSync } from 'node:zlib';
import {
  JoinRequest,
  SignalRequest,
  SignalResponse,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
} from '@livekit/protocol';

const MAX_JOIN_REQUEST_BYTES = 256 * 1024;
const ROUTE = /^(?:\/room\/([^/]+))?\/rtc(\/v1)?(\/validate)?\/?$/;

export class SignalError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/**
 * Reads a signalling address: `[/room/<name>]/rtc` (two peer connections, parameters in the
 * query) or `[/room/<name>]/rtc/v1` (one peer connection, a `join_request`), each with
 * `/validate` for the check the library makes after a refused upgrade. Null for any other path.
 */
export function parseSignalUrl(rawUrl) {
  const url = new URL(rawUrl, 'http://localhost');
  const match = ROUTE.exec(url.pathname);
  if (!match) return null;
  let room = null;
  if (match[1] !== undefined) {
    try {
      room = decodeURIComponent(match[1]);
    } catch {
      throw new SignalError(400, 'Неверный адрес комнаты');
    }
  }
  const q = url.searchParams;
  const join = {
    room,
    singlePeerConnection: match[2] !== undefined,
    validate: match[3] !== undefined,
    token: q.get('access_token') ?? '',
    reconnect: q.get('reconnect') === '1',
    autoSubscribe: q.get('auto_subscribe') !== '0',
    publisherOffer: null,
  };
  if (join.singlePeerConnection) {
    const wrapped = q.get('join_request');
    if (!wrapped) throw new SignalError(400, 'Нет параметров входа (join_request)');
    const request = decodeJoinRequest(wrapped);
    join.reconnect = request.reconnect;
    join.autoSubscribe = request.connectionSettings?.autoSubscribe ?? true;
    join.publisherOffer = request.publisherOffer ?? null;
  }
  return join;
}

/** The `join_request` parameter: base64url of a `WrappedJoinRequest`, its request gzipped or not. */
export function decodeJoinRequest(param) {
  try {
    const wrapped = WrappedJoinRequest.fromBinary(Buffer.from(param, 'base64url'));
    let bytes = wrapped.joinRequest;
    if (wrapped.compression === WrappedJoinRequest_Compression.GZIP) {
      bytes = gunzipSync(bytes, { maxOutputLength: MAX_JOIN_REQUEST_BYTES });
    } else if (wrapped.compression !== WrappedJoinRequest_Compression.NONE) {
      throw new Error('unknown compression');
    }
    return JoinRequest.fromBinary(bytes);
  } catch {
    throw new SignalError(400, 'Неверные параметры входа (join_request)');
  }
}

/** A request from the client (binary protobuf, which livekit-client sends by default). */
export function decodeRequest(data) {
  return SignalRequest.fromBinary(new Uint8Array(data));
}

export function encodeResponse(kind, value) {
  return new SignalResponse({ message: { case: kind, value } }).toBinary();
}
