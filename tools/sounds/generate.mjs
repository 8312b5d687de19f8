// Writes every interface sound to client/public/sounds/<event>.wav.
// Usage: node tools/sounds/generate.mjs [output folder]
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { SOUNDS, renderSound } from './recipe.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
export const DEFAULT_OUT = join(HERE, '..', '..', 'client', 'public', 'sounds');

export function generateSounds(outDir = DEFAULT_OUT) {
  mkdirSync(outDir, { recursive: true });
  const written = [];
  for (const name of Object.keys(SOUNDS)) {
    const file = join(outDir, `${name}.wav`);
    writeFileSync(file, renderSound(name));
    written.push(file);
  }
  return written;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  for (const file of generateSounds(process.argv[2] ?? DEFAULT_OUT)) console.log(file);
}
