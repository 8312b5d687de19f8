// Finds the page's bridge calls with the TypeScript checker and holds each against the command
// table: the command a literal name of the table, the argument object's keys those of the table,
// each of the table's type. The checker sees through spreads, variables and dynamic imports, where
// the compiler's own check of an overload lets an extra key of a spread object pass.
import ts from 'typescript';
import { join, relative, sep } from 'node:path';
import { ROOT } from './table.mjs';

const TYPED = join(ROOT, 'client', 'framework', 'commands.ts');
const RAW = join(ROOT, 'client', 'framework', 'shell.d.ts');
/** The one module that hands the typed calls to the shell's global. */
const GATE = join(ROOT, 'client', 'framework', 'core.ts');
const TEST_FILE = /(\.test\.tsx?$|[\\/](test|testing)[\\/])/;

/**
 * The client's program as tsconfig.json gives it, with files added (path → text); with `only`,
 * the added files and what they import.
 */
export function clientProgram(extra = {}, { only = false } = {}) {
  const configFile = join(ROOT, 'tsconfig.json');
  const { config } = ts.readConfigFile(configFile, ts.sys.readFile);
  const parsed = ts.parseJsonConfigFileContent(config, ts.sys, ROOT);
  const host = ts.createCompilerHost(parsed.options);
  const getSourceFile = host.getSourceFile.bind(host);
  host.getSourceFile = (file, language, ...rest) =>
    Object.hasOwn(extra, file)
      ? ts.createSourceFile(file, extra[file], language)
      : getSourceFile(file, language, ...rest);
  const fileExists = host.fileExists.bind(host);
  host.fileExists = (file) => Object.hasOwn(extra, file) || fileExists(file);
  const roots = only ? Object.keys(extra) : [...parsed.fileNames, ...Object.keys(extra)];
  return ts.createProgram(roots, parsed.options, host);
}

function declaredIn(symbol, file) {
  return (symbol?.declarations ?? []).some((d) => d.getSourceFile().fileName === file);
}

const where = (node) => {
  const file = node.getSourceFile();
  const { line } = file.getLineAndCharacterOfPosition(node.getStart());
  return `${relative(ROOT, file.fileName).split(sep).join('/')}:${line + 1}`;
};

/** What a value's type is, in the table's words: string, number, boolean, object, or other. */
function kindOf(checker, type) {
  const parts = type.isUnion() ? type.types : [type];
  const kinds = new Set(
    parts.map((t) => {
      if (t.flags & ts.TypeFlags.StringLike) return 'string';
      if (t.flags & ts.TypeFlags.NumberLike) return 'number';
      if (t.flags & ts.TypeFlags.BooleanLike) return 'boolean';
      if (t.flags & ts.TypeFlags.Object && checker.getSignaturesOfType(t, ts.SignatureKind.Call).length === 0)
        return 'object';
      return checker.typeToString(t);
    }),
  );
  return kinds.size === 1 ? [...kinds][0] : [...kinds].join(' | ');
}

const tableKind = (type) =>
  typeof type === 'string' ? (type === 'string' || type === 'boolean' ? type : 'number') : 'object';

// The faults of one argument object's type against a shape of the table.
function shapeFaults(checker, node, type, keys, path) {
  const faults = [];
  const known = new Set(keys.map((k) => k.key));
  for (const property of checker.getPropertiesOfType(type)) {
    if (!known.has(property.name)) faults.push(`${path}: key \`${property.name}\` is not the table's`);
  }
  for (const { key, optional, type: expected } of keys) {
    const property = type.getProperty(key);
    if (!property) {
      if (!optional) faults.push(`${path}: key \`${key}\` is missing`);
      continue;
    }
    if (!optional && property.flags & ts.SymbolFlags.Optional)
      faults.push(`${path}: key \`${key}\` may be left out, the table requires it`);
    const value = checker.getNonNullableType(checker.getTypeOfSymbolAtLocation(property, node));
    const kind = kindOf(checker, value);
    if (kind !== tableKind(expected)) {
      faults.push(`${path}.${key}: ${kind}, the table gives ${typeof expected === 'string' ? expected : 'an object'}`);
    } else if (typeof expected !== 'string') {
      faults.push(...shapeFaults(checker, node, value, expected, `${path}.${key}`));
    }
  }
  return faults;
}

/**
 * Every bridge call in the program's client files but the tests: { at, command, faults }, where
 * command is the literal name or null.
 */
export function bridgeCalls(program, commands, files = undefined) {
  const checker = program.getTypeChecker();
  const byName = new Map(commands.map((c) => [c.name, c]));
  const calls = [];
  const sources = program
    .getSourceFiles()
    .filter((f) => (files ? files.includes(f.fileName) : f.fileName.startsWith(join(ROOT, 'client') + sep)))
    .filter((f) => !f.isDeclarationFile && !TEST_FILE.test(f.fileName));
  const visit = (node) => {
    if (ts.isCallExpression(node)) {
      const callee = checker.getNonNullableType(checker.getTypeAtLocation(node.expression));
      const typed = declaredIn(callee.getSymbol(), TYPED);
      const raw =
        !typed &&
        ts.isPropertyAccessExpression(node.expression) &&
        node.expression.name.text === 'invoke' &&
        declaredIn(checker.getSymbolAtLocation(node.expression.name), RAW);
      if (typed || raw) calls.push(check(node, typed));
    }
    ts.forEachChild(node, visit);
  };
  const check = (node, typed) => {
    const at = where(node);
    if (!typed) {
      const gate = node.getSourceFile().fileName === GATE;
      return {
        at,
        command: null,
        faults: gate ? [] : ["calls the shell's untyped global; use invoke of framework/core"],
      };
    }
    const [nameNode, args] = node.arguments;
    const nameType = nameNode && checker.getTypeAtLocation(nameNode);
    if (!nameType?.isStringLiteral()) return { at, command: null, faults: ['the command is not one literal name'] };
    const name = nameType.value;
    const command = byName.get(name);
    if (!command) return { at, command: name, faults: [`${name} is not in the command table`] };
    if (!args) {
      const missing = command.args.filter((k) => !k.optional).map((k) => `${name}: key \`${k.key}\` is missing`);
      return { at, command: name, faults: missing };
    }
    const type = checker.getTypeAtLocation(args);
    const faults =
      kindOf(checker, type) === 'object'
        ? shapeFaults(checker, args, type, command.args, name)
        : [`${name}: the arguments are not an object`];
    return { at, command: name, faults };
  };
  for (const source of sources) visit(source);
  return calls;
}
