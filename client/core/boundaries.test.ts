// The client's seams: core knows no feature, the features import one way (servers < messages < voice
// < shell < home), only the page entry imports the composition root, and no folders or files import
// each other in a circle. The rules are pure functions tested on cases, then run over the real tree.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { caseClashes, circles, FEATURE_ORDER, importBreak, importsOf, layerOf } from './boundaries.mjs';

const CLIENT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

describe('the import rule', () => {
  it.each([
    ['a core module', 'core/session/session.ts', 'core/api', false],
    ['a package-free core widget', 'core/ui/Avatar.tsx', 'core/format', false],
    ['a feature store from core', 'core/session/session.ts', 'home/friends/friends', true],
    ['a feature view from a widget', 'core/ui/Avatar.tsx', 'messages/list/MessageRow', true],
    ['a feature module from core, type-only', 'core/api.ts', 'servers/activeServer', true],
    ['a feature store from a core test', 'core/realtime/realtime.test.ts', 'home/friends/friends', false],
    ['a feature store from a core test helper', 'core/testing/fakeFetch.ts', 'servers/activeServer', false],
    ['the composition root from core', 'core/store.ts', 'app/App', true],
    ['every feature from the composition root', 'app/App.tsx', 'home/zone/HomeZone', false],
    ['the composition root from a feature', 'servers/activeServer.ts', 'app/App', true],
    ['the composition root from the entry', 'main.tsx', 'app/App', false],
    ['an earlier feature', 'messages/list/MessageList.tsx', 'servers/activeServer', false],
    ['the core from a feature', 'home/friends/friends.ts', 'core/session/session', false],
    ['a later feature', 'servers/channels/ChannelPanel.tsx', 'voice/VoiceJoinButtons', true],
    ['a later feature, type-only', 'voice/voiceSession.ts', 'shell/shellEvents', true],
    ['a later feature from a test', 'servers/channels/ChannelCards.test.tsx', 'messages/list/MessageList', true],
    ['the feature before home', 'home/account/AccountMenu.tsx', 'shell/updates', false],
    ['home from the shell', 'shell/updates.ts', 'home/account/account', true],
    ['the framework from a feature', 'voice/room/VoiceRoomClient.ts', 'framework/core', false],
    ['the core from the framework', 'framework/window.ts', 'core/store', true],
    ['the style checks from a test', 'styles/styles.test.ts', 'styles/testing/classes', false],
    ['a feature from the test set-up', 'test/setup.ts', 'core/ui/lazyView', false],
  ])('%s', (_, from, to, breaks) => {
    expect(importBreak(from, to) !== null).toBe(breaks);
  });

  it('names the order and the way out', () => {
    expect(importBreak('messages/layout/MainLayout.tsx', 'voice/JoinedVoiceBox')).toMatch(
      /messages comes before voice .*servers < messages < voice < shell < home.*slot/,
    );
    expect(importBreak('core/realtime/realtime.ts', 'home/friends/friends')).toMatch(/client\/core knows no feature/);
  });

  it('places every folder of the client', () => {
    expect(['app/App.tsx', 'core/api.ts', ...FEATURE_ORDER.map((f) => `${f}/x.ts`), 'main.tsx'].map(layerOf)).toEqual([
      'app',
      'core',
      ...FEATURE_ORDER,
      'entry',
    ]);
  });
});

describe('the import reader', () => {
  it.each([
    ['a value import', "import { a } from './a';", [['./a', false, false]]],
    ['a type-only import', "import type { A } from './a';", [['./a', true, false]]],
    ['named types only', "import { type A, type B } from './a';", [['./a', true, false]]],
    ['a type beside a value', "import { type A, b } from './a';", [['./a', false, false]]],
    ['a default with types', "import a, { type B } from './a';", [['./a', false, false]]],
    ['a side effect', "import './a.css';", [['./a.css', false, false]]],
    [
      'a re-export',
      "export { a } from './a';\nexport type { B } from './b';",
      [
        ['./a', false, false],
        ['./b', true, false],
      ],
    ],
    ['an import() call', "const m = () => import('./a');", [['./a', false, true]]],
    ['an import() type', "type M = typeof import('./a');", [['./a', true, false]]],
    ['a multi-line import', "import {\n  a,\n  b,\n} from './a';", [['./a', false, false]]],
    [
      'imports in strings and comments',
      "const s = \"import { x } from './a'\";\n// import './b';\n/* import('./c') */",
      [],
    ],
  ])('reads %s', (_, source, expected) => {
    expect(importsOf(source).map((i) => [i.specifier, i.typeOnly, i.dynamic])).toEqual(expected);
  });
});

describe('the circle finder', () => {
  const graph = (edges: string) =>
    edges.split(' ').reduce((map, edge) => {
      const [from, to] = edge.split('>');
      map.set(from, new Set([...(map.get(from) ?? []), to]));
      if (!map.has(to)) map.set(to, new Set());
      return map;
    }, new Map<string, Set<string>>());

  it.each([
    ['a chain', 'a>b b>c', []],
    ['a diamond', 'a>b a>c b>d c>d', []],
    ['two files that import each other', 'a>b b>a', [['a', 'b']]],
    ['a ring through three', 'a>b b>c c>a c>d', [['a', 'b', 'c']]],
    ['a file that imports itself', 'a>a a>b', [['a']]],
    [
      'two rings apart',
      'a>b b>a c>d d>c b>c',
      [
        ['a', 'b'],
        ['c', 'd'],
      ],
    ],
  ])('%s', (_, edges, expected) => {
    expect(circles(graph(edges))).toEqual(expected);
  });
});

