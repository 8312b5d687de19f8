// The viewer's time zone for every timestamp below: Moscow, UTC+3 all year (and in 1970).
process.env.TZ = 'Europe/Moscow';

import { render, screen } from '@testing-library/react';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { MarkdownRenderer } from './MarkdownRenderer';
import type { MarkdownOptions } from './options';

const chat: MarkdownOptions = {
  resolveMention: (id) => (id === 'u1' ? 'Аня' : id === 'bob' ? { name: 'Боб', color: '#3366ff' } : null),
  resolveRoleMention: (id) => (id === 'r1' ? { name: 'Модераторы', color: '#ff0000' } : null),
  resolveEmoji: (name) => ({ smile: 'https://cdn.example/smile.png', evil: 'javascript:alert(1)' })[name],
  compactImages: true,
};

const html = (text: string, options: MarkdownOptions = {}) =>
  renderToStaticMarkup(<MarkdownRenderer text={text} {...options} />);

const link = (href: string, label = href) => `<a href="${href}" target="_blank" rel="noreferrer">${label}</a>`;
const compact = 'style="max-width:180px;max-height:180px;object-fit:contain"';
const li = (content: string) => `<li><span>${content}</span></li>`;
const task = (checked: boolean, content: string) =>
  `<li class="is-task"><input type="checkbox" disabled="" aria-label="${checked ? 'Выполнено' : 'Не выполнено'}"${
    checked ? ' checked=""' : ''
  }/><span>${content}</span></li>`;

beforeAll(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2024-03-01T12:00:00Z'));
});
afterAll(() => {
  vi.useRealTimers();
  delete process.env.TZ;
});

describe('blocks', () => {
  it.each<[string, string, string]>([
    ['empty text', '', ''],
    ['blank lines each add a break', 'a\n\n\n\nb', 'a<br/><br/><br/><br/>b'],
    [
      'headings of level 1 to 3',
      '# Один\n## Два\n### Три',
      '<h1 class="message-heading is-h1">Один</h1><h2 class="message-heading is-h2">Два</h2><h3 class="message-heading is-h3">Три</h3>',
    ],
    [
      'heading content is inline-rendered',
      '## **важно**',
      '<h2 class="message-heading is-h2"><strong>важно</strong></h2>',
    ],
    ['four hashes are plain', '#### нет', '#### нет'],
    ['a hash without a space is plain', '#тег', '#тег'],
    ['subtext', '-# мелкий шрифт\nдальше', '<span class="message-subtext">мелкий шрифт</span><br/>дальше'],
    ['subtext marker without a space is plain', '-#мелко', '-#мелко'],
    [
      'unordered list',
      '- один\n* два\n+ три',
      `<ul class="message-list-block">${li('один')}${li('два')}${li('три')}</ul>`,
    ],
    [
      'ordered list numbered by position',
      '3. раз\n4) два',
      `<ol class="message-list-block">${li('раз')}${li('два')}</ol>`,
    ],
    ['indentation is ignored', '  - a\n\t- b', `<ul class="message-list-block">${li('a')}${li('b')}</ul>`],
    [
      'a change of kind starts a new list',
      '- a\n1. b',
      `<ul class="message-list-block">${li('a')}</ul><ol class="message-list-block">${li('b')}</ol>`,
    ],
    [
      'a blank line ends a list',
      '- a\n\n- b',
      `<ul class="message-list-block">${li('a')}</ul><br/><ul class="message-list-block">${li('b')}</ul>`,
    ],
    [
      'a star and a space is an item, not emphasis',
      '* не курсив*',
      `<ul class="message-list-block">${li('не курсив*')}</ul>`,
    ],
    [
      'task items',
      '- [x] готово\n- [ ] потом\n- [X] тоже',
      `<ul class="message-list-block">${task(true, 'готово')}${task(false, 'потом')}${task(true, 'тоже')}</ul>`,
    ],
    [
      'a checked box with nothing after it is the text itself',
      '- [x]',
      `<ul class="message-list-block">${li('[x]')}</ul>`,
    ],
    [
      'quote lines are separate quotes',
      '> a\n> **b**',
      '<blockquote>a</blockquote><br/><blockquote><strong>b</strong></blockquote>',
    ],
    [
      'quote to the end takes every line without block rules',
      '>>> начало\n# не заголовок\n- не список',
      '<blockquote>начало<br/># не заголовок<br/>- не список</blockquote>',
    ],
    [
      'fence with a language',
      '```ts\nconst a = 1;\n```\nпосле',
      '<pre class="code-block"><code data-language="ts">const a = 1;</code></pre>после',
    ],
    [
      'fence protects its content',
      '```\n**b** <@u1> http://x.y\n```',
      '<pre class="code-block"><code>**b** &lt;@u1&gt; http://x.y</code></pre>',
    ],
    [
      'an unclosed fence runs to the end',
      'a\n```\n# b\n- c',
      'a<br/><pre class="code-block"><code># b\n- c</code></pre>',
    ],
    ['three backticks with a word and more text are not a fence', '```js extra\nx', '<code></code>`js extra<br/>x'],
    [
      'CRLF heading, list and text',
      '# Заголовок\r\n- a\r\n- b\r\nтекст\r\n',
      `<h1 class="message-heading is-h1">Заголовок</h1><ul class="message-list-block">${li('a')}${li('b')}</ul>текст<br/>`,
    ],
    [
      'CRLF fence closes and keeps no carriage return',
      '```js\r\nx\r\n```\r\nok',
      '<pre class="code-block"><code data-language="js">x</code></pre>ok',
    ],
    ['CRLF quote to the end', '>>> a\r\nb', '<blockquote>a<br/>b</blockquote>'],
    ['a line separator inside a line keeps it from being a heading', '# a\u2028b', '# a\u2028b'],
  ])('%s', (_name, text, expected) => {
    expect(html(text, chat)).toBe(expected);
  });
});

