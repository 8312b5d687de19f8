// Splits the built style sheet in two: the rules that the main page's first view can use, linked by
// index.html, and the rest (the rules of views that arrive as chunks of their own), fetched with the
// first such chunk. A selector stays in the first sheet unless it names a class that the main page's
// own scripts never mention; a rule's selector list and at-rule blocks are split alike, and both
// sheets keep the rules in their original order.
import { createHash } from 'node:crypto';
import postcss from 'postcss';

/** The meta tag of index.html that names the second sheet. */
export const LATER_STYLES_META = 'zorvant-later-styles';

const CLASS = /\.(-?[_a-zA-Z][\w-]*)/g;
// The start of a class name that scripts build, as in `status-${state}`.
const BUILT_PREFIX = /([a-zA-Z][\w-]*-)\$\{/g;

/**
 * Whether a script text may set `name`: the name occurs in it as a whole word (letters, digits, '_'
 * and '-'), or the script builds names from a prefix of it.
 */
export function classUser(scripts) {
  const prefixes = [...new Set([...scripts.matchAll(BUILT_PREFIX)].map((m) => m[1]))];
  const words = new Set(scripts.match(/[\w-]+/g) ?? []);
  return (name) => words.has(name) || prefixes.some((p) => name.startsWith(p));
}

/**
 * Whether the first view may need a selector: every class it asks an element to have may be set by
 * the first view's scripts (a class under :not() asks for its absence and does not count).
 */
function selectorNeeded(selector, used) {
  const asked = selector.replace(/:not\([^()]*\)/g, '');
  return [...asked.matchAll(CLASS)].every((m) => used(m[1]));
}

/** Splits `css` into the first view's sheet and the later one; `used(name)` tells the classes the first view sets. */
export function splitSheet(css, used) {
  const first = postcss.parse(css);
  const later = postcss.root();
  const moveLater = (node) => {
    // The node's at-rule ancestors come along, as empty copies that are shared by siblings.
    const chain = [];
    for (let p = node.parent; p && p.type !== 'root'; p = p.parent) chain.unshift(p);
    let into = later;
    for (const at of chain) {
      const last = into.last;
      const same = last && last.type === 'atrule' && last.name === at.name && last.params === at.params;
      if (same && last.__copyOf === at) {
        into = last;
      } else {
        const copy = at.clone({ nodes: [] });
        copy.__copyOf = at;
        into.append(copy);
        into = copy;
      }
    }
    into.append(node.remove());
  };
  const moving = [];
  const cut = new Set();
  first.walkRules((rule) => {
    if (cut.has(rule) || (rule.parent?.type === 'atrule' && /keyframes$/i.test(rule.parent.name))) return;
    const needed = rule.selectors.filter((s) => selectorNeeded(s, used));
    if (needed.length === rule.selectors.length) return;
    if (needed.length === 0) {
      moving.push(rule);
      return;
    }
    // A list of both kinds is cut in two: the selectors of later views keep their place among the
    // later sheet's rules, after the rules they override.
    const rest = rule.clone({ selectors: rule.selectors.filter((s) => !needed.includes(s)) });
    rule.selectors = needed;
    rule.after(rest);
    cut.add(rest);
    moving.push(rest);
  });
  moving.forEach(moveLater);
  // At-rule blocks left empty by the move are dropped from the first sheet.
  first.walkAtRules((at) => {
    if (at.nodes && at.nodes.length === 0) at.remove();
  });
  later.walkAtRules((at) => delete at.__copyOf);
  return { first: first.toString(), later: later.toString() };
}

const hashOf = (text) => createHash('sha256').update(text).digest('base64url').slice(0, 8);

/**
 * The build step: splits the one sheet of the build by what the chunk named `mainChunk` sets, writes both sheets under content-hashed names, links the first
 * from every page, names the second in index.html's meta tag and links both from the other pages.
 */
export function splitStylesPlugin({ mainChunk }) {
  return {
    name: 'zorvant-split-styles',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const sheets = Object.values(bundle).filter((f) => f.type === 'asset' && f.fileName.endsWith('.css'));
      if (sheets.length !== 1) throw new Error(`split-styles: expected one style sheet, found ${sheets.length}`);
      const [sheet] = sheets;
      const entry = Object.values(bundle).find((f) => f.type === 'chunk' && f.name === mainChunk);
      if (!entry) throw new Error(`split-styles: no chunk named ${mainChunk}`);
      // The chunks it imports statically are libraries and loaders, which set none of the sheet's classes.
      const { first, later } = splitSheet(String(sheet.source), classUser(entry.code));
      const stem = sheet.fileName.replace(/-[\w-]+\.css$/, '');
      const firstName = `${stem}-${hashOf(first)}.css`;
      const laterName = `${stem}-later-${hashOf(later)}.css`;
      delete bundle[sheet.fileName];
      this.emitFile({ type: 'asset', fileName: firstName, source: first });
      this.emitFile({ type: 'asset', fileName: laterName, source: later });
      const linkOf = (name) => `<link rel="stylesheet" crossorigin href="/${name}">`;
      for (const page of Object.values(bundle)) {
        if (page.type !== 'asset' || !page.fileName.endsWith('.html')) continue;
        const html = String(page.source);
        const link = linkOf(sheet.fileName);
        if (!html.includes(link)) throw new Error(`split-styles: ${page.fileName} does not link ${sheet.fileName}`);
        const replacement =
          page.fileName === 'index.html'
            ? `${linkOf(firstName)}\n    <meta name="${LATER_STYLES_META}" content="/${laterName}">`
            : `${linkOf(firstName)}\n    ${linkOf(laterName)}`;
        page.source = html.replace(link, replacement);
      }
    },
  };
}
