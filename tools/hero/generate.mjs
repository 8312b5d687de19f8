// Draws the welcome screen's background: the client's window floating over an orbit scene,
// in the theme's palette (deep red, cream, black, gold). Deterministic, so a rerun gives
// the same pixels.
// Usage: node tools/hero/generate.mjs [output file]
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { encodePng } from './png.mjs';
import { seededRandom } from '../random.mjs';

export const WIDTH = 1672;
export const HEIGHT = 941;

const HERE = dirname(fileURLToPath(import.meta.url));
export const DEFAULT_OUT = join(HERE, '..', '..', 'client', 'assets-src', 'hero-zorvant.png');

// Theme colours as [r, g, b].
const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];
export const PALETTE = {
  ink: hex('#111110'),
  body: hex('#141414'),
  app: hex('#191917'),
  panel: hex('#20201d'),
  panelDeep: hex('#181713'),
  surface: hex('#24211d'),
  input: hex('#28241f'),
  border: hex('#3d3932'),
  brand: hex('#c0182a'),
  brandDeep: hex('#7f171c'),
  accent: hex('#d9a441'),
  cream: hex('#f6efe0'),
  creamWarm: hex('#f3e6c6'),
  muted: hex('#a89d87'),
};

const clamp01 = (v) => (v < 0 ? 0 : v > 1 ? 1 : v);

class Canvas {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.px = new Float32Array(width * height * 3);
  }

  blend(x, y, [r, g, b], alpha) {
    if (alpha <= 0 || x < 0 || y < 0 || x >= this.width || y >= this.height) return;
    const i = (y * this.width + x) * 3;
    const p = this.px;
    p[i] += (r - p[i]) * alpha;
    p[i + 1] += (g - p[i + 1]) * alpha;
    p[i + 2] += (b - p[i + 2]) * alpha;
  }

  /** Paints `colour` over a box, with the coverage given per pixel centre by `cover(x, y)`. */
  shade(x0, y0, x1, y1, colour, cover) {
    const xa = Math.max(0, Math.floor(x0));
    const ya = Math.max(0, Math.floor(y0));
    const xb = Math.min(this.width, Math.ceil(x1));
    const yb = Math.min(this.height, Math.ceil(y1));
    for (let y = ya; y < yb; y++) {
      for (let x = xa; x < xb; x++)
        this.blend(x, y, typeof colour === 'function' ? colour(x, y) : colour, cover(x + 0.5, y + 0.5));
    }
  }

  roundRect(x, y, w, h, r, colour, alpha = 1) {
    const cx = x + w / 2;
    const cy = y + h / 2;
    this.shade(x - 1, y - 1, x + w + 1, y + h + 1, colour, (px, py) => {
      const qx = Math.abs(px - cx) - w / 2 + r;
      const qy = Math.abs(py - cy) - h / 2 + r;
      const d = Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
      return clamp01(0.5 - d) * alpha;
    });
  }

  circle(cx, cy, r, colour, alpha = 1) {
    this.shade(
      cx - r - 1,
      cy - r - 1,
      cx + r + 1,
      cy + r + 1,
      colour,
      (px, py) => clamp01(r + 0.5 - Math.hypot(px - cx, py - cy)) * alpha,
    );
  }

  glow(cx, cy, r, colour, alpha) {
    this.shade(cx - r, cy - r, cx + r, cy + r, colour, (px, py) => {
      const t = 1 - Math.hypot(px - cx, py - cy) / r;
      return t > 0 ? t * t * alpha : 0;
    });
  }

  /** An ellipse's outline of width `line`, turned by `angle` radians; `dash` hides part of it. */
  ellipseRing(cx, cy, rx, ry, angle, line, colour, alpha = 1, dash = 0) {
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    const reach = Math.max(rx, ry) + line + 2;
    this.shade(cx - reach, cy - reach, cx + reach, cy + reach, colour, (px, py) => {
      const dx = px - cx;
      const dy = py - cy;
      const u = dx * cos + dy * sin;
      const v = -dx * sin + dy * cos;
      const k = Math.hypot(u / rx, v / ry);
      if (k === 0) return 0;
      // Distance to the outline, close enough for thin rings.
      const grad = Math.hypot(u / (rx * rx), v / (ry * ry)) / k;
      const d = Math.abs(k - 1) / grad;
      let a = clamp01(line / 2 + 0.5 - d) * alpha;
      if (dash > 0 && Math.floor(((Math.atan2(v / ry, u / rx) + Math.PI) / (2 * Math.PI)) * dash) % 2 === 1) a = 0;
      return a;
    });
  }
}

const mix = (a, b, t) => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];