describe('inline tokens', () => {
  it.each<[string, string, MarkdownOptions, string]>([
    [
      'nested marks',
      '**жирный _курсив_ ~~зачёркнутый~~**',
      {},
      '<strong>жирный <em>курсив</em> <s>зачёркнутый</s></strong>',
    ],
    [
      'underline, spoiler, strike',
      '__под__ ||тайна|| ~~нет~~',
      {},
      '<u>под</u> <span class="spoiler" tabindex="0">тайна</span> <s>нет</s>',
    ],
    ['an unclosed bold makes the rest plain, code span included', 'a **b `c`', {}, 'a **b `c`'],
    ['unclosed spoiler and strike make the rest plain', '||x *y* ~~z', {}, '||x *y* ~~z'],
    ['two underscores without a pair are plain', '__a', {}, '__a'],
    ['snake case never opens emphasis', 'snake_case_name', {}, 'snake_case_name'],
    ['a Cyrillic word between underscores', '_привет_', {}, '<em>привет</em>'],
    ['underscores inside parentheses', '(_a_)', {}, '(<em>a</em>)'],
    ['an underscore after a space never closes', '_a _', {}, '_a _'],
    ['a star between letters opens emphasis', 'a*b*c', {}, 'a<em>b</em>c'],
    ['a lone pair of stars is plain', '**', {}, '**'],
    ['a star is closed by the next star of any kind', '*a **b**', {}, '<em>a </em>*b**'],
    ['a star without a closer makes the rest plain', 'a *b `c`', {}, 'a *b `c`'],
    ['code span protects its content', '`**x** <@u1>` and ``', {}, '<code>**x** &lt;@u1&gt;</code> and <code></code>'],
    ['an unclosed code span makes the rest plain', 'a `b **c**', {}, 'a `b **c**'],
    [
      'a bare link drops trailing punctuation',
      'см. https://example.com/a?b=1.',
      {},
      `см. ${link('https://example.com/a?b=1')}.`,
    ],
    ['a bare link in parentheses', '(http://x.y/p), ок', {}, `(${link('http://x.y/p')}), ок`],
    ['a bare link scheme in capitals', 'HTTPS://X.Y', {}, link('HTTPS://X.Y')],
    [
      'a masked link with inline label',
      '[**жирная** ссылка](https://x.y/p)',
      {},
      link('https://x.y/p', '<strong>жирная</strong> ссылка'),
    ],
    ['a masked link with an empty label', '[](https://x.y)', {}, `[](${link('https://x.y')})`],
    [
      'a bare address in a masked link label stays text',
      '[see https://a.b/c here](https://x.y/p)',
      {},
      link('https://x.y/p', 'see https://a.b/c here'),
    ],
    [
      'also inside emphasis in the label',
      '[**https://a.b**](https://x.y/p)',
      {},
      link('https://x.y/p', '<strong>https://a.b</strong>'),
    ],
    ['a masked link needs the scheme in lower case', '[a](HTTP://x.y)', {}, `[a](${link('HTTP://x.y')})`],
    [
      'an image in the chat is compact',
      '![кот](https://x.y/c.png)',
      chat,
      `<img class="md-image" src="https://x.y/c.png" alt="кот" loading="lazy" ${compact}/>`,
    ],
    [
      'an image elsewhere keeps its size',
      '![](https://x.y/c.png)',
      {},
      '<img class="md-image" src="https://x.y/c.png" alt="" loading="lazy"/>',
    ],
    ['an image that does not fit leaves its opener plain', '![a] (https://x.y)', {}, `![a] (${link('https://x.y')})`],
    [
      'known user mentions',
      '<@u1> <@BOB>',
      chat,
      '<span class="mention">@Аня</span> <span class="mention" style="color:#3366ff">@Боб</span>',
    ],
    ['unknown user mention', '<@nobody>', chat, '<span class="mention is-unknown">@неизвестный</span>'],
    ['user mention without a resolver', '<@u1>', {}, '<span class="mention is-unknown">@неизвестный</span>'],
    [
      'role mentions',
      '<@&R1> <@&gone>',
      chat,
      '<span class="mention is-role" style="color:#ff0000">@Модераторы</span> <span class="mention is-role is-unknown">@удалённая роль</span>',
    ],
    ['mention openers that do not fit are plain', '<@ x> <@u1 <@&>', chat, '&lt;@ x&gt; &lt;@u1 &lt;@&amp;&gt;'],
    [
      'custom emoji keeps its capitals',
      'привет :Smile:!',
      chat,
      'привет <img class="chat-emoji" src="https://cdn.example/smile.png" alt=":Smile:" title=":Smile:" loading="lazy"/>!',
    ],
    [
      'an emoji the server lacks stays text',
      ':nope: :smile:',
      chat,
      ':nope: <img class="chat-emoji" src="https://cdn.example/smile.png" alt=":smile:" title=":smile:" loading="lazy"/>',
    ],
    ['an unresolved name is skipped whole', ':nope:smile:', chat, ':nope:smile:'],
    ['no emoji without a resolver', ':smile:', {}, ':smile:'],
  ])('%s', (_name, text, options, expected) => {
    expect(html(text, options)).toBe(expected);
  });
});

