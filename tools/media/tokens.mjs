// LiveKit access tokens (HS256 JWTs) for the stand-in media server: the shared key pair, minting
// for the chat service and checking on join.
import { TrackSource } from '@livekit/protocol';
import { AccessToken, TokenVerifier } from 'livekit-server-sdk';

// Local defaults, so that `npm run service` works out of the box. Both ends read the same
// settings; anything that is not a local demo sets its own pair.
export const DEFAULT_API_KEY = 'zorvant-local';
export const DEFAULT_API_SECRET = 'zorvant-local-media-secret-for-loopback-only';
const MIN_SECRET_LENGTH = 32;

/** The key pair from `ZORVANT_MEDIA_API_KEY` and `ZORVANT_MEDIA_API_SECRET`, else the local defaults. */
export function mediaCredentials(env = process.env) {
  const apiKey = env.ZORVANT_MEDIA_API_KEY || DEFAULT_API_KEY;
  const apiSecret = env.ZORVANT_MEDIA_API_SECRET || DEFAULT_API_SECRET;
  if (apiSecret.length < MIN_SECRET_LENGTH) {
    throw new Error(`ZORVANT_MEDIA_API_SECRET must be at least ${MIN_SECRET_LENGTH} characters`);
  }
  return { apiKey, apiSecret, isDefault: apiSecret === DEFAULT_API_SECRET };
}

export const SOURCES = {
  voice: [TrackSource.MICROPHONE, TrackSource.CAMERA, TrackSource.SCREEN_SHARE, TrackSource.SCREEN_SHARE_AUDIO],
  screen: [TrackSource.SCREEN_SHARE, TrackSource.SCREEN_SHARE_AUDIO],
};
const SOURCE_NAMES = new Map([
  ['camera', TrackSource.CAMERA],
  ['microphone', TrackSource.MICROPHONE],
  ['screen_share', TrackSource.SCREEN_SHARE],
  ['screen_share_audio', TrackSource.SCREEN_SHARE_AUDIO],
]);

/** A token that lets `identity` join `room` and publish the given sources. */
export async function mintToken(
  credentials,
  { room, identity, name, ttlSeconds = 600, sources = SOURCES.voice, canSubscribe = true },
) {
  const token = new AccessToken(credentials.apiKey, credentials.apiSecret, { identity, name, ttl: ttlSeconds });
  token.addGrant({
    roomJoin: true,
    room,
    canPublish: sources.length > 0,
    canPublishSources: sources,
    canSubscribe,
    canPublishData: false,
  });
  return token.toJwt();
}

export class TokenError extends Error {}

const JOSE_REASONS = {
  ERR_JWT_EXPIRED: 'Срок действия токена истёк',
  ERR_JWS_SIGNATURE_VERIFICATION_FAILED: 'Подпись токена не сходится',
};

/**
 * Checks a join token: signature and issuer against the key pair, expiry, the room grant and,
 * when the address names a room, that room. Returns what the join needs; throws a `TokenError`
 * whose message says why the token is refused.
 */
export async function verifyToken(credentials, token, { room = null } = {}) {
  if (!token) throw new TokenError('Нет токена доступа');
  let claims;
  try {
    claims = await new TokenVerifier(credentials.apiKey, credentials.apiSecret).verify(token);
  } catch (error) {
    if (JOSE_REASONS[error?.code]) throw new TokenError(JOSE_REASONS[error.code]);
    if (error?.claim === 'nbf') throw new TokenError('Токен ещё не действует');
    if (error?.claim === 'iss') throw new TokenError('Токен выпущен другим ключом');
    throw new TokenError('Токен недействителен');
  }
  const video = claims.video ?? {};
  if (!video.roomJoin || typeof video.room !== 'string' || !video.room) {
    throw new TokenError('Токен не даёт права войти в комнату');
  }
  if (room !== null && video.room !== room) throw new TokenError('Токен выдан для другой комнаты');
  if (typeof claims.sub !== 'string' || !claims.sub) throw new TokenError('В токене нет участника');
  const sources = Array.isArray(video.canPublishSources)
    ? video.canPublishSources.map((s) => SOURCE_NAMES.get(s)).filter((s) => s !== undefined)
    : [...SOURCE_NAMES.values()];
  return {
    room: video.room,
    identity: claims.sub,
    name: typeof claims.name === 'string' ? claims.name : '',
    canPublish: video.canPublish !== false,
    canSubscribe: video.canSubscribe !== false,
    sources: video.canPublish === false ? [] : sources,
    expiresAt: claims.exp * 1000,
  };
}
