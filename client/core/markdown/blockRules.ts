// Line rules of the block pass, as pure functions of one line (its trailing carriage return already
// dropped). They answer exactly what the rules' patterns answer, including `.` not matching a line
// terminator inside the line, but without backtracking, so no line can make them slow.
import { hasLineTerminator, isAsciiDigit, isFenceLanguageChar, isSpace } from './chars';

export type ListKind = 'unordered' | 'ordered';

export interface ListItem {
  content: string;
  /** Present for a task item only. */
  checked?: boolean;
}

function skipSpaces(s: string, from: number): number {
  let i = from;
  while (i < s.length && isSpace(s.charCodeAt(i))) i++;
  return i;
}

/** `\s+(.+)$` (or `\s+(.*)$` when the rest may be empty) from `from`: the captured rest, or null. */
function spacesThenRest(s: string, from: number, restMayBeEmpty: boolean): string | null {
  const end = skipSpaces(s, from);
  if (end === from) return null;
  if (end < s.length) return hasLineTerminator(s, end) ? null : s.slice(end);
  if (restMayBeEmpty) return '';
  // All white space: `.+` takes back the last character, when there are two and it is no terminator.
  if (end - from < 2 || hasLineTerminator(s, end - 1)) return null;
  return s.slice(end - 1);
}

/** `\s?(.*)$` from `from`. */
function optionalSpaceThenRest(s: string, from: number): string | null {
  const start = from < s.length && isSpace(s.charCodeAt(from)) ? from + 1 : from;
  return hasLineTerminator(s, start) ? null : s.slice(start);
}

/** Opening line of a fence: its language word (possibly empty), or null. */
export function matchFenceOpen(line: string): string | null {
  if (!line.startsWith('```')) return null;
  let i = 3;
  while (i < line.length && isFenceLanguageChar(line.charCodeAt(i))) i++;
  return skipSpaces(line, i) === line.length ? line.slice(3, i) : null;
}

export function isFenceClose(line: string): boolean {
  return line.startsWith('```') && skipSpaces(line, 3) === line.length;
}

/** `^(#{1,3})\s+(.+)$` */
export function matchHeading(line: string): { level: 1 | 2 | 3; content: string } | null {
  let level = 0;
  while (line.charCodeAt(level) === 0x23) level++;
  if (level < 1 || level > 3) return null;
  const content = spacesThenRest(line, level, false);
  return content === null ? null : { level: level as 1 | 2 | 3, content };
}

/** `^-#\s+(.+)$` */
export function matchSubtext(line: string): string | null {
  return line.startsWith('-#') ? spacesThenRest(line, 2, false) : null;
}

/**
 * `^\s*[-*+]\s+(.*)$` or `^\s*\d+[.)]\s+(.*)$` by kind; the content is a task item when it fits
 * `^\[( |x|X)]\s+(.*)$`.
 */
export function parseListItem(line: string, kind: ListKind): ListItem | null {
  let i = skipSpaces(line, 0);
  if (kind === 'unordered') {
    const c = line.charCodeAt(i);
    if (c !== 0x2d && c !== 0x2a && c !== 0x2b) return null;
    i++;
  } else {
    const digits = i;
    while (isAsciiDigit(line.charCodeAt(i))) i++;
    const c = line.charCodeAt(i);
    if (i === digits || (c !== 0x2e && c !== 0x29)) return null;
    i++;
  }
  const content = spacesThenRest(line, i, true);
  if (content === null) return null;
  const mark = content.charAt(1);
  if (content.charAt(0) === '[' && (mark === ' ' || mark === 'x' || mark === 'X') && content.charAt(2) === ']') {
    const rest = spacesThenRest(content, 3, true);
    if (rest !== null) return { content: rest, checked: mark !== ' ' };
  }
  return { content };
}

/** `^>>>\s?(.*)$` */
export function matchQuoteToEnd(line: string): string | null {
  return line.startsWith('>>>') ? optionalSpaceThenRest(line, 3) : null;
}

/** `^>\s?(.*)$` */
export function matchQuoteLine(line: string): string | null {
  return line.startsWith('>') ? optionalSpaceThenRest(line, 1) : null;
}

/** Lines at line feeds, each without the carriage return that ends it in CRLF text. */
export function splitLines(text: string): string[] {
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line.charCodeAt(line.length - 1) === 0x0d) lines[i] = line.slice(0, -1);
  }
  return lines;
}