function drawBackdrop(c) {
  const { body, ink, brandDeep } = PALETTE;
  c.shade(
    0,
    0,
    c.width,
    c.height,
    (x, y) => mix(mix(body, ink, y / c.height), brandDeep, 0.35 * clamp01(1 - x / c.width) * (y / c.height)),
    () => 1,
  );
  c.glow(260, 860, 760, PALETTE.brand, 0.42);
  c.glow(1460, 120, 620, PALETTE.accent, 0.22);
  c.glow(1120, 520, 520, PALETTE.brandDeep, 0.3);
}

function drawOrbits(c, rnd) {
  const cx = 1240;
  const cy = 420;
  c.ellipseRing(cx, cy, 520, 520, 0, 1.5, PALETTE.creamWarm, 0.12);
  c.ellipseRing(cx, cy, 760, 760, 0, 1.5, PALETTE.accent, 0.14, 180);
  for (let i = 0; i < 140; i++) {
    const x = rnd() * c.width;
    const y = rnd() * c.height;
    const r = 0.6 + rnd() * 1.4;
    c.circle(x, y, r, rnd() < 0.25 ? PALETTE.accent : PALETTE.cream, 0.25 + rnd() * 0.6);
  }
  // The satellite on the inner orbit.
  const a = -0.55;
  c.glow(cx + 520 * Math.cos(a), cy + 520 * Math.sin(a), 26, PALETTE.accent, 0.6);
  c.circle(cx + 520 * Math.cos(a), cy + 520 * Math.sin(a), 5, PALETTE.accent);
}

function drawPlanet(c, cx, cy, r) {
  const tilt = (-36 * Math.PI) / 180;
  c.glow(cx, cy, r * 2.1, PALETTE.brand, 0.35);
  // Back half of the ring, then the planet, then the front half over it.
  c.ellipseRing(cx, cy, r * 1.55, r * 0.52, tilt, 7, PALETTE.accent, 0.55);
  c.shade(
    cx - r - 1,
    cy - r - 1,
    cx + r + 1,
    cy + r + 1,
    (x, y) => {
      const t = clamp01(((x - cx) * 0.6 + (y - cy) * 0.8) / (2 * r) + 0.5);
      return mix(PALETTE.accent, PALETTE.brandDeep, t);
    },
    (px, py) => clamp01(r + 0.5 - Math.hypot(px - cx, py - cy)),
  );
  const cos = Math.cos(tilt);
  const sin = Math.sin(tilt);
  c.shade(cx - r * 1.7, cy - r * 1.7, cx + r * 1.7, cy + r * 1.7, PALETTE.creamWarm, (px, py) => {
    const dx = px - cx;
    const dy = py - cy;
    const v = -dx * sin + dy * cos;
    if (v < 0) return 0; // the front half passes below the planet's centre line
    const u = dx * cos + dy * sin;
    const k = Math.hypot(u / (r * 1.55), v / (r * 0.52));
    return clamp01(4 - Math.abs(k - 1) * r * 0.55) * 0.9;
  });
}

function textLine(c, x, y, w, colour, alpha) {
  c.roundRect(x, y, w, 9, 4.5, colour, alpha);
}

