// The renderer against a literal transcription of the rules (regular expressions, every token kind
// searched afresh at each step, slow on purpose) on many random texts made of the rules' own fragments.
import { createElement, Fragment, type ReactNode } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { renderMarkdownBlocks } from './blocks';
import type { MarkdownOptions } from './options';
import { formatTimestampToken } from './timestamps';
import { seededRandom } from '../../../tools/random.mjs';

const isWord = (ch: string) => /[A-Za-z0-9_Ѐ-ӿ]/.test(ch);

// `inLink`: inside a link's label, where a bare address stays text.
function naiveInline(s: string, o: MarkdownOptions, inLink = false): ReactNode[] {
  const out: ReactNode[] = [];
  let text = '';
  let key = 0;
  const el = (tag: string, props: Record<string, unknown> | null, children?: ReactNode) => {
    if (text) out.push(text);
    text = '';
    out.push(createElement(tag, { ...props, key: key++ }, children));
  };
  const emojiUrl = (name: string) => {
    const url = o.resolveEmoji?.(name.toLowerCase());
    return url && /^https?:\/\//i.test(url) ? url : null;
  };
  let pos = 0;
  while (pos < s.length) {
    const found: Array<[number, number]> = [];
    if (o.resolveEmoji) {
      const re = /:([a-z0-9_]{2,32}):/gi;
      re.lastIndex = pos;
      for (let m = re.exec(s); m; m = re.exec(s)) {
        if (emojiUrl(m[1])) {
          found.push([m.index, 0]);
          break;
        }
      }
    }
    const at = (i: number, kind: number) => i >= 0 && found.push([i, kind]);
    const reAt = (re: RegExp, kind: number) => {
      re.lastIndex = pos;
      const m = re.exec(s);
      if (m) found.push([m.index, kind]);
    };
    at(s.indexOf('`', pos), 1);
    at(s.indexOf('![', pos), 2);
    reAt(/\[([^\]\n]+)\]\((https?:\/\/[^\s)]+)\)/g, 3);
    if (!inLink) reAt(/https?:\/\/[^\s<>()]+/gi, 4);
    at(s.indexOf('**', pos), 5);
    at(s.indexOf('~~', pos), 6);
    at(s.indexOf('||', pos), 7);
    at(s.indexOf('__', pos), 8);
    let emClose = -1;
    outer: for (let u = s.indexOf('_', pos); u >= 0; u = s.indexOf('_', u + 1)) {
      const open =
        s[u - 1] !== '_' && s[u + 1] !== '_' && (u === 0 || !isWord(s[u - 1])) && u + 1 < s.length && s[u + 1] !== ' ';
      if (!open) continue;
      for (let v = s.indexOf('_', u + 1); v >= 0; v = s.indexOf('_', v + 1)) {
        if (s[v + 1] === '_') break;
        if (s[v - 1] !== ' ' && s[v - 1] !== '_' && (v === s.length - 1 || !isWord(s[v + 1]))) {
          found.push([u, 9]);
          emClose = v;
          break outer;
        }
      }
    }
    at(s.indexOf('<@', pos), 10);
    at(s.indexOf('<t:', pos), 11);
    reAt(/(?<!\*)\*(?!\*)/g, 12);
    if (found.length === 0) break;
    found.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    const [start, kind] = found[0];
    text += s.slice(pos, start);
    const rest = s.slice(start);
    let m: RegExpExecArray | null;
    const pair = (len: number, tag: string, props: Record<string, unknown> | null) => {
      const close = s.indexOf(s.slice(start, start + len), start + len);
      if (close < 0) return -1;
      el(tag, props, naiveInline(s.slice(start + len, close), o, inLink));
      return close + len;
    };
    let next: number;
    switch (kind) {
      case 0: {
        m = /^:([a-z0-9_]{2,32}):/i.exec(rest)!;
        el('img', { className: 'chat-emoji', src: emojiUrl(m[1]), alt: m[0], title: m[0], loading: 'lazy' });
        next = start + m[0].length;
        break;
      }
      case 1: {
        const close = s.indexOf('`', start + 1);
        if (close >= 0) el('code', null, s.slice(start + 1, close));
        next = close < 0 ? -1 : close + 1;
        break;
      }
      case 2:
        m = /^!\[([^\]]*)\]\((https?:\/\/[^\s)]+)\)/.exec(rest);
        if (m) {
          const style = o.compactImages ? { maxWidth: '180px', maxHeight: '180px', objectFit: 'contain' } : undefined;
          el('img', { className: 'md-image', src: m[2], alt: m[1], loading: 'lazy', style });
          next = start + m[0].length;
        } else {
          text += '![';
          next = start + 2;
        }
        break;
      case 3:
        m = /^\[([^\]\n]+)\]\((https?:\/\/[^\s)]+)\)/.exec(rest)!;
        el('a', { href: m[2], target: '_blank', rel: 'noreferrer' }, naiveInline(m[1], o, true));
        next = start + m[0].length;
        break;
      case 4: {
        const url = /^https?:\/\/[^\s<>()]+/i.exec(rest)![0].replace(/[.,!?;:]+$/, '');
        el('a', { href: url, target: '_blank', rel: 'noreferrer' }, url);
        next = start + url.length;
        break;
      }
      case 5:
        next = pair(2, 'strong', null);
        break;
      case 6:
        next = pair(2, 's', null);
        break;
      case 7:
        next = pair(2, 'span', { className: 'spoiler', tabIndex: 0 });
        break;
      case 8: {
        const close = s.indexOf('__', start + 2);
        if (close >= 0) el('u', null, naiveInline(s.slice(start + 2, close), o, inLink));
        else text += '__';
        next = close >= 0 ? close + 2 : start + 2;
        break;
      }
      case 9:
        el('em', null, naiveInline(s.slice(start + 1, emClose), o, inLink));
        next = emClose + 1;
        break;
      case 10: {
        const mention = (className: string, name: string, color?: string | null) =>
          el('span', color ? { className, style: { color } } : { className }, '@' + name);
        if ((m = /^<@&([\w-]+)>/.exec(rest))) {
          const role = o.resolveRoleMention?.(m[1].toLowerCase());
          if (role) mention('mention is-role', role.name, role.color);
          else mention('mention is-role is-unknown', 'удалённая роль');
        } else if ((m = /^<@([\w-]+)>/.exec(rest))) {
          const user = o.resolveMention?.(m[1].toLowerCase());
          if (typeof user === 'string') mention('mention', user);
          else if (user) mention('mention', user.name, user.color);
          else mention('mention is-unknown', 'неизвестный');
        }
        if (!m) text += '<@';
        next = start + (m ? m[0].length : 2);
        break;
      }
      case 11:
        m = /^<t:(\d{1,12})(?::([fFRdDtT]))?>/.exec(rest);
        if (m) {
          const seconds = Number(m[1]);
          el('time', { dateTime: new Date(seconds * 1000).toISOString() }, formatTimestampToken(seconds, m[2]));
        } else text += '<t:';
        next = start + (m ? m[0].length : 3);
        break;
      default: {
        const close = s.indexOf('*', start + 1);
        if (close >= 0) el('em', null, naiveInline(s.slice(start + 1, close), o, inLink));
        next = close < 0 ? -1 : close + 1;
      }
    }
    if (next < 0) {
      text += s.slice(start);
      pos = s.length;
      break;
    }
    pos = next;
  }
  text += s.slice(pos);
  if (text) out.push(text);
  return out;
}

