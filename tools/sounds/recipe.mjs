// The interface sounds as note lists. A part is a note { f, ms, amp } or a silence { ms }.
export const SAMPLE_RATE = 44100;

const note = (f, ms, amp) => ({ f, ms, amp });
const rest = (ms) => ({ ms });

export const SOUNDS = {
  message: [note(880, 55, 0.28), rest(20), note(1174, 70, 0.24)],
  mention: [note(1046, 60, 0.34), rest(20), note(1568, 90, 0.3)],
  'voice-join': [note(523, 70, 0.32), rest(10), note(784, 110, 0.3)],
  'voice-leave': [note(784, 70, 0.32), rest(10), note(523, 130, 0.3)],
  'user-join': [note(659, 50, 0.2), rest(10), note(880, 70, 0.18)],
  'user-leave': [note(880, 50, 0.2), rest(10), note(659, 90, 0.18)],
  mute: [note(440, 60, 0.26)],
  unmute: [note(660, 60, 0.26)],
  deafen: [note(330, 80, 0.26)],
  undeafen: [note(494, 80, 0.26)],
  'stream-start': [note(523, 50, 0.26), note(659, 50, 0.26), note(880, 100, 0.28)],
  'stream-stop': [note(880, 50, 0.26), note(659, 50, 0.26), note(523, 110, 0.28)],
  'friend-request': [note(698, 90, 0.28), rest(30), note(932, 130, 0.26)],
};

/** Samples in a part of `ms` milliseconds; integer arithmetic so no rounding creeps in. */
export function partLength(ms) {
  return Math.floor((ms * SAMPLE_RATE) / 1000);
}

/** One sample of a note: a sine under a sin^0.6 swell, truncated toward zero. */
export function noteSample(f, amp, k, n) {
  const swell = Math.sin((Math.PI * k) / n);
  return Math.trunc(amp * 32767 * Math.pow(swell, 0.6) * Math.sin((2 * Math.PI * f * k) / SAMPLE_RATE));
}

export function renderSamples(parts) {
  const total = parts.reduce((sum, p) => sum + partLength(p.ms), 0);
  const samples = new Int16Array(total);
  let at = 0;
  for (const part of parts) {
    const n = partLength(part.ms);
    if (part.f !== undefined) {
      for (let k = 0; k < n; k++) samples[at + k] = noteSample(part.f, part.amp, k, n);
    }
    at += n;
  }
  return samples;
}

/** A mono 16-bit PCM RIFF WAVE file: the fmt chunk and the data chunk, nothing else. */
export function encodeWav(samples) {
  const dataLength = samples.length * 2;
  const out = Buffer.alloc(44 + dataLength);
  out.write('RIFF', 0, 'ascii');
  out.writeUInt32LE(36 + dataLength, 4);
  out.write('WAVE', 8, 'ascii');
  out.write('fmt ', 12, 'ascii');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(SAMPLE_RATE, 24);
  out.writeUInt32LE(SAMPLE_RATE * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36, 'ascii');
  out.writeUInt32LE(dataLength, 40);
  for (let i = 0; i < samples.length; i++) out.writeInt16LE(samples[i], 44 + i * 2);
  return out;
}

export function renderSound(name) {
  const parts = SOUNDS[name];
  if (!parts) throw new Error(`unknown sound ${name}`);
  return encodeWav(renderSamples(parts));
}
