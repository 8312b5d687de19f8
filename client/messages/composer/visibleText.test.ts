import { describe, expect, it } from 'vitest';
import { hasVisibleText, stripInvisible } from './visibleText';

const ZWJ = '\u200D';
const ZWNJ = '\u200C';
const family = `👨${ZWJ}👩${ZWJ}👧`;
const heartOnFire = `❤️${ZWJ}🔥`;

describe('stripInvisible', () => {
  it.each<[string, string, string]>([
    ['zero-width spaces and marks around a word', '\u200B\u200Eпривет\u200F\uFEFF', 'привет'],
    ['every listed range', 'a\u00AD\u034F\u061C\u180E\u200B\u202A\u202E\u2060\u206Fb', 'ab'],
    ['white space with no-break spaces and line breaks is trimmed', '\u00A0\n  текст \r\n\u00A0', 'текст'],
    ['joiners inside an emoji sequence survive', `  ${family} `, family],
    ['a joiner after a variation selector survives', heartOnFire, heartOnFire],
    ['a non-joiner between letters survives', `می${ZWNJ}خواهم`, `می${ZWNJ}خواهم`],
    ['a stray joiner at an edge goes', `${ZWJ}привет${ZWJ}`, 'привет'],
    ['a joiner beside a space goes', `a ${ZWJ}b`, 'a b'],
    ['a joiner beside another invisible character goes', `a${ZWJ}\u200Bb`, 'ab'],
  ])('%s', (_, input, expected) => {
    expect(stripInvisible(input)).toBe(expected);
  });
});

describe('hasVisibleText', () => {
  it.each<[string, boolean]>([
    ['', false],
    ['\u200B\u200B\u200B', false],
    [`${ZWJ}${ZWNJ} \u00A0\n`, false],
    ['\u2060.', true],
    [family, true],
  ])('%j → %s', (input, expected) => {
    expect(hasVisibleText(input)).toBe(expected);
  });
});
