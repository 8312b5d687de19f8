// Which way the client's folders import. Read by the lint rule, which says it at the import, and by
// the import test over the whole tree, which also finds circles; so both enforce the same seams.
import ts from 'typescript';

/** The feature folders in their order: each imports only those before it. */
export const FEATURE_ORDER = ['servers', 'messages', 'voice', 'shell', 'home'];

/** The composition root: the layer above the features that mounts them and starts their work. */
export const APP_FOLDER = 'app';

/** The core's tests and test helpers may set feature stores up; the core's code may not. */
const CORE_TEST = /\.(test|bench)\.tsx?$|^core\/testing\//;

/** The layers from the bottom: a file imports only its own layer and those below it. */
const LAYERS = ['framework', 'core', ...FEATURE_ORDER, APP_FOLDER, 'entry'];

/** The layer of a path relative to client/, or null for what no layer holds (styles, test set-up). */
export function layerOf(path) {
  if (path === APP_FOLDER || path.startsWith(`${APP_FOLDER}/`)) return APP_FOLDER;
  const [top, ...rest] = path.split('/');
  if (rest.length === 0) return /^(main|whatsnew)\.tsx?$/.test(top) ? 'entry' : null;
  return LAYERS.includes(top) ? top : null;
}

const ORDER_TEXT = FEATURE_ORDER.join(' < ');

/**
 * Why an import from one client file to another breaks the client's direction, or null when it is
 * allowed. Both paths are relative to client/ (the target with or without its extension).
 */
export function importBreak(from, to) {
  const a = layerOf(from);
  const b = layerOf(to);
  if (a === null || b === null || a === b) return null;
  if (LAYERS.indexOf(b) < LAYERS.indexOf(a)) return null;
  if (a === 'framework') return 'client/framework imports only itself: the shell interface knows no client code.';
  if (b === APP_FOLDER || b === 'entry')
    return `only the page entry imports client/${APP_FOLDER}, the composition root.`;
  if (a === 'core') {
    if (CORE_TEST.test(from)) return null;
    return (
      `client/core knows no feature (${b}): features declare their stores with it (declareStore), ` +
      `the service's records live in core/records.ts, and client/${APP_FOLDER} alone mounts them.`
    );
  }
  return (
    `${a} comes before ${b} in the feature order (${ORDER_TEXT}): a view of ${b} that ${a} places ` +
    `comes in as a slot that client/${APP_FOLDER} fills, and a registration runs as an import from ${b}.`
  );
}

/**
 * The module specifiers a source imports: static imports and re-exports, `import()` calls and
 * `import('…')` types, each with whether it is type-only. Read by the compiler's parser, so that
 * text in strings and comments never counts.
 */
export function importsOf(source, fileName = 'file.tsx') {
  const kind = /\.tsx$/.test(fileName) ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const file = ts.createSourceFile(fileName, source, ts.ScriptTarget.Latest, false, kind);
  const found = [];
  const literal = (node) => (node && ts.isStringLiteral(node) ? node.text : null);
  const visit = (node) => {
    if (ts.isImportDeclaration(node)) {
      const clause = node.importClause;
      const named = clause?.namedBindings && ts.isNamedImports(clause.namedBindings) ? clause.namedBindings : null;
      const typeOnly =
        clause !== undefined &&
        (clause.isTypeOnly ||
          (!clause.name && named !== null && named.elements.length > 0 && named.elements.every((e) => e.isTypeOnly)));
      found.push({ specifier: literal(node.moduleSpecifier), typeOnly, dynamic: false });
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier) {
      found.push({ specifier: literal(node.moduleSpecifier), typeOnly: node.isTypeOnly, dynamic: false });
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      found.push({ specifier: literal(node.arguments[0]), typeOnly: false, dynamic: true });
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) {
      found.push({ specifier: literal(node.argument.literal), typeOnly: true, dynamic: false });
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return found.filter((entry) => entry.specifier !== null);
}

/**
 * The circles of a directed graph (node -> the nodes it imports): each strongly connected set of
 * two or more nodes, or a node that imports itself, sorted. Tarjan's algorithm, without recursion.
 */
export function circles(graph) {
  const index = new Map();
  const low = new Map();
  const onStack = new Set();
  const stack = [];
  const found = [];
  let next = 0;
  const targets = (node) => [...(graph.get(node) ?? [])];
  for (const root of graph.keys()) {
    if (index.has(root)) continue;
    const work = [[root, targets(root), 0]];
    index.set(root, next);
    low.set(root, next++);
    stack.push(root);
    onStack.add(root);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      const [node, edges] = frame;
      if (frame[2] < edges.length) {
        const target = edges[frame[2]++];
        if (!index.has(target)) {
          index.set(target, next);
          low.set(target, next++);
          stack.push(target);
          onStack.add(target);
          work.push([target, targets(target), 0]);
        } else if (onStack.has(target)) {
          low.set(node, Math.min(low.get(node), index.get(target)));
        }
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent), low.get(node)));
      }
      if (low.get(node) !== index.get(node)) continue;
      const members = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        members.push(member);
      } while (member !== node);
      if (members.length > 1 || targets(node).includes(node)) found.push(members.sort());
    }
  }
  return found.sort((x, y) => (x[0] < y[0] ? -1 : 1));
}

/** Paths in one folder whose names differ only in letter case (a test named after its module counts as it). */
export function caseClashes(paths) {
  const groups = new Map();
  for (const path of paths) {
    const stem = path.replace(/\.[a-z.]+$/, '');
    const key = stem.toLowerCase();
    if (!groups.has(key)) groups.set(key, new Set());
    groups.get(key).add(stem);
  }
  return [...groups.values()].filter((stems) => stems.size > 1).map((stems) => [...stems].sort());
}
