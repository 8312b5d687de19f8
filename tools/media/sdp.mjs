// The little the media server reads from session descriptions and ICE candidates.
import { isIP } from 'node:net';

const DIRECTIONS = new Set(['sendrecv', 'sendonly', 'recvonly', 'inactive']);

/**
 * The media sections of a description in order: kind, mid, the direction as the description's
 * author states it, the port (0 = rejected or stopped) and the first `a=msid` (stream and track id).
 */
export function mediaSections(sdp) {
  const sections = [];
  let current = null;
  for (const line of String(sdp).split(/\r?\n/)) {
    if (line.startsWith('m=')) {
      const [kind, port] = line.slice(2).split(' ');
      current = { kind, port: Number(port), mid: null, direction: 'sendrecv', streamId: null, trackId: null };
      sections.push(current);
    } else if (current && line.startsWith('a=')) {
      const [name, ...rest] = line.slice(2).split(':');
      const value = rest.join(':');
      if (name === 'mid') current.mid = value;
      else if (DIRECTIONS.has(name)) current.direction = name;
      else if (name === 'msid' && current.trackId === null) {
        const [streamId, trackId] = value.split(' ');
        current.streamId = streamId ?? null;
        current.trackId = trackId ?? null;
      }
    }
  }
  return sections;
}

/** Whether the author of the description sends media in this section. */
export const authorSends = (section) =>
  section.port !== 0 && (section.direction === 'sendonly' || section.direction === 'sendrecv');

/** Whether the author of the description asks to receive media in this section. */
export const authorReceives = (section) =>
  section.port !== 0 && (section.direction === 'recvonly' || section.direction === 'sendrecv');

/**
 * Keeps one encoding of each simulcast section: the last of its `a=simulcast:send` list (the
 * client lists them from the lowest resolution up), and its `a=rid` line. The server forwards one
 * encoding per track; a sender whose offer is answered with one stream id sends only that one.
 */
export function keepTopEncoding(sdp) {
  const lines = String(sdp).split(/(?<=\n)/);
  const out = [];
  let section = [];
  const flush = () => {
    const simulcast = section.find((l) => l.startsWith('a=simulcast:send '));
    if (simulcast) {
      const list = simulcast.trim().slice('a=simulcast:send '.length).split(' ')[0];
      const top = list.split(';').pop().split(',')[0].replace(/^~/, '');
      const eol = simulcast.endsWith('\r\n') ? '\r\n' : '\n';
      section = section
        .filter((l) => !l.startsWith('a=rid:') || l.startsWith(`a=rid:${top} `))
        .map((l) => (l === simulcast ? `a=simulcast:send ${top}${eol}` : l));
    }
    out.push(...section);
    section = [];
  };
  for (const line of lines) {
    if (line.startsWith('m=')) flush();
    section.push(line);
  }
  flush();
  return out.join('');
}

/** Whether an address is a loopback IP literal (127.0.0.0/8 or ::1). */
export function isLoopbackAddress(address) {
  const family = isIP(address);
  if (family === 4) return address.startsWith('127.');
  if (family === 6) return address === '::1' || address === '0:0:0:0:0:0:0:1';
  return false;
}

/**
 * Whether a trickled candidate may be used: UDP on a loopback IP literal. Host names (mDNS
 * `.local` names among them) and every other address are refused, so the server never sends a
 * packet off this machine.
 */
export function isUsableCandidate(candidate) {
  const fields = String(candidate ?? '')
    .replace(/^a=/, '')
    .replace(/^candidate:/, '')
    .trim()
    .split(/\s+/);
  // foundation component transport priority address port "typ" type …
  if (fields.length < 8 || fields[6] !== 'typ') return false;
  return fields[2].toLowerCase() === 'udp' && isLoopbackAddress(fields[4]);
}
