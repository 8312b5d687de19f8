// Block pass: the whole text to view nodes, line by line; the first rule that fits a line decides.
import { createElement, Fragment, type ReactNode } from 'react';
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
import { renderMarkdownInline } from './inline';
import type { MarkdownOptions } from './options';

export function renderMarkdownBlocks(text: string, options: MarkdownOptions = {}): ReactNode[] {
  const lines = splitLines(text);
  const out: ReactNode[] = [];
  let key = 0;
  const inline = (content: string) => createElement(Fragment, { key: key++ }, renderMarkdownInline(content, options));
  const breakUnlessLast = (i: number) => {
    if (i < lines.length - 1) out.push(createElement('br', { key: key++ }));
  };

  let i = 0;
  while (i < lines.length) {
    const line = lines[i];

    const language = matchFenceOpen(line);
    if (language !== null) {
      let end = i + 1;
      while (end < lines.length && !isFenceClose(lines[end])) end++;
      const code = createElement('code', language ? { 'data-language': language } : null, lines.slice(i + 1, end).join('\n'));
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
          renderMarkdownInline(heading.content, options),
        ),
      );
      i++;
      continue;
    }

    const subtext = matchSubtext(line);
    if (subtext !== null) {
      out.push(createElement('span', { key: key++, className: 'message-subtext' }, renderMarkdownInline(subtext, options)));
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
            createElement('span', null, renderMarkdownInline(item.content, options)),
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
        children.push(createElement('br', { key: key++ }), inline(lines[rest]));
      }
      out.push(createElement('blockquote', { key: key++ }, children));
      break;
    }

    const quote = matchQuoteLine(line);
    out.push(quote !== null ? createElement('blockquote', { key: key++ }, renderMarkdownInline(quote, options)) : inline(line));
    breakUnlessLast(i);
    i++;
  }
  return out;
}
