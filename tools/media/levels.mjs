// Active speakers from the audio levels that publishers put into their RTP packets
// (urn:ietf:params:rtp-hdrext:ssrc-audio-level: one byte, the level in -dBov, 0 loudest, 127 silence).

/** The level in -dBov carried by a packet's extensions under `id`, or null. */
export function audioLevelOf(extensions, id) {
  if (id === undefined || id === null) return null;
  const ext = extensions?.find((e) => e.id === id);
  if (!ext || ext.payload.length < 1) return null;
  return ext.payload[0] & 0x7f;
}

export const SPEAKING_DBOV = 50; // louder than -50 dBov counts as speech
export const HOLD_MS = 600; // quiet this long before a speaker stops counting

/**
 * Decides who speaks from the levels seen since the previous `update`: a participant starts when
 * the mean loudness of its packets is above the threshold and stops after `holdMs` of quiet.
 */
export class SpeakerDetector {
  constructor({ thresholdDbov = SPEAKING_DBOV, holdMs = HOLD_MS } = {}) {
    this.threshold = 10 ** (-thresholdDbov / 20);
    this.holdMs = holdMs;
    this.entries = new Map(); // id → { sum, count, active, lastLoud, level }
  }

  observe(id, levelDbov) {
    let entry = this.entries.get(id);
    if (!entry) {
      entry = { sum: 0, count: 0, active: false, lastLoud: -Infinity, level: 0 };
      this.entries.set(id, entry);
    }
    entry.sum += 10 ** (-levelDbov / 20);
    entry.count += 1;
  }

  /** Stops counting a participant (left, or muted); reports it once more when it was speaking. */
  forget(id) {
    const entry = this.entries.get(id);
    this.entries.delete(id);
    return entry?.active ? [{ id, active: false, level: 0 }] : [];
  }

  /** Who speaks now (for a participant who comes in), loudest first. */
  speaking() {
    return [...this.entries]
      .filter(([, entry]) => entry.active)
      .map(([id, entry]) => ({ id, active: true, level: entry.level }))
      .sort((a, b) => b.level - a.level);
  }

  /** The participants whose speaking state changed since the previous call, loudest first. */
  update(now) {
    const changes = [];
    for (const [id, entry] of this.entries) {
      const mean = entry.count > 0 ? entry.sum / entry.count : 0;
      entry.sum = 0;
      entry.count = 0;
      if (mean >= this.threshold) {
        entry.lastLoud = now;
        entry.level = Math.min(1, mean);
      }
      const active = now - entry.lastLoud < this.holdMs;
      if (active !== entry.active) {
        entry.active = active;
        changes.push({ id, active, level: active ? entry.level : 0 });
      }
    }
    return changes.sort((a, b) => b.level - a.level);
  }
}
