import { describe, expect, it } from 'vitest';
import { shownFileName } from './fileNames';

describe('shownFileName', () => {
  it.each([
    ['a right-to-left override that makes an .exe read as .jpg', '\u202Egpj.exe', 'gpj.exe'],
    [
      'every embedding, override and isolate control',
      'a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069.txt',
      'abcdefghi.txt',
    ],
    ['a plain name', 'отчёт 2026.pdf', 'отчёт 2026.pdf'],
    // Marks and joiners that are no overrides stay: they are part of names in some scripts.
    ['the left-to-right mark and a zero-width joiner', 'a\u200Eb\u200Dc.png', 'a\u200Eb\u200Dc.png'],
    ['the neighbours of the ranges', '\u2029x\u2065y\u206A', '\u2029x\u2065y\u206A'],
  ])('%s', (_, name, shown) => {
    expect(shownFileName(name)).toBe(shown);
  });
});
