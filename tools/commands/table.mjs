// The bridge's command table (context/commands.json): read, checked for shape, and flattened into
// what the generator and the call-site check take.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const TABLE_FILE = join(ROOT, 'context', 'commands.json');

/** The value types a key may take, with the TypeScript type the page writes for each. */
export const SCALAR_TYPES = {
  string: 'string',
  boolean: 'boolean',
  number: 'number',
  u32: 'number',
  u64: 'number',
  i32: 'number',
};

const KEY = /^[A-Za-z][A-Za-z0-9]*$/;
// "plugin:<module>|<command>" or a program command's own snake_case name.
const NAME = /^(?:plugin:[a-z][a-z-]*\|[a-z][a-z_]*|[a-z][a-z_]*)$/;
const LABEL = /^[a-z][a-z0-9-]*$/;

/**
 * One argument shape as a list of keys: { key, optional, type } where type is a scalar type's
 * name or, for an object of keys, its own list. Throws with the path of the first fault.
 */
export function parseShape(shape, path) {
  if (shape === null || typeof shape !== 'object' || Array.isArray(shape))
    throw new Error(`${path}: expected an object of keys`);
  return Object.entries(shape).map(([written, type]) => {
    const optional = written.endsWith('?');
    const key = optional ? written.slice(0, -1) : written;
    if (!KEY.test(key)) throw new Error(`${path}: bad key ${JSON.stringify(written)}`);
    if (typeof type === 'string') {
      if (!Object.hasOwn(SCALAR_TYPES, type)) throw new Error(`${path}.${key}: unknown type ${JSON.stringify(type)}`);
      return { key, optional, type };
    }
    return { key, optional, type: parseShape(type, `${path}.${key}`) };
  });
}

/** The table's commands in its order: { name, windows, args } with windows 'any' or a list of labels. */
export function parseTable(table) {
  if (table === null || typeof table !== 'object' || typeof table.commands !== 'object' || table.commands === null)
    throw new Error('the command table needs a commands object');
  return Object.entries(table.commands).map(([name, spec]) => {
    if (!NAME.test(name)) throw new Error(`bad command name ${JSON.stringify(name)}`);
    const framework = name.startsWith('plugin:');
    const { windows } = spec ?? {};
    // The router checks no window label for the program's own commands, and always one for the framework's.
    if (!framework && windows !== 'any') throw new Error(`${name}: the program's commands take windows "any"`);
    if (framework && !(Array.isArray(windows) && windows.every((w) => typeof w === 'string' && LABEL.test(w))))
      throw new Error(`${name}: a framework command takes a list of window labels`);
    if (framework && new Set(windows).size !== windows.length) throw new Error(`${name}: a window named twice`);
    return { name, windows, args: parseShape(spec.args, name) };
  });
}

export function readCommandTable(file = TABLE_FILE) {
  return parseTable(JSON.parse(readFileSync(file, 'utf8')));
}