describe('timestamps in the viewer zone', () => {
  const time = (iso: string, text: string) => `<time dateTime="${iso}">${text}</time>`;
  it.each<[string, string]>([
    ['<t:0:t>', time('1970-01-01T00:00:00.000Z', '03:00')],
    ['<t:0:T>', time('1970-01-01T00:00:00.000Z', '03:00')],
    ['<t:1700000000:d>', time('2023-11-14T22:13:20.000Z', '15.11.2023')],
    ['<t:1700000000:D>', time('2023-11-14T22:13:20.000Z', '15.11.2023')],
    ['<t:1700000000>', time('2023-11-14T22:13:20.000Z', '15.11.2023, 01:13')],
    ['<t:1700000000:f>', time('2023-11-14T22:13:20.000Z', '15.11.2023, 01:13')],
    ['<t:1700000000:F>', time('2023-11-14T22:13:20.000Z', '15.11.2023, 01:13')],
    ['<t:0:R>', time('1970-01-01T00:00:00.000Z', '54 года назад')],
    ['<t:1709294400:R>', time('2024-03-01T12:00:00.000Z', 'сейчас')],
    ['<t:999999999999:d>', time('+033658-09-27T01:46:39.000Z', '27.09.33658')],
    ['<t:abc>', '&lt;t:abc&gt;'],
    ['<t:1234567890123>', '&lt;t:1234567890123&gt;'],
    ['<t:1:x>', '&lt;t:1:x&gt;'],
  ])('%s', (text, expected) => {
    expect(html(text)).toBe(expected);
  });
});

