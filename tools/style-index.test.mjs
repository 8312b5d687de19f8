// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { importsOf, INDEX_NAME, partialsIn, STYLES_DIR, styleIndex } from './style-index.mjs';

const index = (...paths) => paths.map((p) => `@import "./${p}";`).join('\n');

describe('styleIndex', () => {
  it.each([
    [
      'lists a new partial at the end of its layer',
      ['core/ui/b.css', 'home/x.css', 'core/ui/a.css'],
      index('core/ui/b.css', 'home/x.css'),
      ['core/ui/b.css', 'core/ui/a.css', 'home/x.css'],
    ],
    ['drops a partial that is gone', ['core/ui/a.css'], index('core/ui/a.css', 'core/ui/gone.css'), ['core/ui/a.css']],
    [
      'keeps a hand-set order inside a layer',
      ['servers/z.css', 'servers/a.css'],
      index('servers/z.css', 'servers/a.css'),
      ['servers/z.css', 'servers/a.css'],
    ],
    [
      'puts the layers in their order whatever the list says',
      ['shared/rows.css', 'home/h.css', 'servers/s.css', 'core/app/w.css', 'core/ui/u.css', 'tokens.css'],
      index('shared/rows.css', 'home/h.css', 'tokens.css', 'servers/s.css', 'core/ui/u.css', 'core/app/w.css'),
      ['tokens.css', 'core/ui/u.css', 'core/app/w.css', 'servers/s.css', 'home/h.css', 'shared/rows.css'],
    ],
    [
      'orders the features as they import',
      ['home/a.css', 'voice/a.css', 'messages/a.css', 'shell/a.css', 'servers/a.css'],
      '',
      ['servers/a.css', 'messages/a.css', 'voice/a.css', 'shell/a.css', 'home/a.css'],
    ],
  ])('%s', (_, partials, current, expected) => {
    expect(importsOf(styleIndex(partials, current))).toEqual(expected);
  });

  it('refuses a partial that no layer holds', () => {
    expect(() => styleIndex(['widgets/odd.css'])).toThrow(/no layer holds widgets\/odd\.css/);
  });

  it('gives the same text again from its own output', () => {
    const once = styleIndex(['tokens.css', 'home/a.css', 'core/ui/b.css']);
    expect(styleIndex(['tokens.css', 'home/a.css', 'core/ui/b.css'], once)).toBe(once);
  });
});

describe('the checked-in index', () => {
  const current = readFileSync(join(STYLES_DIR, INDEX_NAME), 'utf8');

  it('imports every partial of client/styles once, as the tool writes it (run node tools/style-index.mjs)', () => {
    const partials = partialsIn();
    expect(importsOf(current).sort()).toEqual([...partials].sort());
    expect(current).toBe(styleIndex(partials, current));
  });
});
