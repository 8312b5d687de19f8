import { describe, expect, it } from 'vitest';
import { labelsToMentions } from './composerText';
import {
  acceptCommandText,
  acceptEmojiText,
  acceptMentionText,
  emojiQuery,
  matchCommands,
  matchMentions,
  mentionRoles,
  mentionToken,
  type MentionMember,
  type MentionRole,
} from './suggestionRules';
import { slashCommands } from './composerText';

const roles: MentionRole[] = mentionRoles([
  { id: 'r-every', name: '@everyone', position: 0 },
  { id: 'r1', name: 'Модератор', color: '#3b9dff', position: 2 },
  { id: 'r2', name: 'Админ', color: '#ed4245', position: 5 },
  { id: 'r3', name: 'Гость', position: 1 },
  { id: 'r4', name: 'Бот', position: 3 },
  { id: 'r5', name: 'Участник', position: 4 },
]);
const members: MentionMember[] = [
  { user_id: 'u1', username: 'vera', nickname: 'Верочка', discriminator: '0002' },
  { user_id: 'u2', username: 'lev', nickname: null, discriminator: '0003' },
  { user_id: 'u3', username: 'abuser', nickname: 'abc', discriminator: '0004' },
  { user_id: 'u4', username: 'anna', nickname: 'Анна Ка', discriminator: '0005' },
  ...Array.from({ length: 6 }, (_, i) => ({ user_id: `m${i}`, username: `member${i}`, discriminator: '1000' })),
];
const labels = (text: string) => matchMentions(text, roles, members).map((s) => `${s.kind}:${s.label}`);

describe('mention suggestions', () => {
  it('orders roles by position, highest first, without @everyone', () => {
    expect(roles.map((r) => r.name)).toEqual(['Админ', 'Участник', 'Бот', 'Модератор', 'Гость']);
  });

  it.each<[string, string, string[] | number]>([
    ['a lone at sign: four roles, then members, eight in all', '@', 8],
    ['after a word and a space', 'привет @', 8],
    ['an at sign right after a letter offers nothing', 'mail@', []],
    ['a text without an at sign', 'привет', []],
    ['members by username or nickname, any case', '@VER', ['user:Верочка']],
    [
      'Cyrillic query, roles first',
      '@а',
      ['role:Админ', 'role:Участник', 'role:Модератор', 'user:Верочка', 'user:Анна Ка'],
    ],
    ['ё and dots are part of the query', '@a.b', []],
    ['the query ends at a space', '@ver ', []],
    ['nothing matches', '@zzz', []],
  ])('%s', (_, text, expected) => {
    if (typeof expected === 'number') {
      const found = matchMentions(text, roles, members);
      expect(found).toHaveLength(expected);
      expect(found.slice(0, 4).every((s) => s.kind === 'role')).toBe(true);
      expect(found[4].kind).toBe('user');
    } else expect(labels(text)).toEqual(expected);
  });

  it('gives a role its colour and a member the username#discriminator hint', () => {
    expect(matchMentions('@адм', roles, members)[0]).toEqual({
      kind: 'role',
      id: 'r2',
      label: 'Админ',
      color: '#ed4245',
    });
    expect(matchMentions('@lev', roles, members)[0]).toEqual({
      kind: 'user',
      id: 'u2',
      label: 'lev',
      hint: 'lev#0003',
    });
  });

  it('accepting a member replaces the tail with the label and a space; sending turns it into the token', () => {
    const abc = matchMentions('hi @ab', roles, members).find((s) => s.label === 'abc')!;
    const text = acceptMentionText('hi @ab', abc);
    expect(text).toBe('hi @abc ');
    expect(labelsToMentions(`${text}как дела`, [['@abc', mentionToken(abc)]])).toBe('hi <@u3> как дела');
  });

  it('keeps a two-word nickname whole, and it still becomes the member’s token', () => {
    const anna = matchMentions('@анн', roles, members)[0];
    const text = acceptMentionText('@анн', anna);
    expect(text).toBe('@Анна Ка ');
    expect(labelsToMentions(text, [['@Анна Ка', mentionToken(anna)]])).toBe('<@u4> ');
  });

  it.each([
    [{ kind: 'role' as const, id: 'r1' }, '<@&r1>'],
    [{ kind: 'user' as const, id: 'u1' }, '<@u1>'],
  ])('the token of %j is %s', (s, token) => {
    expect(mentionToken(s)).toBe(token);
  });
});

describe('command suggestions', () => {
  const names = (text: string) => matchCommands(text).map((c) => c.name);
  it.each<[string, string[]]>([
    ['/', ['help', 'shrug', 'me', 'spoiler']],
    ['/s', ['shrug', 'spoiler']],
    ['/S', ['shrug', 'spoiler']],
    ['/shrug', ['shrug']],
    ['/shrug мир', []],
    ['/x', []],
    [' /', []],
    ['текст /', []],
  ])('%j offers %j', (text, expected) => {
    expect(names(text)).toEqual(expected);
  });

  it.each([
    ['spoiler', '/spoiler '],
    ['me', '/me '],
    ['help', '/help'],
    ['shrug', '/shrug'],
  ])('accepting %s leaves %j', (name, text) => {
    expect(acceptCommandText(slashCommands.find((c) => c.name === name)!)).toBe(text);
  });
});

describe('emoji suggestions', () => {
  it.each<[string, string | null]>([
    [':f', null],
    [':fi', 'fi'],
    ['огонь :FIRE', 'FIRE'],
    ['x:fire', null],
    [':+1', '+1'],
    [':fire: ', null],
    [':огонь', null],
  ])('%j asks for %j', (text, query) => {
    expect(emojiQuery(text)).toBe(query);
  });

  it('accepting replaces the tail with the emoji and nothing after it', () => {
    expect(acceptEmojiText('жарко :fir', '🔥')).toBe('жарко 🔥');
    expect(acceptEmojiText(':+1', '👍')).toBe('👍');
  });
});
