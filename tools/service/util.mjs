// Small shared pieces of the stand-in service: errors, ids, secrets, password hashing and TOTP.
import crypto from 'node:crypto';
import { promisify } from 'node:util';

const scrypt = promisify(crypto.scrypt);

export class HttpError extends Error {
  /** `message` null means an answer without a JSON body. */
  constructor(status, message) {
    super(message ?? `HTTP ${status}`);
    this.status = status;
    this.publicMessage = message;
  }
}

export const fail = (status, message) => {
  throw new HttpError(status, message);
};

export function randomToken(bytes = 32) {
  return crypto.randomBytes(bytes).toString('base64url');
}

/** Codes a person types: digits only. */
export function randomDigits(length) {
  let out = '';
  while (out.length < length) out += crypto.randomInt(0, 10).toString();
  return out;
}

const READABLE = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export function randomReadable(length) {
  let out = '';
  for (let i = 0; i < length; i++) out += READABLE[crypto.randomInt(0, READABLE.length)];
  return out;
}

export function randomCode(length = 8) {
  const alphabet = 'abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  let out = '';
  for (let i = 0; i < length; i++) out += alphabet[crypto.randomInt(0, alphabet.length)];
  return out;
}

/** Secrets are kept only as their digest, so a dump of the state never holds a usable token. */
export function digest(secret) {
  return crypto.createHash('sha256').update(String(secret)).digest('base64url');
}

export function safeEqual(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

const SCRYPT_N = 16384;

export async function hashPassword(password) {
  const salt = crypto.randomBytes(16);
  const key = await scrypt(password, salt, 32, { N: SCRYPT_N, r: 8, p: 1 });
  return `scrypt$${SCRYPT_N}$${salt.toString('base64url')}$${key.toString('base64url')}`;
}

export async function verifyPassword(password, stored) {
  const [scheme, n, salt, key] = String(stored).split('$');
  if (scheme !== 'scrypt' || !salt || !key) return false;
  const expected = Buffer.from(key, 'base64url');
  const actual = await scrypt(String(password), Buffer.from(salt, 'base64url'), expected.length, {
    N: Number(n),
    r: 8,
    p: 1,
  });
  return crypto.timingSafeEqual(actual, expected);
}

// RFC 6238 time-based codes (SHA-1, 30 s, 6 digits), the form authenticator apps use.
const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

export function base32Decode(text) {
  let bits = '';
  for (const ch of text.replace(/=+$/, '').toUpperCase()) {
    const v = BASE32.indexOf(ch);
    if (v < 0) throw new Error('bad base32');
    bits += v.toString(2).padStart(5, '0');
  }
  const bytes = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) bytes.push(parseInt(bits.slice(i, i + 8), 2));
  return Buffer.from(bytes);
}

export function totpCode(secretBase32, timeMs = Date.now(), step = 30) {
  const counter = Math.floor(timeMs / 1000 / step);
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(counter));
  const mac = crypto.createHmac('sha1', base32Decode(secretBase32)).update(msg).digest();
  const offset = mac[mac.length - 1] & 0xf;
  const value = (mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000;
  return value.toString().padStart(6, '0');
}

/** Accepts the current code and the neighbouring steps, for clocks a little apart. */
export function totpMatches(secretBase32, code, timeMs = Date.now()) {
  const c = String(code);
  return [-1, 0, 1].some((k) => safeEqual(totpCode(secretBase32, timeMs + k * 30_000), c));
}

export function isLoopbackAddress(address) {
  if (!address) return false;
  return address === '::1' || address.startsWith('127.') || address.startsWith('::ffff:127.');
}

export function isAllowedOrigin(origin) {
  if (origin === 'app://localhost') return true;
  return /^https?:\/\/(127\.\d{1,3}\.\d{1,3}\.\d{1,3}|localhost|\[::1\])(:\d{1,5})?$/.test(origin);
}

export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function text(value, field, { min = 0, max = 4000, optional = false, trim = true } = {}) {
  if (value === undefined || value === null) {
    if (optional) return value;
    fail(400, `Поле ${field} обязательно`);
  }
  if (typeof value !== 'string') fail(400, `Поле ${field} должно быть строкой`);
  const v = trim ? value.trim() : value;
  if (v.length < min)
    fail(400, min <= 1 ? `Поле ${field} не может быть пустым` : `Поле ${field}: не короче ${min} символов`);
  if (v.length > max) fail(400, `Поле ${field}: не длиннее ${max} символов`);
  return v;
}