describe('hostile input', () => {
  const n = 4000;
  it.each<[string, string, string]>([
    ['script tags are text', '<script>alert(1)</script>', '&lt;script&gt;alert(1)&lt;/script&gt;'],
    ['HTML entities stay as written', '&amp; &lt;b&gt; &#x27;', '&amp;amp; &amp;lt;b&amp;gt; &amp;#x27;'],
    ['a javascript: link is text', '[клик](javascript:alert(1))', '[клик](javascript:alert(1))'],
    ['a javascript: image is text', '![x](javascript:alert(1))', '![x](javascript:alert(1))'],
    ['a data: image is text', '![x](data:image/png;base64,AAAA)', '![x](data:image/png;base64,AAAA)'],
    ['an emoji with a non-web address is text', ':evil:', ':evil:'],
    ['a run of stars', '*'.repeat(n + 1), '<strong></strong>'.repeat(n / 4) + '*'],
    ['a run of underscores', '_'.repeat(n + 1), '<u></u>'.repeat(n / 4) + '_'],
    ['a run of backticks', '`'.repeat(n + 1), '<code></code>'.repeat(n / 2) + '`'],
    ['a run of image openers', '!['.repeat(n / 2), '!['.repeat(n / 2)],
    ['a run of angle brackets', '<'.repeat(n), '&lt;'.repeat(n)],
    ['a run of mention openers', '<@'.repeat(n / 2), '&lt;@'.repeat(n / 2)],
    ['a run of spoiler bars', '|'.repeat(n + 1), '<span class="spoiler" tabindex="0"></span>'.repeat(n / 4) + '|'],
    ['open brackets before one link', '['.repeat(n) + '](http://x)', link('http://x', '['.repeat(n - 1))],
    [
      'unclosed link addresses',
      '[a](http://x'.repeat(n / 12),
      '[a](' + (link('http://x[a]') + '(').repeat(n / 12 - 1) + link('http://x'),
    ],
    ['unclosed image addresses', '![a](http://x y'.repeat(n / 15), ('![a](' + link('http://x') + ' y').repeat(n / 15)],
    ['underscores that never close', '_a '.repeat(n / 3), '_a '.repeat(n / 3)],
    ['unclosed bold after many stars', '*a'.repeat(n / 2), '<em>a</em>a'.repeat(n / 4)],
  ])('%s', (_name, text, expected) => {
    expect(html(text, chat)).toBe(expected);
  });

  it('creates no element from markup in the text', () => {
    const text = '<script>alert(1)</script><img src=x onerror=alert(1)><a href="javascript:x">y</a>';
    const { container } = render(<MarkdownRenderer text={text} />);
    expect(container.querySelector('script, img, a')).toBeNull();
    expect(container.textContent).toBe(text);
  });
});

describe('in the document', () => {
  it('shows read-only checkboxes with their state', () => {
    render(<MarkdownRenderer text={'- [x] готово\n- [ ] потом'} />);
    const done = screen.getByRole('checkbox', { name: 'Выполнено' }) as HTMLInputElement;
    const open = screen.getByRole('checkbox', { name: 'Не выполнено' }) as HTMLInputElement;
    expect([done.checked, done.disabled, open.checked, open.disabled]).toEqual([true, true, false, true]);
  });

  it('makes spoilers focusable and links open outside', () => {
    render(<MarkdownRenderer text="||тайна|| [сайт](https://x.y)" />);
    expect(screen.getByText('тайна').tabIndex).toBe(0);
    const a = screen.getByRole('link', { name: 'сайт' });
    expect([a.getAttribute('href'), a.getAttribute('target'), a.getAttribute('rel')]).toEqual([
      'https://x.y',
      '_blank',
      'noreferrer',
    ]);
  });

  it('caps chat images at 180 px and loads them lazily', () => {
    render(<MarkdownRenderer text="![кот](https://x.y/c.png)" compactImages />);
    const img = screen.getByRole('img', { name: 'кот' }) as HTMLImageElement;
    expect([img.style.maxWidth, img.style.maxHeight, img.getAttribute('loading')]).toEqual(['180px', '180px', 'lazy']);
  });

  it('marks a timestamp with its instant', () => {
    render(<MarkdownRenderer text="<t:0:f>" />);
    expect(screen.getByText('01.01.1970, 03:00').getAttribute('datetime')).toBe('1970-01-01T00:00:00.000Z');
  });

  it('asks the resolvers with lower-cased ids and names', () => {
    const resolveMention = vi.fn(() => null);
    const resolveRoleMention = vi.fn(() => null);
    const resolveEmoji = vi.fn(() => null);
    render(<MarkdownRenderer text="<@AbC> <@&XyZ> :OkAy:" {...{ resolveMention, resolveRoleMention, resolveEmoji }} />);
    expect([resolveMention.mock.calls, resolveRoleMention.mock.calls, resolveEmoji.mock.calls]).toEqual([
      [['abc']],
      [['xyz']],
      [['okay']],
    ]);
  });
});
