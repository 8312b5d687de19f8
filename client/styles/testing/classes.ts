// Reads the class names that the views set, for the test that holds the sheet and the views to one
// set of names: what a view sets has a rule, and what a rule names some view sets.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import ts from 'typescript';

export interface ViewClasses {
  /** Names that a class attribute or a `className` field is given, with the file that gives each first. */
  set: Map<string, string>;
  /** Starts of names that the views build, as `is-${state}`. */
  builtPrefixes: Set<string>;
  /** Every word of every string in the views: a rule whose class is none of them is dead. */
  mentioned: Set<string>;
}

const NAME = /^-?[_a-zA-Z][\w-]*$/;
// Where a value becomes an element's class: `className`, a prop such as `textClass`, `classList.add(...)`.
const CLASS_SLOT = /^(className|class|[a-z]\w*Class(Name)?)$/;
const COMPARISON = new Set([
  ts.SyntaxKind.EqualsEqualsEqualsToken,
  ts.SyntaxKind.ExclamationEqualsEqualsToken,
  ts.SyntaxKind.EqualsEqualsToken,
  ts.SyntaxKind.ExclamationEqualsToken,
  ts.SyntaxKind.InKeyword,
]);

/** The view sources below `client`: every script but tests, test helpers and the styles' own. */
export function viewFiles(client: string): string[] {
  const walk = (dir: string): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
      const full = join(dir, e.name);
      if (e.isDirectory()) return ['node_modules', 'testing', 'test', 'styles'].includes(e.name) ? [] : walk(full);
      return /\.tsx?$/.test(e.name) && !/\.(test|bench)\.tsx?$|\.d\.ts$/.test(e.name) ? [full] : [];
    });
  return walk(client);
}

/** The pieces of text of a string or template literal, each with whether a `${}` touches its start or end. */
function texts(
  node: ts.Node,
  blankLed: (substitution: ts.Expression) => boolean = () => false,
): { text: string; before: boolean; after: boolean }[] {
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node))
    return [{ text: node.text, before: false, after: false }];
  if (ts.isTemplateExpression(node)) {
    const spans = node.templateSpans;
    return [
      { text: node.head.text, before: false, after: !blankLed(spans[0].expression) },
      ...spans.map((s, i) => ({
        text: s.literal.text,
        before: true,
        after: i + 1 < spans.length && !blankLed(spans[i + 1].expression),
      })),
    ];
  }
  return [];
}

/** Whether every text that `node` can give is empty or starts with a blank, as in `${on ? ' is-on' : ''}`. */
function spaceLed(node: ts.Expression): boolean {
  if (ts.isParenthesizedExpression(node)) return spaceLed(node.expression);
  if (ts.isConditionalExpression(node)) return spaceLed(node.whenTrue) && spaceLed(node.whenFalse);
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) return /^(\s|$)/.test(node.text);
  if (ts.isTemplateExpression(node)) return /^\s/.test(node.head.text);
  return false;
}

export function readViewClasses(client: string): ViewClasses {
  const set = new Map<string, string>();
  const builtPrefixes = new Set<string>();
  const mentioned = new Set<string>();

  for (const file of viewFiles(client)) {
    const where = relative(client, file).split(sep).join('/');
    const source = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
    // A file's own names, so that a class held in a constant or made by a helper is followed there.
    const local = new Map<string, ts.Node[]>();
    const remember = (name: ts.Node | undefined, value: ts.Node | undefined) => {
      if (name && value && ts.isIdentifier(name)) local.set(name.text, [...(local.get(name.text) ?? []), value]);
    };
    const slots: ts.Node[] = [];
    const visit = (node: ts.Node) => {
      for (const { text, after } of texts(node)) {
        for (const word of text.match(/[\w-]+/g) ?? []) mentioned.add(word);
        const last = /([a-zA-Z][\w-]*-)$/.exec(text);
        if (after && last) builtPrefixes.add(last[1]);
      }
      if (ts.isVariableDeclaration(node)) {
        remember(node.name, node.initializer);
        if (ts.isIdentifier(node.name) && CLASS_SLOT.test(node.name.text) && node.initializer)
          slots.push(node.initializer);
      }
      if (ts.isFunctionDeclaration(node)) remember(node.name, node.body);
      if (ts.isJsxAttribute(node) && CLASS_SLOT.test(node.name.getText()) && node.initializer)
        slots.push(node.initializer);
      if ((ts.isPropertyAssignment(node) || ts.isBinaryExpression(node)) && node.getChildCount() >= 3) {
        const target = ts.isPropertyAssignment(node) ? node.name : node.left;
        const name = ts.isPropertyAccessExpression(target) ? target.name : target;
        const isAssignment = ts.isPropertyAssignment(node) || node.operatorToken.kind === ts.SyntaxKind.EqualsToken;
        if (isAssignment && (ts.isIdentifier(name) || ts.isStringLiteral(name)) && CLASS_SLOT.test(name.text))
          slots.push(ts.isPropertyAssignment(node) ? node.initializer : node.right);
      }
      if (
        ts.isCallExpression(node) &&
        ts.isPropertyAccessExpression(node.expression) &&
        /^(add|toggle|remove)$/.test(node.expression.name.text) &&
        /classList$/.test(node.expression.expression.getText())
      )
        slots.push(...node.arguments);
      ts.forEachChild(node, visit);
    };
    visit(source);

    // Walks what a class slot holds: strings, the branches that choose one, the constants and helpers it reads.
    const followed = new Set<ts.Node>();
    const collect = (node: ts.Node) => {
      if (followed.has(node)) return;
      followed.add(node);
      // Only what can become the class: not a condition, a compared value, a key or a name's built tail.
      if (ts.isBinaryExpression(node) && COMPARISON.has(node.operatorToken.kind)) return;
      if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.AmpersandAmpersandToken)
        return collect(node.right);
      if (ts.isConditionalExpression(node)) return [node.whenTrue, node.whenFalse].forEach(collect);
      if (ts.isElementAccessExpression(node)) return collect(node.expression);
      if (ts.isTemplateExpression(node)) {
        let glued = /\S$/.test(node.head.text);
        for (const span of node.templateSpans) {
          if ((!glued || spaceLed(span.expression)) && !/^\S/.test(span.literal.text)) collect(span.expression);
          glued = /\S$/.test(span.literal.text);
        }
      }
      for (const { text, before, after } of texts(node, spaceLed)) {
        const words = text.split(/\s+/);
        words.forEach((word, i) => {
          // A word that a `${}` continues is only part of a name.
          if ((after && i === words.length - 1) || (before && i === 0) || !NAME.test(word)) return;
          if (!set.has(word)) set.set(word, where);
        });
      }
      if (ts.isIdentifier(node)) for (const value of local.get(node.text) ?? []) collect(value);
      if (!ts.isTemplateExpression(node)) ts.forEachChild(node, collect);
    };
    slots.forEach(collect);
  }
  return { set, builtPrefixes, mentioned };
}
