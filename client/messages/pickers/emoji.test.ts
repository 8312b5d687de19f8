import { describe, expect, it } from 'vitest';
import { emojiAliases, emojiGroups } from './emojiData';
import { searchEmoji } from './emojiSearch';
import { loadRecentEmojis, loadRecentStickers, rememberEmoji, rememberSticker } from './recentPicks';

const VS16 = '\uFE0F';
const cp = (emoji: string) => [...emoji].map((c) => `U+${c.codePointAt(0)!.toString(16).toUpperCase()}`).join(' ');
const byName = (name: string) => emojiAliases.find(([, aliases]) => aliases[0] === name)![0];

describe('the emoji table', () => {
  it.each([
    ['Смайлы', 80, 'U+1F600', 'U+1F608'],
    ['Жесты', 30, 'U+1F44D', 'U+1FAF6'],
    ['Сердца', 20, 'U+2764 U+FE0F', 'U+2665 U+FE0F'],
    ['Символы', 30, 'U+1F525', 'U+1F319'],
    ['Объекты', 40, 'U+1F3AE', 'U+1F4CC'],
  ])('%s: %i emoji from %s to %s', (name, count, first, last) => {
    const group = emojiGroups.find((g) => g.name === name)!;
    expect(group.emoji).toHaveLength(count);
    expect(cp(group.emoji[0])).toBe(first);
    expect(cp(group.emoji[group.emoji.length - 1])).toBe(last);
  });

  it('holds 200 distinct emoji in the five groups in order, 17 of them with the variation selector', () => {
    expect(emojiGroups.map((g) => g.name)).toEqual(['Смайлы', 'Жесты', 'Сердца', 'Символы', 'Объекты']);
    const all = emojiGroups.flatMap((g) => g.emoji);
    expect(new Set(all).size).toBe(200);
    const selected = emojiGroups.map((g) => g.emoji.filter((e) => e.endsWith(VS16)).length);
    expect(selected).toEqual([0, 4, 3, 4, 6]);
    // A selector belongs only at the end of a single-character emoji, never alone or doubled.
    for (const e of all) expect([...e.replace(VS16, '')]).toHaveLength(1);
  });

  it('has 94 alias rows in the shapes given: counts of aliases, Latin words and Russian words', () => {
    expect(emojiAliases).toHaveLength(94);
    const sizes = new Map<number, number>();
    const russian = new Map<number, number>();
    const latin = new Map<number, number>();
    for (const [, aliases] of emojiAliases) {
      sizes.set(aliases.length, (sizes.get(aliases.length) ?? 0) + 1);
      const ru = aliases.filter((a) => /[а-яё]/i.test(a)).length;
      russian.set(ru, (russian.get(ru) ?? 0) + 1);
      latin.set(aliases.length - 1 - ru, (latin.get(aliases.length - 1 - ru) ?? 0) + 1);
      // Latin short name first, Russian words last.
      expect(aliases[0]).toMatch(/^[a-z0-9_]+$/);
      const firstRu = aliases.findIndex((a) => /[а-яё]/i.test(a));
      expect(aliases.slice(firstRu).every((a) => /[а-яё]/i.test(a))).toBe(true);
    }
    expect(Object.fromEntries(sizes)).toEqual({ 2: 72, 3: 16, 4: 5, 5: 1 });
    expect(Object.fromEntries(russian)).toEqual({ 1: 78, 2: 16 });
    expect(Object.fromEntries(latin)).toEqual({ 0: 83, 1: 9, 2: 2 });
  });

  it('lists every searchable emoji in a group except the raised eyebrow, each once', () => {
    const inGroups = new Set(emojiGroups.flatMap((g) => g.emoji));
    expect(emojiAliases.map(([e]) => e).filter((e) => !inGroups.has(e))).toEqual(['\u{1F928}']);
    expect(new Set(emojiAliases.map(([e]) => e)).size).toBe(94);
  });

  it.each([
    ['heart', 'U+2764 U+FE0F'],
    ['thumbsup', 'U+1F44D'],
    ['pray', 'U+1F64F'],
    ['tada', 'U+1F389'],
    ['100', 'U+1F4AF'],
    ['pushpin', 'U+1F4CC'],
    ['raised_eyebrow', 'U+1F928'],
  ])('names %s %s', (name, code) => {
    expect(cp(byName(name))).toBe(code);
  });
});

describe('searchEmoji', () => {
  it('finds the 14 hearts in table order, faces and hands before the red heart', () => {
    const found = searchEmoji('heart');
    expect(found).toHaveLength(14);
    expect(found.slice(0, 4)).toEqual([
      byName('smiling_hearts'),
      byName('heart_eyes'),
      byName('heart_hands'),
      byName('heart'),
    ]);
  });

  it.each<[string, string[]]>([
    ['+1', ['thumbsup']],
    ['smile', ['grinning', 'smiley', 'sweat_smile', 'slight_smile']],
    ['  SMILE ', ['grinning', 'smiley', 'sweat_smile', 'slight_smile']],
    ['сомнение', ['raised_eyebrow']],
    ['лайк', ['thumbsup', 'thumbsdown']],
    ['ура', ['tada']],
    ['laughing', ['laughing', 'joy']],
    ['', []],
    ['   ', []],
    ['нетакогослова', []],
  ])('%j finds %j', (query, names) => {
    expect(searchEmoji(query)).toEqual(names.map(byName));
  });

  it('stops at the maximum: 40 by default, 8 for the completion', () => {
    expect(searchEmoji('a')).toHaveLength(40);
    expect(searchEmoji('a', 8)).toEqual(searchEmoji('a').slice(0, 8));
  });
});

describe('recent emoji and stickers', () => {
  it('puts a pick first, moves a repeat to the front and keeps 24 emoji', () => {
    for (let i = 1; i <= 25; i++) rememberEmoji(`e${i}`);
    expect(loadRecentEmojis()).toHaveLength(24);
    expect(loadRecentEmojis()[0]).toBe('e25');
    expect(loadRecentEmojis()).not.toContain('e1');
    rememberEmoji('e10');
    expect(loadRecentEmojis().filter((e) => e === 'e10')).toHaveLength(1);
    expect(loadRecentEmojis()[0]).toBe('e10');
  });

  it('keeps 16 stickers', () => {
    for (let i = 1; i <= 17; i++) rememberSticker(`s${i}`);
    expect(loadRecentStickers()).toEqual(Array.from({ length: 16 }, (_, i) => `s${17 - i}`));
  });

  it.each([
    ['missing', null, []],
    ['not JSON', '[oops', []],
    ['not a list', '{"a":1}', []],
    ['with entries that are not texts', '["🔥", 3, null, ":wave:"]', ['🔥', ':wave:']],
  ])('reads a %s value as a list of texts', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem('zorvant_recent_emojis', stored);
    expect(loadRecentEmojis()).toEqual(expected);
  });
});
