import { describe, expect, it } from 'vitest';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEFAULT_OUT as COMMITTED, generateSounds } from './generate.mjs';

// Written out independently of the generator: [event, file bytes, samples, parts].
// A part is [hz, ms, amplitude] for a note or [0, ms] for a silence.
// prettier-ignore
const CASES = [
  ['message', 12832, 6394, [[880, 55, 0.28], [0, 20], [1174, 70, 0.24]]],
  ['mention', 15038, 7497, [[1046, 60, 0.34], [0, 20], [1568, 90, 0.3]]],
  ['voice-join', 16802, 8379, [[523, 70, 0.32], [0, 10], [784, 110, 0.3]]],
  ['voice-leave', 18566, 9261, [[784, 70, 0.32], [0, 10], [523, 130, 0.3]]],
  ['user-join', 11510, 5733, [[659, 50, 0.2], [0, 10], [880, 70, 0.18]]],
  ['user-leave', 13274, 6615, [[880, 50, 0.2], [0, 10], [659, 90, 0.18]]],
  ['mute', 5336, 2646, [[440, 60, 0.26]]],
  ['unmute', 5336, 2646, [[660, 60, 0.26]]],
  ['deafen', 7100, 3528, [[330, 80, 0.26]]],
  ['undeafen', 7100, 3528, [[494, 80, 0.26]]],
  ['stream-start', 17684, 8820, [[523, 50, 0.26], [659, 50, 0.26], [880, 100, 0.28]]],
  ['stream-stop', 18566, 9261, [[880, 50, 0.26], [659, 50, 0.26], [523, 110, 0.28]]],
  ['friend-request', 22094, 11025, [[698, 90, 0.28], [0, 30], [932, 130, 0.26]]],
];

function expectedSamples(parts) {
  const out = [];
  for (const [hz, ms, amp] of parts) {
    const n = Math.floor((ms * 44100) / 1000);
    for (let k = 0; k < n; k++) {
      if (hz === 0) out.push(0);
      else {
        const s = Math.sin((Math.PI * k) / n) ** 0.6;
        // + 0 turns the -0 of a truncated small negative into the 0 a file holds.
        out.push(Math.trunc(amp * 32767 * s * Math.sin((2 * Math.PI * hz * k) / 44100)) + 0);
      }
    }
  }
  return out;
}

function parseWav(bytes) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => bytes.subarray(at, at + 4).toString('ascii');
  const samples = [];
  for (let at = 44; at < bytes.length; at += 2) samples.push(v.getInt16(at, true));
  return {
    riff: tag(0),
    riffLength: v.getUint32(4, true),
    wave: tag(8),
    fmt: tag(12),
    fmtLength: v.getUint32(16, true),
    format: v.getUint16(20, true),
    channels: v.getUint16(22, true),
    rate: v.getUint32(24, true),
    byteRate: v.getUint32(28, true),
    blockAlign: v.getUint16(32, true),
    bits: v.getUint16(34, true),
    data: tag(36),
    dataLength: v.getUint32(40, true),
    samples,
  };
}

const out = mkdtempSync(join(tmpdir(), 'zorvant-sounds-'));
try {
  generateSounds(out);
} catch (error) {
  rmSync(out, { recursive: true, force: true });
  throw error;
}
const generated = Object.fromEntries(CASES.map(([name]) => [name, readFileSync(join(out, `${name}.wav`))]));
rmSync(out, { recursive: true, force: true });

describe('interface sounds', () => {
  it('writes exactly the thirteen events', () => {
    expect(Object.keys(generated).sort()).toEqual(CASES.map(([n]) => n).sort());
    expect(
      readdirSync(COMMITTED)
        .filter((f) => f.endsWith('.wav'))
        .sort(),
    ).toEqual(CASES.map(([n]) => `${n}.wav`).sort());
  });

  describe.each(CASES)('%s', (name, fileBytes, sampleCount, parts) => {
    const bytes = generated[name];
    const wav = parseWav(bytes);

    it('has the two-chunk PCM mono 16-bit 44.1 kHz header', () => {
      expect(bytes.length).toBe(fileBytes);
      expect(wav).toMatchObject({
        riff: 'RIFF',
        riffLength: fileBytes - 8,
        wave: 'WAVE',
        fmt: 'fmt ',
        fmtLength: 16,
        format: 1,
        channels: 1,
        rate: 44100,
        byteRate: 88200,
        blockAlign: 2,
        bits: 16,
        data: 'data',
        dataLength: sampleCount * 2,
      });
      expect(44 + wav.dataLength).toBe(bytes.length);
    });

    it('holds the recipe sample for sample', () => {
      expect(wav.samples).toEqual(expectedSamples(parts));
    });

    it('starts every note on 0 and keeps silences silent', () => {
      let at = 0;
      for (const [hz, ms] of parts) {
        const n = Math.floor((ms * 44100) / 1000);
        const slice = wav.samples.slice(at, at + n);
        if (hz === 0) expect(slice.every((s) => s === 0)).toBe(true);
        else expect(slice[0]).toBe(0);
        at += n;
      }
      expect(at).toBe(sampleCount);
    });

    it('matches the committed copy byte for byte', () => {
      expect(readFileSync(join(COMMITTED, `${name}.wav`)).equals(bytes)).toBe(true);
    });
  });

  it('never goes past 0.34 of full scale, and the first note of mention is the loudest', () => {
    const peak = (samples) => samples.reduce((m, s) => Math.max(m, Math.abs(s)), 0);
    const peaks = Object.fromEntries(CASES.map(([n]) => [n, peak(parseWav(generated[n]).samples)]));
    const loudest = Math.max(...Object.values(peaks));
    expect(loudest).toBeLessThanOrEqual(0.34 * 32767);
    expect(peaks.mention).toBe(loudest);
    const firstNote = parseWav(generated.mention).samples.slice(0, Math.floor((60 * 44100) / 1000));
    expect(peak(firstNote)).toBe(loudest);
  });

  it('gives twins of equal length different contents', () => {
    for (const [a, b] of [
      ['deafen', 'undeafen'],
      ['mute', 'unmute'],
      ['voice-leave', 'stream-stop'],
    ]) {
      expect(generated[a].length).toBe(generated[b].length);
      expect(generated[a].equals(generated[b])).toBe(false);
    }
  });
});
