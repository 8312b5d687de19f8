import { describe, expect, it } from 'vitest';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readViewClasses } from './testing/classes';
import { colourLiterals, inlineImports, parseSheet, partials, selectorParts, type StyleRule } from './testing/sheet';

const HERE = dirname(fileURLToPath(import.meta.url));
const source = inlineImports(join(HERE, 'styles.css'));
const sheet = parseSheet(source);
const code = source.replace(/\/\*[\s\S]*?\*\//g, '');

const DARK = ':root';
const LIGHT = ':root[data-theme="light"]';
const CONTRAST = ':root[data-contrast="high"]';

// [token, dark, light]; a light value of `--x` means var(--x).
const TOKENS: [string, string, string][] = [
  ['--text', '#f6efe0', '#30271f'],
  ['--text-strong', '#fff8e8', '#161719'],
  ['--text-body', '#f2eadb', '#241f1a'],
  ['--text-muted', '#a89d87', '#6f6254'],
  ['--text-subtle', '#918874', '#897a68'],
  ['--control-text', '#cfc3aa', '#4a4036'],
  ['--brand', '#c0182a', '#c0182a'],
  ['--brand-600', '#a51322', '#a51322'],
  ['--accent', '#d9a441', '#d9a441'],
  ['--accent-soft', '#31291b', '#fff4d5'],
  ['--app-bg', '#191917', '#f3e6c6'],
  ['--body-bg', '#141414', '#f3e6c6'],
  ['--rail-bg', '#111110', '#161719'],
  ['--panel-bg', '#20201d', '#fff4d5'],
  ['--panel-alt', '#1d1c19', '#f8e8bd'],
  ['--panel-deep', '#181713', '#e9d39d'],
  ['--surface', '#24211d', '#fffaf0'],
  ['--surface-2', '#26231f', '#f8e8bd'],
  ['--surface-3', '#25231f', '#f3e6c6'],
  ['--surface-input', '#28241f', '#fffaf0'],
  ['--surface-notice', '#29251d', '#fff0bf'],
  ['--surface-hover', '#302d27', '#f0d9a2'],
  ['--surface-active', '#332f27', '#f5d77f'],
  ['--surface-selected', '#343026', '#edd08d'],
  ['--border', '#343129', '#1617192e'],
  ['--border-strong', '#3d3932', '#16171952'],
  ['--border-input', '#403a31', '#16171957'],
  ['--warning-border', '#5f543e', '#d9a441'],
  ['--warning-text', '#f1d18b', '#7d1018'],
  ['--danger-border', '#7f2630', '--brand'],
  ['--danger-bg', '#33191d', '#ffe2df'],
  ['--danger-text', '#ffb8bf', '#7d1018'],
  ['--danger-soft', '#ff9aa5', '--brand'],
  ['--success-border', '#2f6b45', '#2f6b45'],
  ['--success-bg', '#172a1c', '#e1f2e5'],
  ['--success-text', '#9bdfae', '#1f5730'],
  ['--reply-text', '#9f9684', '#6f6254'],
  ['--pin-text', '#d8cdb8', '#30271f'],
  ['--channel-text', '#d8cfbc', '#30271f'],
  ['--code-bg', '#111110', '#161719'],
  ['--code-text', '#f7d27d', '#f3e6c6'],
  ['--on-brand', '#fff8e8', '#fff4d5'],
  ['--on-accent', '#141414', '#101828'],
  ['--auth-grid-brand', '#b9142129', '#b9142114'],
  ['--auth-grid-accent', '#d8a23a1f', '#d9a44124'],
  ['--shadow-heavy', '#0000005c', '#35161240'],
  ['--shadow-panel', '#00000059', '#3516122e'],
];

// [token, value]: colours with one fixed meaning, equal in both themes and so defined once in the
// dark block; `--x-NN` is `--x` at NN % opacity.
const FIXED: [string, string][] = [
  ['--online', '#62d26f'],
  ['--online-35', '#62d26f59'],
  ['--stop', '#df3a24'],
  ['--stop-hover', '#be311f'],
  ['--offline', '#70756c'],
  ['--live', '#3ba55d'],
  ['--live-18', '#3ba55d2e'],
  ['--destructive', '#ed4245'],
  ['--destructive-12', '#ed42451f'],
  ['--verified', '#3b9dff'],
  ['--news', '#3fd07f'],
  ['--news-45', '#3fd07f73'],
  ['--voice-bar-end', '#7f171c'],
  ['--quota-full', '#e0563a'],
  ['--accent-14', '#d9a44124'],
  ['--accent-18', '#d9a4412e'],
  ['--accent-22', '#d9a44138'],
  ['--accent-24', '#d9a4413d'],
  ['--accent-35', '#d9a44159'],
  ['--accent-60', '#d9a44199'],
  ['--brand-22', '#c0182a38'],
  ['--black', '#000'],
  ['--black-62', '#0000009e'],
  ['--white', '#fff'],
];

const only = (selector: string, context: string[] = []) => {
  const found = sheet.rules.filter((r) => r.selector === selector && r.context.join('|') === context.join('|'));
  expect(found, selector).toHaveLength(1);
  return found[0];
};

const customProperties = (rule: StyleRule) =>
  Object.fromEntries(rule.declarations.filter((d) => d.property.startsWith('--')).map((d) => [d.property, d.value]));

const isColourToken = (name: string) => TOKENS.some(([t]) => t === name) || FIXED.some(([t]) => t === name);

describe('theme tokens', () => {
  const dark = customProperties(only(DARK));
  const light = customProperties(only(LIGHT));

  it.each(TOKENS)('%s is %s in the dark theme and %s in the light one', (token, darkValue, lightValue) => {
    expect(dark[token]).toBe(darkValue);
    expect(light[token]).toBe(lightValue.startsWith('--') ? `var(${lightValue})` : lightValue);
  });

  it.each(FIXED)('%s is %s in both themes', (token, value) => {
    expect(dark[token]).toBe(value);
    expect(light[token]).toBeUndefined();
  });

  it('defines exactly the 47 theme colours in each theme and the fixed colours once', () => {
    const colourish = (props: Record<string, string>) =>
      Object.entries(props)
        .filter(([, v]) => colourLiterals(v).length > 0 || /^var\(--[\w-]+\)$/.test(v))
        .map(([k]) => k);
    expect(TOKENS).toHaveLength(47);
    expect(colourish(dark).sort()).toEqual([...TOKENS, ...FIXED].map(([t]) => t).sort());
    expect(colourish(light).sort()).toEqual(TOKENS.map(([t]) => t).sort());
  });

  it('names each translucent colour by its opacity over a colour equal in both themes', () => {
    // Chromium 102 has no color-mix(), so a translucent form is its own eight-digit hex token.
    const invariant = (name: string) => dark[name] !== undefined && (light[name] ?? dark[name]) === dark[name];
    const translucent = FIXED.filter(([t]) => /-\d\d$/.test(t));
    expect(translucent.length).toBeGreaterThan(0);
    for (const [token, value] of translucent) {
      const [, base, percent] = /^(--.+)-(\d\d)$/.exec(token)!;
      const alpha = Math.round(Number(percent) * 2.55)
        .toString(16)
        .padStart(2, '0');
      expect(invariant(base), base).toBe(true);
      expect(value, token).toBe(
        `${dark[base].length === 4 ? dark[base].replace(/#(.)(.)(.)/, '#$1$1$2$2$3$3') : dark[base]}${alpha}`,
      );
    }
  });

  it('switches borders under high contrast, after the light theme so it wins there too', () => {
    const contrast = only(CONTRAST);
    expect(customProperties(contrast)).toEqual({
      '--border': 'var(--text-muted)',
      '--border-strong': 'var(--text-strong)',
    });
    expect(contrast.index).toBeGreaterThan(only(LIGHT).index);
  });

  it('makes the light theme the web view colour scheme too', () => {
    expect(only(LIGHT).declarations).toContainEqual({ property: 'color-scheme', value: 'light', important: false });
    expect(only(DARK).declarations).toContainEqual({ property: 'color-scheme', value: 'dark', important: false });
  });
});

describe('colours outside the tokens', () => {
  it('are written nowhere: every colour of every partial is a token', () => {
    const offenders: string[] = [];
    for (const { name, source: text } of partials(join(HERE, 'styles.css'))) {
      if (name === 'tokens.css') continue;
      const parsed = parseSheet(text);
      const declarations = [
        ...parsed.rules.flatMap((r) => r.declarations.map((d) => ({ where: r.selector, d }))),
        ...parsed.keyframeDeclarations.map((d) => ({ where: '@keyframes', d })),
      ];
      for (const { where, d } of declarations)
        if (colourLiterals(d.value).length > 0) offenders.push(`${name}: ${where} { ${d.property}: ${d.value} }`);
    }
    expect(offenders).toEqual([]);
  });

  it('never set a colour token anywhere but the theme blocks and the contrast switch', () => {
    const setters = sheet.rules
      .filter((r) => r.declarations.some((d) => isColourToken(d.property)))
      .map((r) => r.selector);
    expect(setters.sort()).toEqual([CONTRAST, DARK, LIGHT].sort());
  });

  it('read only custom properties that the sheet defines', () => {
    const defined = new Set(
      sheet.rules.flatMap((r) => r.declarations.filter((d) => d.property.startsWith('--')).map((d) => d.property)),
    );
    defined.add('--i'); // set inline on each quests star by its view
    defined.add('--message-row-estimate'); // set inline on the message list by its view
    const missing = new Set<string>();
    for (const rule of sheet.rules) {
      for (const d of rule.declarations) {
        for (const [, name] of d.value.matchAll(/var\((--[\w-]+)/g))
          if (!defined.has(name)) missing.add(`${rule.selector}: ${name}`);
      }
    }
    expect([...missing]).toEqual([]);
  });
});

describe('sheet shape', () => {
  it('comes from local partials only: no web fonts, no remote imports', () => {
    expect(sheet.imports).toEqual([]);
    expect(code).not.toMatch(/@font-face/);
    expect(code).not.toMatch(/url\(\s*["']?(https?:)?\/\//);
  });

  it('uses nothing that Chromium 102 lacks and addresses no ids', () => {
    const selectors = sheet.rules.map((r) => r.selector);
    expect(selectors.filter((s) => /#[\w-]/.test(s))).toEqual([]);
    expect(selectors.filter((s) => /:has\(/.test(s))).toEqual([]);
    expect(code).not.toMatch(/color-mix\(|@container|@layer/);
  });

  it('addresses bare elements in the four base rules only', () => {
    const bare = sheet.rules.filter((r) =>
      selectorParts(r.selector).some((part) => /^(\*|[a-z]+)(::?[\w-]+)*$/.test(part)),
    );
    expect(bare.map((r) => r.selector)).toEqual([
      '*, *::before, *::after',
      'body',
      'button, input, textarea, select',
      'button',
    ]);
  });

  it('keeps !important for the reduced-motion switch and the single overrides that need it', () => {
    const forced = sheet.rules.filter((r) => r.declarations.some((d) => d.important)).map((r) => r.selector);
    for (const selector of forced) {
      expect(selector).toMatch(
        /data-reduced-motion="true"|\.md-image|\.image-upload-clear|\.friends-add-btn|\.member-activity/,
      );
    }
    const motion = sheet.rules.find((r) => r.selector.includes('[data-reduced-motion="true"] *::before'));
    expect(motion?.declarations.filter((d) => d.important).map((d) => [d.property, d.value])).toEqual([
      ['transition-duration', '0.001ms'],
      ['animation-duration', '0.001ms'],
      ['animation-iteration-count', '1'],
      ['scroll-behavior', 'auto'],
    ]);
  });

  it('caps markdown images inside messages at 180 × 180 px over every other rule', () => {
    const cap = sheet.rules.find((r) => r.selector === '.message-content .md-image');
    expect(cap?.declarations).toEqual([
      { property: 'max-width', value: '180px', important: true },
      { property: 'max-height', value: '180px', important: true },
    ]);
  });

  it('sizes text in root units, never in px', () => {
    const px = sheet.rules.flatMap((r) =>
      r.declarations.filter((d) => d.property === 'font-size' && /px/.test(d.value)).map(() => r.selector),
    );
    expect(px).toEqual([]);
  });
});

describe('animations', () => {
  const NAMES = [
    'marquee-scroll',
    'welcome-spin',
    'auth-bg-drift',
    'auth-orbit-spin',
    'auth-star-twinkle',
    'auth-rise',
    'typing-bounce',
    'update-pulse',
    'quests-twinkle',
    'quests-spin',
    'quests-float',
  ];

  it('defines the eleven keyframe sets once each', () => {
    expect([...sheet.keyframes].sort()).toEqual([...NAMES].sort());
  });

  it('runs only defined keyframe sets', () => {
    const used = sheet.rules.flatMap((r) =>
      r.declarations
        .filter((d) => d.property === 'animation' || d.property === 'animation-name')
        .map((d) => d.value.split(/\s+/)[0]),
    );
    expect(used.filter((n) => n !== 'none' && !NAMES.includes(n))).toEqual([]);
  });

  it('stops the sign-in screen and the typing dots, and nothing else, under the system preference', () => {
    const reduced = sheet.rules.filter((r) => r.context.includes('@media (prefers-reduced-motion: reduce)'));
    expect(reduced).toHaveLength(3);
    const stopped = reduced.flatMap((r) => selectorParts(r.selector));
    expect(stopped.sort()).toEqual(
      [
        '.auth-screen::before',
        '.auth-screen::after',
        '.auth-orbit-dashes circle',
        '.auth-orbit-satellite::after',
        '.auth-orbit-star',
        '.auth-panel',
        '.typing-dots span',
      ].sort(),
    );
    for (const r of reduced)
      expect(r.declarations).toEqual([{ property: 'animation', value: 'none', important: false }]);
  });

  it('places each system-preference stop after every rule that starts the animation it stops', () => {
    const reduced = sheet.rules.filter((r) => r.context.includes('@media (prefers-reduced-motion: reduce)'));
    const later = reduced.flatMap((stop) => {
      const stopped = new Set(selectorParts(stop.selector));
      return sheet.rules
        .filter(
          (r) =>
            r.index > stop.index &&
            r.context.length === 0 &&
            r.declarations.some((d) => d.property.startsWith('animation') && d.value !== 'none') &&
            selectorParts(r.selector).some((s) => stopped.has(s)),
        )
        .map((r) => r.selector);
    });
    expect(later).toEqual([]);
  });
});

describe('class names', () => {
  const used = new Set<string>();
  for (const r of sheet.rules) for (const [, name] of r.selector.matchAll(/\.([a-zA-Z][\w-]*)/g)) used.add(name);
  const views = readViewClasses(join(HERE, '..'));
  const built = (name: string) => [...views.builtPrefixes].some((prefix) => name.startsWith(prefix));
  // Set by a view but drawn by another rule: the member list's row sizes its avatar, the orbit's base
  // rule is the first orbit, the security section and the support card are settings cards, a permission
  // is a dialog's check box row, the marquee clips a scrolling text, the tag sets its text, a forwarded
  // message's preview is a reply's, the inbox is a quick switcher. A task item's box draws itself.
  const UNSTYLED = [
    'forward-preview',
    'inbox-dialog',
    'is-scrolling',
    'is-task',
    'member-avatar',
    'quests-orbit-1',
    'role-perm',
    'server-tag-text',
    'session-drawer',
    'support-card',
  ];

  it('are all lower-case kebab-case names', () => {
    expect([...used].filter((n) => !/^[a-z0-9]+(-[a-z0-9_]+)*$/.test(n))).toEqual([]);
  });

  it('that a view sets each have a rule, but those another rule draws', () => {
    const bare = [...views.set]
      .filter(([n]) => !used.has(n) && !UNSTYLED.includes(n))
      .map(([n, file]) => `${n} (${file})`);
    expect(bare).toEqual([]);
    expect(UNSTYLED.filter((n) => used.has(n) || !views.set.has(n))).toEqual([]);
  });

  it('that a rule names are each set by a view: no rule is dead', () => {
    expect([...used].filter((n) => !views.mentioned.has(n) && !built(n))).toEqual([]);
  });

  it.each([
    [
      'layout, rail and channels',
      [
        'app-shell',
        'server-rail',
        'brand-pill',
        'folder-pill',
        'folder-stack',
        'server-folder',
        'server-folder-members',
        'unread-dot',
        'panel-resizer',
        'channel-panel',
        'panel-header',
        'channel-tools',
        'channel-list',
        'channel-row',
        'channel-select',
        'channel-actions',
        'chat-panel',
        'chat-header',
        'header-tools',
        'right-panel',
        'account-bar',
      ],
    ],
    [
      'messages and composer',
      [
        'message-list',
        'message-row',
        'message-avatar',
        'message-gutter-time',
        'message-meta',
        'message-nameplate',
        'message-author',
        'message-content',
        'message-system',
        'reply-link',
        'silent-badge',
        'link-preview',
        'channel-topic-banner',
        'channel-topic-banner-text',
        'channel-empty-state',
        'jump-to-bottom',
        'density-compact',
        'composer',
        'composer-counter',
        'composer-popover',
        'reply-preview',
        'typing-indicator',
        'typing-dots',
        'mention-suggest',
        'slash-suggest',
        'emoji-suggest',
        'welcome-composer-note',
      ],
    ],
  ])('styles the %s', (_, names) => {
    expect(names.filter((n) => !used.has(n))).toEqual([]);
    expect(names.filter((n) => !views.set.has(n) && !built(n))).toEqual([]);
  });
});

describe('form controls', () => {
  const family = (part: string) => {
    const found = sheet.rules.filter((r) => r.selector.includes(':where(') && r.selector.includes(part));
    expect(found, part).toHaveLength(1);
    return Object.fromEntries(found[0].declarations.map((d) => [d.property, d.value]));
  };

  it('draws every text field, text area and select of the client from the form tokens, once', () => {
    expect(family('textarea, select )')).toMatchObject({
      'min-height': 'var(--control-height)',
      border: '1px solid var(--border-input)',
      'border-radius': 'var(--radius-control)',
      background: 'var(--surface-input)',
      color: 'var(--text)',
    });
  });

  it('gives a focused field the accent border, and boxes and sliders the accent', () => {
    expect(family('input:focus')).toEqual({ 'border-color': 'var(--accent)' });
    expect(family('input[type="radio"], input[type="range"])')).toMatchObject({ 'accent-color': 'var(--accent)' });
  });

  it('roots the family in every view that holds fields, weighing one class', () => {
    const roots = /^:is\(([^)]*)\)/.exec(
      sheet.rules.find((r) => r.selector.includes(':where(') && r.selector.includes('textarea, select'))!.selector,
    )![1];
    expect(roots.split(',').map((r) => r.trim())).toEqual([
      '.app-shell',
      '.auth-screen',
      '.welcome-screen',
      '.welcome-dialog-backdrop',
      '.gallery-backdrop',
      '.quick-switcher-backdrop',
    ]);
  });
});

describe('layers and backdrops', () => {
  const root = customProperties(only(DARK));
  const value = (selector: string, property: string) =>
    only(selector).declarations.find((d) => d.property === property)?.value;

  it.each([
    ['.settings-overlay-backdrop', '--z-settings-backdrop', '25', '0.7'],
    ['.quick-switcher-backdrop', '--z-switcher', '35', '0.46'],
    ['.welcome-dialog-backdrop', '--z-dialog', '40', '0.72'],
    ['.gallery-backdrop', '--z-viewer', '50', '0.78'],
  ])('%s lies on layer %s (%s) over the rail colour at %s', (selector, layer, level, opacity) => {
    expect(value(selector, 'z-index')).toBe(`var(${layer})`);
    expect(root[layer]).toBe(level);
    expect(value(`${selector}::before`, 'background')).toBe('var(--rail-bg)');
    expect(value(`${selector}::before`, 'opacity')).toBe(opacity);
  });

  // Two keep a frame of their own, so that the main page's code and the first sheet stay as small as
  // they were: the start screen's panel, and the settings overlay, whose placeholder the main page draws.
  it('frames every floating panel with .panel-surface, which no panel writes out again', () => {
    const framed = sheet.rules.filter(
      (r) =>
        r.declarations.some((d) => d.property === 'border' && d.value === '1px solid var(--border-strong)') &&
        r.declarations.some((d) => d.property === 'background' && d.value === 'var(--panel-bg)'),
    );
    expect(framed.map((r) => r.selector)).toEqual(['.panel-surface', '.welcome-panel', '.settings-overlay']);
    expect(framed[0].index).toBeLessThan(only('.welcome-dialog').index);
  });

  it('sizes menus to their longest entry, at least 200 px, and keeps each entry on one line', () => {
    expect(value('.context-menu', 'width')).toBe('max-content');
    expect(value('.context-menu', 'min-width')).toBe('200px');
    expect(value('.context-menu-item', 'white-space')).toBe('nowrap');
  });
});

describe('partials', () => {
  const files = partials(join(HERE, 'styles.css'));

  it('name only files that exist, relative to the partial that names them (the build bundles what resolves)', () => {
    const missing = files.flatMap(({ name, source }) =>
      [...source.matchAll(/url\(\s*["']?([^"')]+)["']?\s*\)/g)]
        .map((m) => m[1])
        .filter((url) => !/^(data:|https?:|#)/.test(url) && !existsSync(join(HERE, dirname(name), url)))
        .map((url) => `${name}: ${url}`),
    );
    expect(missing).toEqual([]);
  });

  it('mirror the folders of the code: each partial sits in a folder that the client has, or in shared/', () => {
    const client = join(HERE, '..');
    const misplaced = files
      .map(({ name }) => dirname(name))
      .filter((folder) => folder !== '.' && folder !== 'shared' && !existsSync(join(client, folder)));
    expect([...new Set(misplaced)]).toEqual([]);
  });

  it('define each selector in one partial only', () => {
    // At-rule context is left out: a stop under a media query belongs with the rule it stops.
    const homes = new Map<string, Set<string>>();
    for (const { name, source: text } of files)
      for (const rule of parseSheet(text).rules)
        for (const part of selectorParts(rule.selector)) homes.set(part, (homes.get(part) ?? new Set()).add(name));
    const shared = [...homes]
      .filter(([, where]) => where.size > 1)
      .map(([part, where]) => `${part}: ${[...where].join(', ')}`);
    expect(shared).toEqual([]);
  });

  it('repeat no block of three or more declarations: such a block is one rule whose list names all its users', () => {
    const seen = new Map<string, string[]>();
    for (const rule of sheet.rules) {
      if (rule.declarations.length < 3) continue;
      const block = [
        ...rule.context,
        ...rule.declarations.map((d) => `${d.property}: ${d.value}${d.important ? ' !important' : ''}`),
      ].join('; ');
      seen.set(block, [...(seen.get(block) ?? []), rule.selector]);
    }
    expect([...seen.values()].filter((selectors) => selectors.length > 1)).toEqual([]);
  });
});
