// Reads the style sheet's sources as the build does (the partials inlined at their @import)
// and splits them into rules, for tests that check the sheet's own contract.
import { readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';

export interface Declaration {
  property: string;
  value: string;
  important: boolean;
}

export interface StyleRule {
  selector: string;
  /** Enclosing at-rules, outermost first, such as `@media (prefers-reduced-motion: reduce)`. */
  context: string[];
  declarations: Declaration[];
  /** Position in the sheet, for order-sensitive checks. */
  index: number;
}

export interface ParsedSheet {
  rules: StyleRule[];
  keyframes: string[];
  /** The declarations of every keyframe step, for checks on values. */
  keyframeDeclarations: Declaration[];
  imports: string[];
}

export interface Partial {
  /** Path below the folder of the sheet that imports it, such as `home/friends.css`. */
  name: string;
  source: string;
}

/** The files that hold the sheet's rules, in the order the sheet inlines them. */
export function partials(file: string, root = dirname(file)): Partial[] {
  const text = readFileSync(file, 'utf8');
  const imported = [...text.matchAll(/@import\s+(?:url\()?["']([^"']+)["']\)?\s*;/g)].map((m) => m[1]);
  if (imported.length === 0) return [{ name: relative(root, file), source: text }];
  return imported.flatMap((path) => partials(join(dirname(file), path), root));
}

/** The sheet's text with every local @import replaced by the file it names. */
export function inlineImports(file: string, seen = new Set<string>()): string {
  if (seen.has(file)) throw new Error(`import cycle at ${file}`);
  seen.add(file);
  const text = readFileSync(file, 'utf8');
  return text.replace(/@import\s+(?:url\()?["']([^"']+)["']\)?\s*;/g, (_, path: string) =>
    inlineImports(join(dirname(file), path), seen),
  );
}

function stripComments(css: string): string {
  return css.replace(/\/\*[\s\S]*?\*\//g, '');
}

function splitDeclarations(body: string): Declaration[] {
  const out: Declaration[] = [];
  let depth = 0;
  let quote = '';
  let start = 0;
  const push = (chunk: string) => {
    const colon = chunk.indexOf(':');
    if (colon < 0) return;
    let value = chunk.slice(colon + 1).trim();
    const important = /!important\s*$/i.test(value);
    if (important) value = value.replace(/\s*!important\s*$/i, '');
    out.push({ property: chunk.slice(0, colon).trim(), value, important });
  };
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (quote) {
      if (c === quote) quote = '';
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (c === ';' && depth === 0) {
      push(body.slice(start, i));
      start = i + 1;
    }
  }
  push(body.slice(start));
  return out;
}

export function parseSheet(source: string): ParsedSheet {
  const css = stripComments(source);
  const rules: StyleRule[] = [];
  const keyframes: string[] = [];
  const keyframeDeclarations: Declaration[] = [];
  const imports: string[] = [];
  const stack: string[] = [];
  let at = 0;
  let head = '';
  while (at < css.length) {
    const c = css[at];
    if (c === '{') {
      const prelude = head.trim();
      head = '';
      at++;
      const keyframe = /^@keyframes\s+([\w-]+)/.exec(prelude);
      if (keyframe || prelude.startsWith('@font-face')) {
        if (keyframe) keyframes.push(keyframe[1]);
        let depth = 1;
        const start = at;
        while (at < css.length && depth > 0) {
          if (css[at] === '{') depth++;
          else if (css[at] === '}') depth--;
          at++;
        }
        for (const [, step] of css.slice(start, at - 1).matchAll(/\{([^{}]*)\}/g))
          keyframeDeclarations.push(...splitDeclarations(step));
        continue;
      }
      if (prelude.startsWith('@')) {
        stack.push(prelude);
        continue;
      }
      const end = css.indexOf('}', at);
      const body = css.slice(at, end);
      if (body.includes('{')) throw new Error(`nested rule inside "${prelude}"`);
      rules.push({
        selector: prelude.replace(/\s+/g, ' '),
        context: [...stack],
        declarations: splitDeclarations(body),
        index: rules.length,
      });
      at = end + 1;
    } else if (c === '}') {
      stack.pop();
      head = '';
      at++;
    } else if (c === ';' && head.trim().startsWith('@')) {
      imports.push(head.trim());
      head = '';
      at++;
    } else {
      head += c;
      at++;
    }
  }
  return { rules, keyframes, keyframeDeclarations, imports };
}

/** The selectors of a selector list: split at its top-level commas, not those inside :is() or :where(). */
export function selectorParts(selector: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < selector.length; i++) {
    const c = selector[i];
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (c === ',' && depth === 0) {
      parts.push(selector.slice(start, i).trim());
      start = i + 1;
    }
  }
  parts.push(selector.slice(start).trim());
  return parts;
}

/** Colour literals in a value: hex colours, rgb()/hsl() forms and colour keywords (not custom property names such as `--white`). */
export function colourLiterals(value: string): string[] {
  const withoutUrls = value.replace(/url\([^)]*\)/g, '').replace(/--[\w-]+/g, '');
  const found =
    withoutUrls.match(/#[0-9a-fA-F]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color)\([^)]*\)/g) ?? [];
  const keywords =
    withoutUrls.match(
      /\b(?:white|black|red|green|blue|yellow|orange|purple|gray|grey|silver|gold|pink|navy|maroon)\b/g,
    ) ?? [];
  return [...found, ...keywords].map((c) => c.toLowerCase());
}