function naiveBlocks(source: string, o: MarkdownOptions): ReactNode[] {
  const lines = source.split('\n').map((l) => l.replace(/\r$/, ''));
  const out: ReactNode[] = [];
  let key = 0;
  const br = (i: number) => i < lines.length - 1 && out.push(createElement('br', { key: key++ }));
  const frag = (s: string) => createElement(Fragment, { key: key++ }, naiveInline(s, o));
  for (let i = 0; i < lines.length;) {
    const line = lines[i];
    let m: RegExpExecArray | null;
    if ((m = /^```([A-Za-z0-9_.+-]*)\s*$/.exec(line))) {
      let end = i + 1;
      while (end < lines.length && !/^```\s*$/.test(lines[end])) end++;
      const code = createElement('code', m[1] ? { 'data-language': m[1] } : null, lines.slice(i + 1, end).join('\n'));
      out.push(createElement('pre', { key: key++, className: 'code-block' }, code));
      i = end + 1;
    } else if ((m = /^(#{1,3})\s+(.+)$/.exec(line))) {
      const level = m[1].length;
      out.push(
        createElement(`h${level}`, { key: key++, className: `message-heading is-h${level}` }, naiveInline(m[2], o)),
      );
      i++;
    } else if ((m = /^-#\s+(.+)$/.exec(line))) {
      out.push(createElement('span', { key: key++, className: 'message-subtext' }, naiveInline(m[1], o)));
      br(i++);
    } else if (/^\s*[-*+]\s+(.*)$/.test(line) || /^\s*\d+[.)]\s+(.*)$/.test(line)) {
      const re = /^\s*[-*+]\s+(.*)$/.test(line) ? /^\s*[-*+]\s+(.*)$/ : /^\s*\d+[.)]\s+(.*)$/;
      const items: ReactNode[] = [];
      for (; i < lines.length && (m = re.exec(lines[i])); i++) {
        const task = /^\[( |x|X)]\s+(.*)$/.exec(m[1]);
        const box = task
          ? createElement('input', {
              type: 'checkbox',
              checked: task[1] !== ' ',
              disabled: true,
              'aria-label': task[1] !== ' ' ? 'Выполнено' : 'Не выполнено',
            })
          : null;
        const content = createElement('span', null, naiveInline(task ? task[2] : m[1], o));
        items.push(createElement('li', { key: items.length, className: task ? 'is-task' : undefined }, box, content));
      }
      const tag = re.source.includes('\\d') ? 'ol' : 'ul';
      out.push(createElement(tag, { key: key++, className: 'message-list-block' }, items));
    } else if ((m = /^>>>\s?(.*)$/.exec(line))) {
      const children: ReactNode[] = [frag(m[1])];
      for (const rest of lines.slice(i + 1)) children.push(createElement('br', { key: key++ }), frag(rest));
      out.push(createElement('blockquote', { key: key++ }, children));
      break;
    } else if ((m = /^>\s?(.*)$/.exec(line))) {
      out.push(createElement('blockquote', { key: key++ }, naiveInline(m[1], o)));
      br(i++);
    } else {
      out.push(frag(line));
      br(i++);
    }
  }
  return out;
}

// Fragments that start, close or break every rule, so that random texts hit the rules' corners.
const fragments = [
  '*',
  '**',
  '_',
  '__',
  '~~',
  '|',
  '||',
  '`',
  '![',
  '[',
  ']',
  '(',
  ')',
  ']( ',
  '](http://x.y/p)',
  '](https://a',
  '<',
  '>',
  '<@',
  '<@&',
  'u1>',
  'r1>',
  'Bob>',
  '<t:',
  '0>',
  '86400:R>',
  '1700000000:f>',
  ':t>',
  ':x>',
  '123',
  ':',
  ':aa:',
  ':OK:',
  ':bad:',
  ':zz_9:',
  'http://',
  'https://e.x',
  'HTTPS://E.X/a',
  'www',
  '.',
  ',',
  '!',
  '?',
  ' ',
  ' ',
  '  ',
  '\t',
  '\n',
  '\r\n',
  '\r',
  '\u2028',
  '\u00a0',
  'a',
  'b',
  'Я',
  'ё',
  '1',
  'x',
  'X',
  '#',
  '# ',
  '### ',
  '#### ',
  '-# ',
  '- ',
  '* ',
  '+ ',
  '1. ',
  '2) ',
  '- [x] ',
  '- [ ] ',
  '[X] ',
  '>',
  '> ',
  '>>> ',
  '```',
  '```js',
  '``` ',
  '\n```\n',
  'snake_case',
  '(_a_)',
  ' _b_ ',
  '__u__',
  '**b**',
  '&amp;',
  '<script>',
];

const options: MarkdownOptions = {
  resolveMention: (id) => (id === 'u1' ? 'Аня' : id === 'bob' ? { name: 'Боб', color: '#3366ff' } : null),
  resolveRoleMention: (id) => (id === 'r1' ? { name: 'Модераторы', color: '#ff0000' } : null),
  resolveEmoji: (name) => (name === 'aa' ? 'https://cdn.example/aa.png' : name === 'ok' ? '/ok.png' : null),
};

describe('renderer against the literal rules', () => {
  beforeAll(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2024-03-01T12:00:00Z'));
  });
  afterAll(() => vi.useRealTimers());

  it.each([
    ['with every resolver and compact images', { ...options, compactImages: true }, 1],
    ['without options', {}, 2],
  ])('gives the same markup on random texts, %s', (_name, opts, seed) => {
    const random = seededRandom(seed);
    for (let round = 0; round < 6000; round++) {
      let text = '';
      const count = Math.floor(random() * 24);
      for (let k = 0; k < count; k++) text += fragments[Math.floor(random() * fragments.length)];
      const expected = renderToStaticMarkup(createElement(Fragment, null, naiveBlocks(text, opts)));
      const actual = renderToStaticMarkup(createElement(Fragment, null, renderMarkdownBlocks(text, opts)));
      if (actual !== expected) expect({ text, actual }).toEqual({ text, actual: expected });
    }
  });
});
