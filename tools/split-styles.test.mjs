// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { classUser, splitSheet } from './split-styles.mjs';

// Blanks between rules are the parser's choice.
const compact = (css) =>
  css
    .replace(/\s+/g, ' ')
    .replace(/\s*([{}])\s*/g, '$1')
    .trim();

describe('classUser', () => {
  const used = classUser('className:`chat-row is-${state}`,title:"icon-button"');
  it.each([
    ['chat-row', true],
    ['icon-button', true],
    ['is-open', true],
    ['chat', false],
    ['chat-row-extra', false],
    ['settings-overlay', false],
  ])('%s: %s', (name, expected) => expect(used(name)).toBe(expected));
});

describe('splitSheet', () => {
  const used = (name) => ['app', 'row', 'is-open'].includes(name);

  it('keeps what the first view may use, in order, and moves the rest with its at-rule blocks', () => {
    const css = `:root{--a:1}.app{color:red}.dialog{color:blue}.app .dialog{margin:0}
      @media (max-width:600px){.row{padding:0}.dialog{padding:1px}.dialog-title{padding:2px}}
      @keyframes spin{from{opacity:0}to{opacity:1}}.row.is-open{color:green}.dialog.is-open{color:gray}`;
    const { first, later } = splitSheet(css, used);
    expect(compact(first)).toBe(
      ':root{--a:1}.app{color:red}@media (max-width:600px){.row{padding:0}}' +
        '@keyframes spin{from{opacity:0}to{opacity:1}}.row.is-open{color:green}',
    );
    expect(compact(later)).toBe(
      '.dialog{color:blue}.app .dialog{margin:0}@media (max-width:600px){.dialog{padding:1px}.dialog-title{padding:2px}}' +
        '.dialog.is-open{color:gray}',
    );
  });

  it('cuts a selector list of both kinds in two, so that an override of a later view still comes after its rule', () => {
    const css = '.dialog{animation:spin 1s}@media (prefers-reduced-motion:reduce){.row,.dialog{animation:none}}';
    const { first, later } = splitSheet(css, used);
    expect(compact(first)).toBe('@media (prefers-reduced-motion:reduce){.row{animation:none}}');
    expect(compact(later)).toBe(
      '.dialog{animation:spin 1s}@media (prefers-reduced-motion:reduce){.dialog{animation:none}}',
    );
  });

  it('does not count a class that a selector asks to be absent', () => {
    const { first, later } = splitSheet('.app:not(.dialog){top:0}.dialog:not(.app){top:1px}', used);
    expect(compact(first)).toBe('.app:not(.dialog){top:0}');
    expect(compact(later)).toBe('.dialog:not(.app){top:1px}');
  });

  it('moves nothing when the first view uses every class', () => {
    const css = '.app{color:red}@media print{.row{display:none}}';
    expect(splitSheet(css, () => true)).toEqual({ first: css, later: '' });
  });
});
