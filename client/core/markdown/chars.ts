// Character classes of the markdown rules, as JavaScript's regular expressions define them, so the
// hand-written matchers give the same answers as the patterns they replace.

/** `\s`: white space and line terminators. */
export function isSpace(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/** Characters that `.` does not match: a pattern ending in `(.*)$` fails on a line holding one. */
export function isLineTerminator(c: number): boolean {
  return c === 0x0a || c === 0x0d || c === 0x2028 || c === 0x2029;
}

export function hasLineTerminator(s: string, from = 0): boolean {
  for (let i = from; i < s.length; i++) if (isLineTerminator(s.charCodeAt(i))) return true;
  return false;
}

export function isAsciiDigit(c: number): boolean {
  return c >= 0x30 && c <= 0x39;
}

/** `\w` without the `u` flag. */
export function isAsciiWord(c: number): boolean {
  return (c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a) || isAsciiDigit(c) || c === 0x5f;
}

/** Word characters of underscore emphasis: `[A-Za-z0-9_Ѐ-ӿ]`. */
export function isEmphasisWord(c: number): boolean {
  return isAsciiWord(c) || (c >= 0x0400 && c <= 0x04ff);
}

/** Ids of mentions: `[\w-]`. */
export function isMentionIdChar(c: number): boolean {
  return isAsciiWord(c) || c === 0x2d;
}

/** Language word of a fence: ASCII letters, digits, `_`, `.`, `+`, `-`. */
export function isFenceLanguageChar(c: number): boolean {
  return isAsciiWord(c) || c === 0x2e || c === 0x2b || c === 0x2d;
}

/** Name of a custom emoji, in either case. */
export function isEmojiNameChar(c: number): boolean {
  return isAsciiWord(c);
}

/** Length of a lower-case `http://` or `https://` at `at`, else 0. */
export function schemeLength(s: string, at: number): number {
  if (s.startsWith('http://', at)) return 7;
  if (s.startsWith('https://', at)) return 8;
  return 0;
}

/** As `schemeLength`, with the scheme letters in either case. */
export function schemeLengthAnyCase(s: string, at: number): number {
  const head = s.slice(at, at + 8).toLowerCase();
  if (head.startsWith('http://')) return 7;
  if (head === 'https://') return 8;
  return 0;
}

/** Addresses from other users and the service are only ever used when they are http(s). */
export function isWebAddress(url: string): boolean {
  return /^https?:\/\//i.test(url);
}
