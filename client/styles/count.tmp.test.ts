import { it } from 'vitest';
import { join } from 'node:path';
import { inlineImports, parseSheet } from './testing/sheet';
import { ALL_CLASS_NAMES } from './classNames';
it('count', () => {
  const s = parseSheet(inlineImports(join(__dirname, 'styles.css')));
  const used = new Set<string>();
  for (const r of s.rules) for (const [, n] of r.selector.matchAll(/\.([a-zA-Z][\w-]*)/g)) used.add(n);
  console.log('rules', s.rules.length, 'keyframes', s.keyframes.length);
  const extra = ['is-role', 'has-attachments', 'is-scrolling'];
  console.log('unstyled', [...ALL_CLASS_NAMES, ...extra].filter((n) => !used.has(n)).join(' '));
  console.log('total names', ALL_CLASS_NAMES.size);
});
