import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  buildInviteUrl,
  copyText,
  inviteBaseUrl,
  invitePathPattern,
  parseInviteInput,
  shortInviteHost,
} from './invites';

describe('parseInviteInput', () => {
  it.each([
    // site links, with and without the server's slug
    ['https://zorvantchat.ru/invite/lounge2026', 'lounge2026'],
    ['https://zorvantchat.ru/invite/zorvant-lounge/lounge2026?utm=chat#top', 'lounge2026'],
    ['https://zorvantchat.ru/invite/zorvant-lounge/lounge2026///', 'lounge2026'],
    ['HTTPS://ZORVANTCHAT.RU/INVITE/Ab_C-9', 'Ab_C-9'],
    ['zorvant://invite/igrovaya-go', 'igrovaya-go'],
    ['any.host/some/path/invite/x1', 'x1'],
    // the short-invite host, in any case
    [`${shortInviteHost}/abc123`, 'abc123'],
    [`https://${shortInviteHost}/abc123/`, 'abc123'],
    [`https://${shortInviteHost.toUpperCase()}/igrovaya/ABC123`, 'ABC123'],
    // bare codes: blanks around go, the case stays
    ['  lounge2026 \n', 'lounge2026'],
    ['ABCdef', 'ABCdef'],
    ['abc123?ref=1', 'abc123'],
    // no link shape: the whole cleaned text, which the join request then refuses
    ['https://zorvantchat.ru/invite/a/b/c', 'https://zorvantchat.ru/invite/a/b/c'],
    ['https://zorvantchat.ru/invite/', 'https://zorvantchat.ru/invite'],
    ['https://zorvantchat.ru/invite/a%2Fb', 'https://zorvantchat.ru/invite/a%2Fb'],
    ['../../servers/s1', '../../servers/s1'],
    ['код с пробелом', 'код с пробелом'],
    ['   ', ''],
  ])('%j gives %j', (text, code) => {
    expect(parseInviteInput(text)).toBe(code);
  });

  it('matches the short host as written, not its dots as any character', () => {
    const pattern = invitePathPattern('zrv.gg');
    expect(parseInviteInput('zrv.gg/abc', pattern)).toBe('abc');
    expect(parseInviteInput('zrvxgg/abc', pattern)).toBe('zrvxgg/abc');
  });
});

describe('buildInviteUrl', () => {
  it.each([
    ['lounge2026', 'zorvant-lounge', `${inviteBaseUrl}zorvant-lounge/lounge2026`],
    ['lounge2026', null, `${inviteBaseUrl}lounge2026`],
    ['lounge2026', '', `${inviteBaseUrl}lounge2026`],
  ])('code %j with slug %j', (code, slug, link) => {
    expect(buildInviteUrl(code, slug)).toBe(link);
  });

  it('builds site links that the parser reads back', () => {
    expect(inviteBaseUrl).toBe('https://zorvantchat.ru/invite/');
    expect(parseInviteInput(buildInviteUrl('Q9_x-1', 'slug'))).toBe('Q9_x-1');
  });
});

describe('copyText', () => {
  afterEach(() => vi.unstubAllGlobals());
  const withClipboard = (clipboard: unknown) => vi.stubGlobal('navigator', { ...navigator, clipboard });

  it.each([
    ['a write that works', { writeText: async () => undefined }, true],
    [
      'a refused write',
      { writeText: async () => Promise.reject(new DOMException('denied', 'NotAllowedError')) },
      false,
    ],
    ['a page without the clipboard', undefined, false],
  ])('reports %s', async (_, clipboard, copied) => {
    withClipboard(clipboard);
    expect(await copyText('x')).toBe(copied);
  });
});