/** The client's window: rail, channel panel, chat with messages and composer, member panel. */
function drawWindow(c, x, y, w, h, rnd) {
  const { ink, app, panel, panelDeep, input, border, brand, accent, cream, muted } = PALETTE;
  c.roundRect(x + 10, y + 24, w, h, 16, [0, 0, 0], 0.45); // shadow
  c.roundRect(x - 1, y - 1, w + 2, h + 2, 15, border);
  c.roundRect(x, y, w, h, 14, app);

  const rail = 64;
  c.roundRect(x, y, rail + 14, h, 14, ink);
  c.shade(x + rail, y, x + rail + 14, y + h, ink, () => 1);
  c.roundRect(x + 12, y + 16, 40, 38, 8, brand);
  c.roundRect(x + 11, y + 15, 42, 40, 9, accent, 0.35);
  c.roundRect(x + 12, y + 16, 40, 38, 8, brand);
  c.circle(x + 32, y + 35, 8, cream, 0.9);
  for (let i = 0; i < 5; i++) {
    const py = y + 72 + i * 50;
    c.roundRect(x + 14, py, 36, 36, i === 1 ? 12 : 10, i === 1 ? accent : panel, i === 1 ? 0.85 : 1);
    if (i === 1) c.roundRect(x + 2, py + 6, 4, 24, 2, accent);
  }

  const chanX = x + rail + 14;
  const chanW = 190;
  c.shade(chanX, y, chanX + chanW, y + h, panel, () => 1);
  textLine(c, chanX + 16, y + 22, 110, cream, 0.85);
  textLine(c, chanX + 16, y + 40, 70, muted, 0.5);
  c.shade(chanX, y + 64, chanX + chanW, y + 65, border, () => 1);
  for (let i = 0; i < 9; i++) {
    const ry = y + 82 + i * 30;
    if (i === 2) c.roundRect(chanX + 8, ry - 7, chanW - 16, 24, 6, accent, 0.16);
    c.circle(chanX + 22, ry + 5, 3, i === 2 ? accent : muted, 0.7);
    textLine(c, chanX + 34, ry + 1, 50 + rnd() * 80, i === 2 ? cream : muted, i === 2 ? 0.9 : 0.45);
  }
  c.shade(chanX, y + h - 52, chanX + chanW, y + h, panelDeep, () => 1);
  c.circle(chanX + 28, y + h - 26, 14, brand);
  textLine(c, chanX + 50, y + h - 31, 80, cream, 0.7);

  const right = 170;
  const chatX = chanX + chanW + 4;
  const chatW = w - (chatX - x) - right - 4;
  c.shade(chatX - 4, y, chatX, y + h, panelDeep, () => 1);
  textLine(c, chatX + 20, y + 26, 140, cream, 0.8);
  c.shade(chatX, y + 64, chatX + chatW, y + 65, border, () => 1);
  const authors = [brand, accent, brand, [0x3b, 0xa5, 0x5d], accent, brand];
  let my = y + 88;
  for (let i = 0; i < 6 && my < y + h - 120; i++) {
    c.roundRect(chatX + 20, my, 32, 32, 6, authors[i]);
    textLine(c, chatX + 66, my + 2, 70 + rnd() * 40, i % 2 ? accent : cream, 0.85);
    const lines = 1 + Math.floor(rnd() * 2);
    for (let l = 0; l < lines; l++)
      textLine(c, chatX + 66, my + 20 + l * 16, chatW * (0.35 + rnd() * 0.45), PALETTE.creamWarm, 0.4);
    my += 40 + lines * 16;
  }
  c.roundRect(chatX + 18, y + h - 64, chatW - 36, 44, 6, border);
  c.roundRect(chatX + 19, y + h - 63, chatW - 38, 42, 6, input);
  textLine(c, chatX + 34, y + h - 47, 160, muted, 0.4);
  c.roundRect(chatX + chatW - 62, y + h - 58, 32, 32, 6, accent);

  const rightX = x + w - right;
  c.shade(rightX - 4, y, rightX, y + h, panelDeep, () => 1);
  c.roundRect(rightX, y, right, h, 14, panel);
  c.shade(rightX, y, rightX + 14, y + h, panel, () => 1);
  c.roundRect(rightX + 14, y + 18, right - 28, 64, 10, brand, 0.85);
  c.roundRect(rightX + 14, y + 18, right - 28, 64, 10, PALETTE.brandDeep, 0.35);
  for (let i = 0; i < 7; i++) {
    const ry = y + 110 + i * 34;
    c.circle(rightX + 30, ry, 12, i % 3 === 0 ? accent : muted, i % 3 === 0 ? 1 : 0.55);
    c.circle(rightX + 39, ry + 9, 4, i < 3 ? [0x62, 0xd2, 0x6f] : [0x70, 0x75, 0x6c]);
    textLine(c, rightX + 52, ry - 4, 50 + rnd() * 40, i < 3 ? cream : muted, 0.6);
  }
}

export function renderHero() {
  const c = new Canvas(WIDTH, HEIGHT);
  const rnd = seededRandom(0x20726f76);
  drawBackdrop(c);
  drawOrbits(c, rnd);
  drawPlanet(c, 1400, 140, 78);
  drawWindow(c, 640, 250, 900, 560, rnd);
  // A little grain keeps the wide gradients from banding.
  const rgb = new Uint8Array(WIDTH * HEIGHT * 3);
  for (let i = 0; i < rgb.length; i += 3) {
    const grain = (rnd() - 0.5) * 3;
    for (let k = 0; k < 3; k++) rgb[i + k] = Math.max(0, Math.min(255, Math.round(c.px[i + k] + grain)));
  }
  return { width: WIDTH, height: HEIGHT, rgb };
}

export function generateHero(file = DEFAULT_OUT) {
  const { width, height, rgb } = renderHero();
  mkdirSync(dirname(file), { recursive: true });
  const png = encodePng(width, height, rgb);
  writeFileSync(file, png);
  return png;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const file = process.argv[2] ?? DEFAULT_OUT;
  const png = generateHero(file);
  console.log(`${file}: ${png.length} bytes`);
}
