import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { DEFAULT_OUT, renderHero } from './generate.mjs';
import { crc32, decodePng, encodePng } from './png.mjs';

const committed = readFileSync(DEFAULT_OUT);
const decoded = decodePng(committed);

describe('png codec', () => {
  it('computes the standard CRC-32', () => {
    expect(crc32(Buffer.from('IEND'))).toBe(0xae426082);
    expect(crc32(Buffer.from('123456789'))).toBe(0xcbf43926);
  });

  it('reads back what it writes and refuses a damaged file', () => {
    const rgb = new Uint8Array([255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    const png = encodePng(3, 2, rgb);
    const back = decodePng(png);
    expect([back.width, back.height]).toEqual([3, 2]);
    expect([...back.rgb]).toEqual([...rgb]);
    const broken = Buffer.from(png);
    broken[20] ^= 1; // inside IHDR, so its CRC no longer matches
    expect(() => decodePng(broken)).toThrow(/CRC/);
  });
});

describe('welcome image', () => {
  it('is a 1672 × 941 8-bit RGB PNG without interlace', () => {
    expect(decoded).toMatchObject({
      width: 1672,
      height: 941,
      bitDepth: 8,
      colourType: 2,
      compression: 0,
      filter: 0,
      interlace: 0,
    });
    expect(decoded.types[0]).toBe('IHDR');
    expect(decoded.types.at(-1)).toBe('IEND');
    expect(decoded.rgb.length).toBe(1672 * 941 * 3);
  });

  it('is what the generator draws, pixel for pixel', () => {
    const fresh = renderHero();
    expect(Buffer.from(fresh.rgb).equals(decoded.rgb)).toBe(true);
  });

  it('is drawn in the theme palette: deep red, cream, black and gold all show', () => {
    const near = ([r, g, b], [R, G, B]) => Math.abs(r - R) + Math.abs(g - G) + Math.abs(b - B) < 60;
    const families = {
      black: [0x14, 0x14, 0x14],
      red: [0xc0, 0x18, 0x2a],
      gold: [0xd9, 0xa4, 0x41],
      cream: [0xf6, 0xef, 0xe0],
    };
    const counts = Object.fromEntries(Object.keys(families).map((k) => [k, 0]));
    const px = decoded.rgb;
    for (let i = 0; i < px.length; i += 3) {
      const p = [px[i], px[i + 1], px[i + 2]];
      for (const [name, colour] of Object.entries(families)) if (near(p, colour)) counts[name]++;
    }
    const total = 1672 * 941;
    expect(counts.black / total).toBeGreaterThan(0.2);
    for (const name of ['red', 'gold', 'cream']) expect(counts[name], name).toBeGreaterThan(500);
  });
});
