import { describe, expect, it } from 'vitest';
import {
  applySlashCommand,
  composerCounter,
  HELP_TEXT,
  labelsToMentions,
  mentionsToLabels,
  quoteForward,
  SHRUG,
  type MentionNames,
} from './composerText';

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

  it.each<[string, string]>([
    ['@Ann', '<@1>'],
    ['@Ann, привет', '<@1>, привет'],
    ['@Ann.', '<@1>.'],
    ['(@Ann)', '(<@1>)'],
    ['@Anna', '@Anna'],
    ['@Ann_x', '@Ann_x'],
    ['@Annё', '@Annё'],
    ['x@Ann.ru', 'x@Ann.ru'],
    ['@Ann.ru', '@Ann.ru'],
    ['@Ann-Maria', '@Ann-Maria'],
    ['@Ann и @Anna', '<@1> и @Anna'],
  ])('turns a label back only as a whole name: %j', (text, expected) => {
    expect(labelsToMentions(text, [['@Ann', '<@1>']])).toBe(expected);
  });

  it('never matches inside a token it has put in', () => {
    expect(
      labelsToMentions('@abc', [
        ['@abc', '<@abc>'],
        ['@ab', '<@x>'],
      ]),
    ).toBe('<@abc>');
    expect(
      labelsToMentions('@Ann @2', [
        ['@Ann', '<@2>'],
        ['@2', '<@two>'],
      ]),
    ).toBe('<@2> <@two>');
  });
});

describe('mentionsToLabels', () => {
  const names: MentionNames = {
    roles: [
      { id: 'R1', name: 'Модератор' },
      { id: 'every', name: '@everyone' },
    ],
    members: [
      { user_id: 'u1', username: 'vera', nickname: 'Верочка' },
      { user_id: 'u2', username: 'lev' },
    ],
    user: { id: 'me', username: 'demo' },
  };

  it('turns known tokens into labels and remembers each; unknown ones stay', () => {
    const { text, labels } = mentionsToLabels('<@&r1> <@U1> <@u2> <@me> <@ghost> <@&every> <@&gone>', names);
    expect(text).toBe('@Модератор @Верочка @lev @demo <@ghost> <@&every> <@&gone>');
    expect(labels).toEqual([
      ['@Модератор', '<@&r1>'],
      ['@Верочка', '<@U1>'],
      ['@lev', '<@u2>'],
      ['@demo', '<@me>'],
    ]);
    expect(labelsToMentions(text, labels)).toBe('<@&r1> <@U1> <@u2> <@me> <@ghost> <@&every> <@&gone>');
  });

  it('adds to the map it is given, and leaves that map as it was', () => {
    const composer = [['@Вера', '<@v>']] as const;
    const dialog = mentionsToLabels('<@u2>', names, composer);
    expect(dialog.labels).toEqual([
      ['@Вера', '<@v>'],
      ['@lev', '<@u2>'],
    ]);
    expect(composer).toEqual([['@Вера', '<@v>']]);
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