describe('the name check', () => {
  it('finds names in one folder that differ only in case, a test named after its module included', () => {
    expect(
      caseClashes([
        'home/Announcements.tsx',
        'home/announcements.ts',
        'home/AccountBar.tsx',
        'home/accountBar.test.tsx',
        'home/AccountMenu.tsx',
        'home/AccountMenu.test.tsx',
        'servers/account.ts',
      ]),
    ).toEqual([
      ['home/Announcements', 'home/announcements'],
      ['home/AccountBar', 'home/accountBar'],
    ]);
  });
});

// ---------------------------------------------------------------------------------------------
// The real tree.

interface Edge {
  from: string;
  to: string;
  typeOnly: boolean;
}

function sources(dir = CLIENT): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'public' ? [] : sources(path);
    return /\.(ts|tsx|mjs)$/.test(entry.name) && !/\.d\.m?ts$/.test(entry.name) ? [relative(CLIENT, path)] : [];
  });
}

const EXTENSIONS = ['', '.ts', '.tsx', '.mjs', '.d.ts', '.d.mts', '/index.ts'];

/** A relative specifier as a path under client/, or null when it leaves the client or names no module. */
function resolveIn(from: string, specifier: string): string | null {
  const base = resolve(CLIENT, dirname(from), specifier);
  for (const extension of EXTENSIONS) {
    const path = base + extension;
    if (existsSync(path) && statSync(path).isFile()) {
      const inClient = relative(CLIENT, path);
      return inClient.startsWith('..') ? null : inClient;
    }
  }
  return null;
}

function clientEdges(): Edge[] {
  return sources().flatMap((from) =>
    importsOf(readFileSync(join(CLIENT, from), 'utf8'), from)
      .filter(({ specifier }) => specifier.startsWith('.'))
      .map(({ specifier, typeOnly }) => ({ from, to: resolveIn(from, specifier), typeOnly }))
      .filter((edge): edge is Edge => edge.to !== null && /\.(ts|tsx|mjs)$/.test(edge.to)),
  );
}

function graphOf(edges: Edge[], node: (path: string) => string | null): Map<string, Set<string>> {
  const graph = new Map<string, Set<string>>();
  for (const { from, to } of edges) {
    const [a, b] = [node(from), node(to)];
    if (a === null || b === null || a === b) continue;
    if (!graph.has(a)) graph.set(a, new Set());
    graph.get(a)!.add(b);
  }
  return graph;
}

describe('the client tree', () => {
  const edges = clientEdges();

  it('is read whole, tests and every feature included', () => {
    const files = new Set(edges.map((e) => e.from));
    expect([...files].filter((f) => f.endsWith('.test.tsx')).length).toBeGreaterThan(30);
    for (const folder of [...FEATURE_ORDER, 'app', 'core/ui', 'framework']) {
      expect([...files].some((f) => f.startsWith(`${folder}/`))).toBe(true);
    }
  });

  it('imports only the way the seams run', () => {
    const breaks = edges
      .filter(({ from, to }) => importBreak(from, to) !== null)
      .map(({ from, to }) => `${from} -> ${to}`);
    expect(breaks).toEqual([]);
  });

  it('has no circle among the feature folders', () => {
    const feature = (path: string) => (FEATURE_ORDER.includes(path.split('/')[0]) ? path.split('/')[0] : null);
    expect(circles(graphOf(edges, feature))).toEqual([]);
  });

  it('has no circle among the files, type-only and import() imports included', () => {
    expect(circles(graphOf(edges, (path) => path))).toEqual([]);
  });

  it('has no two names in a folder that differ only in letter case', () => {
    expect(caseClashes(sources())).toEqual([]);
  });

  it('names a file *State.ts only for an overlay kind with its opener or a store, and no file *Connected', () => {
    const misnamed = sources().filter((path) => {
      if (/Connected\.tsx?$/.test(path)) return true;
      if (!/State\.ts$/.test(path)) return false;
      const text = readFileSync(join(CLIENT, path), 'utf8');
      // A store is made by declareStore(name, …)(init).
      return !/\bopenOverlay\(|\bdeclareStore[<(]/.test(text);
    });
    expect(misnamed).toEqual([]);
  });

  it('exports a view wired to the stores, <View>Connected, from the view’s own file', () => {
    const astray = sources().flatMap((path) => {
      const file = path
        .split('/')
        .pop()!
        .replace(/\.tsx?$/, '');
      const text = readFileSync(join(CLIENT, path), 'utf8');
      return [...text.matchAll(/export (?:function|const) (\w+)Connected\b/g)]
        .filter(([, view]) => view !== file)
        .map(([name]) => `${path}: ${name.split(' ').pop()}`);
    });
    expect(astray).toEqual([]);
  });
});
