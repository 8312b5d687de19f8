// Random JSON for property tests of the record checks: seeded, so a failure names the seed that
// repeats it, and biased towards the field names of the records, so that near-valid records come up.

/** A small seeded generator (mulberry32). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const ODD_TEXTS = ['', ' ', 'x', '0', 'null', '<b>', '\u202e', '🙂', 'a'.repeat(300), '__proto__'];
const ODD_NUMBERS = [0, -0, 1, -1, 0.5, 1e308, -1e308, Number.MAX_SAFE_INTEGER, Infinity, -Infinity, NaN];

export interface RandomJson {
  value(depth?: number): unknown;
  /** `base` with some fields replaced by random values, deleted or added. */
  mutate(base: Record<string, unknown>): Record<string, unknown>;
}

/** `keys` are the names that objects are mostly made of. Infinity and NaN stand for what `1e999` parses to. */
export function randomJson(random: () => number, keys: readonly string[]): RandomJson {
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  const key = () => (random() < 0.85 ? pick(keys) : pick(['__proto__', 'constructor', 'toString', `k${random()}`]));
  function value(depth = 3): unknown {
    const roll = random();
    if (depth <= 0 || roll < 0.1) return null;
    if (roll < 0.2) return random() < 0.5;
    if (roll < 0.35) return pick(ODD_NUMBERS);
    if (roll < 0.55) return random() < 0.5 ? pick(ODD_TEXTS) : `t${Math.floor(random() * 1000)}`;
    if (roll < 0.75) return Array.from({ length: Math.floor(random() * 4) }, () => value(depth - 1));
    const object: Record<string, unknown> = {};
    for (let i = Math.floor(random() * 6); i > 0; i -= 1) {
      Object.defineProperty(object, key(), {
        value: value(depth - 1),
        enumerable: true,
        writable: true,
        configurable: true,
      });
    }
    return object;
  }
  function mutate(base: Record<string, unknown>): Record<string, unknown> {
    const copy: Record<string, unknown> = { ...base };
    for (let i = 1 + Math.floor(random() * 3); i > 0; i -= 1) {
      const name = random() < 0.7 ? pick(Object.keys(copy).length > 0 ? Object.keys(copy) : keys) : key();
      if (random() < 0.3) delete copy[name];
      else Object.defineProperty(copy, name, { value: value(2), enumerable: true, writable: true, configurable: true });
    }
    return copy;
  }
  return { value, mutate };
}
