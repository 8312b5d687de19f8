import { describe, expect, it } from 'vitest';
import { applySlashCommand, composerCounter, HELP_TEXT, labelsToMentions, quoteForward, SHRUG } from './ComposerText';

describe('applySlashCommand', () => {
  it.each<[string, string]>([
    ['/help', HELP_TEXT],
    ['/shrug', '¯\\_(ツ)_/¯'],
    ['/SHRUG', '/SHRUG'],
    ['/shrug мир', '/shrug мир'],
    ['/spoiler', '/spoiler'],
    ['/spoiler   тайна  ', '||тайна||'],
    ['/me waves', '*vera waves*'],
    ['/me', '/me'],
    ['привет /shrug', 'привет /shrug'],
  ])('%j', (text, expected) => {
    expect(applySlashCommand(text, 'vera')).toBe(expected);
  });

  it('falls back to "user" without a username, and the shrug keeps one backslash', () => {
    expect(applySlashCommand('/me машет', '')).toBe('*user машет*');
    expect(SHRUG).toHaveLength(9);
  });
});

describe('quoteForward', () => {
  const twelve = { content: Array.from({ length: 12 }, (_, i) => `строка ${i + 1}`).join('\n') };
  it('returns the text unchanged without a source', () => {
    expect(quoteForward('текст', undefined)).toBe('текст');
  });
  it('quotes the first eight lines and joins the parts with a blank line', () => {
    const quoted = Array.from({ length: 8 }, (_, i) => `> строка ${i + 1}`).join('\n');
    expect(quoteForward('', twelve)).toBe(`Пересланное сообщение:\n\n${quoted}`);
    expect(quoteForward('/help', { content: 'a' })).toBe('Пересланное сообщение:\n\n> a\n\n/help');
    expect(applySlashCommand(quoteForward('/help', { content: 'a' }), 'x')).toMatch(/\/help$/);
  });
});

describe('labelsToMentions', () => {
  it('prefers the longer label and replaces every occurrence', () => {
    const labels = [
      ['@ab', '<@1>'],
      ['@abc', '<@2>'],
    ] as const;
    expect(labelsToMentions('@abc и @ab, снова @abc', labels)).toBe('<@2> и <@1>, снова <@2>');
  });
  it('leaves labels no longer in the text harmless', () => {
    expect(labelsToMentions('привет', [['@Вера', '<@v>']])).toBe('привет');
  });
});

describe('composerCounter', () => {
  it.each<[string, string, string]>([
    ['', '0/4000', 'composer-counter'],
    ['x'.repeat(3199), '3199/4000', 'composer-counter'],
    ['x'.repeat(3200), '3200/4000 · близко к лимиту', 'composer-counter is-warning'],
    ['x'.repeat(4000), '4000/4000 · близко к лимиту', 'composer-counter is-warning'],
    ['x'.repeat(4001), '4001/4000 · лимит превышен', 'composer-counter is-over'],
    ['\u200B\u200B', '2/4000 · нет видимых символов', 'composer-counter'],
    ['\u200B'.repeat(3300), '3300/4000 · близко к лимиту · нет видимых символов', 'composer-counter is-warning'],
  ])('%#', (text, label, className) => {
    expect(composerCounter(text)).toMatchObject({ label, className });
  });

  it('counts UTF-16 code units, so an emoji outside the basic plane counts twice', () => {
    expect(composerCounter('😀').length).toBe(2);
    expect(composerCounter('😀'.repeat(2000) + 'x').over).toBe(true);
    expect(composerCounter('ё'.repeat(4000)).over).toBe(false);
  });
});
