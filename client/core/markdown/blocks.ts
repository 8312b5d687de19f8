// Block pass: the whole text to view nodes, line by line; the first rule that fits a line decides.
import { createElement, Fragment, type ReactNode } from 'react';
import { jsx } from 'react/jsx-runtime';
import {
  isFenceClose,
  matchFenceOpen,
  matchHeading,
  matchQuoteLine,
  matchQuoteToEnd,
  matchSubtext,
  parseListItem,
  splitLines,
  type ListKind,
} from './blockRules';
import { inlineNode } from './inline';
import type { MarkdownOptions } from './options';

export function renderMarkdownBlocks(text: string, options: MarkdownOptions = {}): ReactNode[] {
  const lines = splitLines(text);
  const out: ReactNode[] = [];
  let key = 0;
  // Plain content needs no wrapper; anything else is keyed as one child among the blocks.
  const inline = (content: string): ReactNode => {
    const node = inlineNode(content, options);
    return typeof node === 'string' ? node : jsx(Fragment, { children: node }, key++);
  };
  const breakUnlessLast = (i: number) => {
    if (i < lines.length - 1) out.push(jsx('br', {}, key++));
  };

  let i = 0;
  while (i < lines.length) {
    const line = lines[i];

    const language = matchFenceOpen(line);
    if (language !== null) {
      let end = i + 1;
      while (end < lines.length && !isFenceClose(lines[end])) end++;
      const code = createElement(
        'code',
        language ? { 'data-language': language } : null,
        lines.slice(i + 1, end).join('\n'),
      );
      out.push(createElement('pre', { key: key++, className: 'code-block' }, code));
      i = end + 1; // past the closing line; an unclosed fence has taken every line
      continue;
    }

    const heading = matchHeading(line);
    if (heading) {
      const { level } = heading;
      out.push(
        createElement(
          `h${level}`,
          { key: key++, className: `message-heading is-h${level}` },
          inlineNode(heading.content, options),
        ),
      );
      i++;
      continue;
    }

    const subtext = matchSubtext(line);
    if (subtext !== null) {
      out.push(createElement('span', { key: key++, className: 'message-subtext' }, inlineNode(subtext, options)));
      breakUnlessLast(i);
      i++;
      continue;
    }

    const kind: ListKind | null = parseListItem(line, 'unordered')
      ? 'unordered'
      : parseListItem(line, 'ordered')
        ? 'ordered'
        : null;
    if (kind) {
      const items: ReactNode[] = [];
      for (let item = parseListItem(line, kind); item; item = i < lines.length ? parseListItem(lines[i], kind) : null) {
        const checkbox =
          item.checked === undefined
            ? null
            : createElement('input', {
                type: 'checkbox',
                checked: item.checked,
                disabled: true,
                'aria-label': item.checked ? 'Выполнено' : 'Не выполнено',
              });
        items.push(
          createElement(
            'li',
            { key: items.length, className: checkbox ? 'is-task' : undefined },
            checkbox,
            createElement('span', null, inlineNode(item.content, options)),
          ),
        );
        i++;
      }
      out.push(createElement(kind === 'ordered' ? 'ol' : 'ul', { key: key++, className: 'message-list-block' }, items));
      continue;
    }

    const toEnd = matchQuoteToEnd(line);
    if (toEnd !== null) {
      const children: ReactNode[] = [inline(toEnd)];
      for (let rest = i + 1; rest < lines.length; rest++) {
        children.push(jsx('br', {}, key++), inline(lines[rest]));
      }
      out.push(createElement('blockquote', { key: key++ }, children));
      break;
    }

    const quote = matchQuoteLine(line);
    out.push(quote !== null ? jsx('blockquote', { children: inlineNode(quote, options) }, key++) : inline(line));
    breakUnlessLast(i);
    i++;
  }
  return out;
}
