// Inline pass: the content of one line to view nodes.
//
// The result is the one of the naive rule: at each step, for every token kind, find the first place
// at or after the scan position where it begins; the earliest wins, ties go to the earlier kind.
// Searching afresh at each step is quadratic on hostile input (and a few of the patterns backtrack
// quadratically on their own), so each kind keeps the answer of its last search. Whether a place
// starts a token depends only on the text, never on the scan position, so an answer at or after
// the position stays right and the scans of one kind never cover the same stretch twice. Custom
// emoji are the exception (a skipped name decides where the next match may start); their answers
// for every position come from one right-to-left sweep. Nested content is rendered by recursion on
// the inner text; no token's inner text can hold a token of its own kind, so the depth is bounded
// by the number of kinds and the whole pass stays linear.
import type { ElementType, ReactNode } from 'react';
import { jsx } from 'react/jsx-runtime';
import {
  isAsciiDigit,
  isEmojiNameChar,
  isEmphasisWord,
  isMentionIdChar,
  isSpace,
  isWebAddress,
  schemeLength,
  schemeLengthAnyCase,
} from './chars';
import type { MarkdownOptions, MentionRecord } from './options';
import { formatTimestampToken } from './timestamps';

const NONE = -1;
const STALE = -2;

const COMPACT_IMAGE_STYLE = { maxWidth: '180px', maxHeight: '180px', objectFit: 'contain' } as const;

/** First index at or after a query that passes a test; answers monotone queries in linear total time. */
class Seeker {
  private from = Number.MAX_SAFE_INTEGER;
  private at = NONE;

  constructor(
    private readonly s: string,
    private readonly test: (s: string, i: number) => boolean,
  ) {}

  find(q: number): number {
    if (q >= this.from && (this.at === NONE || this.at >= q)) return this.at;
    const { s, test } = this;
    let i = q;
    while (i < s.length && !test(s, i)) i++;
    this.from = q;
    this.at = i < s.length ? i : NONE;
    return this.at;
  }
}

const isBareUrlStop = (c: number) => c === 0x3c || c === 0x3e || c === 0x28 || c === 0x29 || isSpace(c);
const closeBracketAt = (s: string, i: number) => s.charCodeAt(i) === 0x5d;
const labelEndAt = (s: string, i: number) => s.charCodeAt(i) === 0x5d || s.charCodeAt(i) === 0x0a;
const urlStopAt = (s: string, i: number) => s.charCodeAt(i) === 0x29 || isSpace(s.charCodeAt(i));
const bareUrlStopAt = (s: string, i: number) => isBareUrlStop(s.charCodeAt(i));

/**
 * An underscore that decides every emphasis candidate before it whose search reaches it: followed
 * by another underscore, it ends the search; after neither a space nor an underscore and before the
 * end or a non-word character, it closes. Other underscores are passed over.
 */
function decisiveUnderscoreAt(s: string, i: number): boolean {
  if (s.charCodeAt(i) !== 0x5f) return false;
  const next = s.charCodeAt(i + 1);
  if (next === 0x5f) return true;
  const prev = s.charCodeAt(i - 1);
  return prev !== 0x20 && prev !== 0x5f && (i === s.length - 1 || !isEmphasisWord(next));
}
const isTrailingPunctuation = (c: number) =>
  c === 0x2e || c === 0x2c || c === 0x21 || c === 0x3f || c === 0x3b || c === 0x3a;

const enum Kind {
  Emoji,
  Code,
  Image,
  MaskedLink,
  BareLink,
  Bold,
  Strike,
  Spoiler,
  Underline,
  Emphasis,
  Mention,
  Timestamp,
  Star,
}

class InlineScan {
  private readonly n: number;
  private readonly out: ReactNode[] = [];
  private key = 0;
  // Plain text runs from here to the next emitted element; fallbacks only move the scan position.
  private textStart = 0;
  private emitted = false;

  // Cached next start of each kind: NONE, STALE or an index.
  private code = STALE;
  private image = STALE;
  private masked = STALE;
  private maskedLabelEnd = 0;
  private maskedUrlEnd = 0;
  private bare = STALE;
  private bareEnd = 0;
  private bold = STALE;
  private strike = STALE;
  private spoiler = STALE;
  private underline = STALE;
  private emphasis = STALE;
  private emphasisClose = 0;
  private mention = STALE;
  private timestamp = STALE;
  private star = STALE;

  private emojiFrom: Int32Array | null = null;
  private emojiUrls: Map<number, string> | null = null;

  // Created on first use: most lines never need them.
  private imageBracket: Seeker | null = null;
  private imageUrlEnd: Seeker | null = null;
  private labelEnd: Seeker | null = null;
  private labelUrlEnd: Seeker | null = null;
  private bareUrlEnd: Seeker | null = null;
  private decisiveUnderscore: Seeker | null = null;

  /** `inLink`: the text is a link's label, where a bare address stays text (no link inside a link). */
  constructor(
    private readonly s: string,
    private readonly options: MarkdownOptions,
    private readonly inLink = false,
  ) {
    this.n = s.length;
    if (inLink) this.bare = NONE;
    if (options.resolveEmoji && s.includes(':')) this.sweepEmoji(options.resolveEmoji);
  }

  run(): ReactNode[] {
    const { s, n } = this;
    let pos = 0;
    while (pos < n) {
      let at = NONE;
      let kind = Kind.Emoji;
      let c: number;
      if (this.emojiFrom) {
        c = this.emojiFrom[pos];
        if (c >= 0) at = c;
      }
      c = this.findCode(pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Code;
      }
      c = this.findImage(pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Image;
      }
      c = this.findMaskedLink(pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.MaskedLink;
      }
      c = this.findBareLink(pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.BareLink;
      }
      c = this.bold = this.findPair(this.bold, '**', pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Bold;
      }
      c = this.strike = this.findPair(this.strike, '~~', pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Strike;
      }
      c = this.spoiler = this.findPair(this.spoiler, '||', pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Spoiler;
      }
      c = this.underline = this.findPair(this.underline, '__', pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Underline;
      }
      c = this.findEmphasis(pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Emphasis;
      }
      c = this.mention = this.findPair(this.mention, '<@', pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Mention;
      }
      c = this.timestamp = this.findPair(this.timestamp, '<t:', pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Timestamp;
      }
      c = this.findStar(pos);
      if (c >= 0 && (at < 0 || c < at)) {
        at = c;
        kind = Kind.Star;
      }
      if (at < 0) break;

      this.emitted = false;
      const next = this.take(kind, at);
      if (next < 0) break; // an opener without its closer: the rest, from the opener on, is plain
      if (this.emitted) this.textStart = next;
      pos = next;
    }
    if (n > this.textStart) this.out.push(s.slice(this.textStart, n));
    return this.out;
  }

  /** Handles the token of a kind at `at`; answers the next scan position, or NONE to end the pass. */
  private take(kind: Kind, at: number): number {
    const { s } = this;
    switch (kind) {
      case Kind.Emoji: {
        let close = at + 1;
        while (isEmojiNameChar(s.charCodeAt(close))) close++;
        const written = s.slice(at, close + 1);
        this.emit(at, 'img', {
          className: 'chat-emoji',
          src: this.emojiUrls!.get(at)!,
          alt: written,
          title: written,
          loading: 'lazy',
        });
        return close + 1;
      }
      case Kind.Code: {
        const close = s.indexOf('`', at + 1);
        if (close < 0) return NONE;
        this.emit(at, 'code', null, s.slice(at + 1, close));
        return close + 1;
      }
      case Kind.Image: {
        const bracket = (this.imageBracket ??= new Seeker(s, closeBracketAt)).find(at + 2);
        if (bracket >= 0 && s.charCodeAt(bracket + 1) === 0x28) {
          const scheme = schemeLength(s, bracket + 2);
          if (scheme > 0) {
            const end = (this.imageUrlEnd ??= new Seeker(s, urlStopAt)).find(bracket + 2 + scheme);
            if (end > bracket + 2 + scheme && s.charCodeAt(end) === 0x29) {
              this.emit(at, 'img', {
                className: 'md-image',
                src: s.slice(bracket + 2, end),
                alt: s.slice(at + 2, bracket),
                loading: 'lazy',
                style: this.options.compactImages ? COMPACT_IMAGE_STYLE : undefined,
              });
              return end + 1;
            }
          }
        }
        return at + 2;
      }
      case Kind.MaskedLink: {
        const href = s.slice(this.maskedLabelEnd + 2, this.maskedUrlEnd);
        const label = s.slice(at + 1, this.maskedLabelEnd);
        this.emit(at, 'a', { href, target: '_blank', rel: 'noreferrer' }, this.inner(label, true));
        return this.maskedUrlEnd + 1;
      }
      case Kind.BareLink: {
        let end = this.bareEnd;
        while (isTrailingPunctuation(s.charCodeAt(end - 1))) end--;
        const href = s.slice(at, end);
        this.emit(at, 'a', { href, target: '_blank', rel: 'noreferrer' }, href);
        return end;
      }
      case Kind.Bold:
        return this.takePair(at, '**', 'strong', null);
      case Kind.Strike:
        return this.takePair(at, '~~', 's', null);
      case Kind.Spoiler:
        return this.takePair(at, '||', 'span', { className: 'spoiler', tabIndex: 0 });
      case Kind.Underline: {
        const close = s.indexOf('__', at + 2);
        if (close < 0) return at + 2;
        this.emit(at, 'u', null, this.inner(s.slice(at + 2, close)));
        return close + 2;
      }
      case Kind.Emphasis:
        this.emit(at, 'em', null, this.inner(s.slice(at + 1, this.emphasisClose)));
        return this.emphasisClose + 1;
      case Kind.Mention:
        return this.takeMention(at);
      case Kind.Timestamp:
        return this.takeTimestamp(at);
      case Kind.Star: {
        const close = s.indexOf('*', at + 1);
        if (close < 0) return NONE;
        this.emit(at, 'em', null, this.inner(s.slice(at + 1, close)));
        return close + 1;
      }
    }
  }

  private takePair(at: number, pair: string, tag: string, props: Record<string, unknown> | null): number {
    const close = this.s.indexOf(pair, at + 2);
    if (close < 0) return NONE;
    this.emit(at, tag, props, this.inner(this.s.slice(at + 2, close)));
    return close + 2;
  }

  private takeMention(at: number): number {
    const { s } = this;
    const role = s.charCodeAt(at + 2) === 0x26;
    const idStart = role ? at + 3 : at + 2;
    let end = idStart;
    while (isMentionIdChar(s.charCodeAt(end))) end++;
    if (end === idStart || s.charCodeAt(end) !== 0x3e) return at + 2;
    const id = s.slice(idStart, end).toLowerCase();
    if (role) {
      const found = this.options.resolveRoleMention?.(id);
      if (found) this.emitMention(at, 'mention is-role', found.name, found.color);
      else this.emitMention(at, 'mention is-role is-unknown', 'удалённая роль', null);
    } else {
      const found: string | MentionRecord | null | undefined = this.options.resolveMention?.(id);
      if (typeof found === 'string') this.emitMention(at, 'mention', found, null);
      else if (found) this.emitMention(at, 'mention', found.name, found.color);
      else this.emitMention(at, 'mention is-unknown', 'неизвестный', null);
    }
    return end + 1;
  }

  private emitMention(at: number, className: string, name: string, color: string | null | undefined): void {
    this.emit(at, 'span', color ? { className, style: { color } } : { className }, '@' + name);
  }

  private takeTimestamp(at: number): number {
    const { s } = this;
    const start = at + 3;
    let end = start;
    while (isAsciiDigit(s.charCodeAt(end))) end++;
    if (end === start || end - start > 12) return at + 3;
    let style: string | undefined;
    let close = end;
    if (
      s.charCodeAt(end) === 0x3a &&
      end + 2 < s.length &&
      'fFRdDtT'.includes(s.charAt(end + 1)) &&
      s.charCodeAt(end + 2) === 0x3e
    ) {
      style = s.charAt(end + 1);
      close = end + 2;
    } else if (s.charCodeAt(end) !== 0x3e) {
      return at + 3;
    }
    const seconds = Number(s.slice(start, end));
    const dateTime = new Date(seconds * 1000).toISOString();
    this.emit(at, 'time', { dateTime }, formatTimestampToken(seconds, style));
    return close + 1;
  }

  private inner(text: string, inLink = false): ReactNode {
    return inlineNode(text, this.options, inLink || this.inLink);
  }

  /** `props` is always a fresh object; it becomes the element's own (no copy with the key passed apart). */
  private emit(at: number, tag: string, props: Record<string, unknown> | null, children?: ReactNode): void {
    if (at > this.textStart) this.out.push(this.s.slice(this.textStart, at));
    const own = props ?? {};
    if (children !== undefined) own.children = children;
    this.out.push(jsx(tag as ElementType, own, this.key++));
    this.emitted = true;
  }

  // ----- finders: the first place at or after `pos` where a kind begins -----

  private findPair(cached: number, needle: string, pos: number): number {
    if (cached === NONE || cached >= pos) return cached;
    return this.s.indexOf(needle, pos);
  }

  private findCode(pos: number): number {
    if (this.code === NONE || this.code >= pos) return this.code;
    return (this.code = this.s.indexOf('`', pos));
  }

  private findImage(pos: number): number {
    if (this.image === NONE || this.image >= pos) return this.image;
    return (this.image = this.s.indexOf('![', pos));
  }

  /** `\[([^\]\n]+)\]\((https?:\/\/[^\s)]+)\)`: the label runs to the first `]` or line feed. */
  private findMaskedLink(pos: number): number {
    if (this.masked === NONE || this.masked >= pos) return this.masked;
    const { s } = this;
    let i = pos;
    for (;;) {
      const open = s.indexOf('[', i);
      if (open < 0) return (this.masked = NONE);
      const close = (this.labelEnd ??= new Seeker(s, labelEndAt)).find(open + 1);
      if (close < 0) return (this.masked = NONE);
      if (close > open + 1 && s.charCodeAt(close) === 0x5d && s.charCodeAt(close + 1) === 0x28) {
        const scheme = schemeLength(s, close + 2);
        if (scheme > 0) {
          const end = (this.labelUrlEnd ??= new Seeker(s, urlStopAt)).find(close + 2 + scheme);
          if (end > close + 2 + scheme && s.charCodeAt(end) === 0x29) {
            this.maskedLabelEnd = close;
            this.maskedUrlEnd = end;
            return (this.masked = open);
          }
        }
      }
      i = open + 1;
    }
  }

  /** `https?:\/\/[^\s<>()]+`, the scheme in either case. */
  private findBareLink(pos: number): number {
    if (this.bare === NONE || this.bare >= pos) return this.bare;
    const { s, n } = this;
    for (let i = pos; i < n; i++) {
      const c = s.charCodeAt(i);
      if (c !== 0x68 && c !== 0x48) continue;
      const scheme = schemeLengthAnyCase(s, i);
      if (scheme === 0 || i + scheme >= n || isBareUrlStop(s.charCodeAt(i + scheme))) continue;
      const end = (this.bareUrlEnd ??= new Seeker(s, bareUrlStopAt)).find(i + scheme);
      this.bareEnd = end < 0 ? n : end;
      return (this.bare = i);
    }
    return (this.bare = NONE);
  }

  /** A `*` with no `*` right before or after it. */
  private findStar(pos: number): number {
    if (this.star === NONE || this.star >= pos) return this.star;
    const { s } = this;
    let i = pos;
    for (;;) {
      const at = s.indexOf('*', i);
      if (at < 0) return (this.star = NONE);
      if (s.charCodeAt(at - 1) !== 0x2a && s.charCodeAt(at + 1) !== 0x2a) return (this.star = at);
      i = at + 1;
    }
  }

  /** The first opening candidate that a later single underscore closes. */
  private findEmphasis(pos: number): number {
    if (this.emphasis === NONE || this.emphasis >= pos) return this.emphasis;
    const { s, n } = this;
    let i = pos;
    for (;;) {
      const at = s.indexOf('_', i);
      if (at < 0) return (this.emphasis = NONE);
      const next = s.charCodeAt(at + 1);
      const prev = s.charCodeAt(at - 1);
      if (at + 1 < n && next !== 0x5f && next !== 0x20 && prev !== 0x5f && (at === 0 || !isEmphasisWord(prev))) {
        // Candidates are tried in order, so the decisive underscores are sought in order too.
        const close = (this.decisiveUnderscore ??= new Seeker(s, decisiveUnderscoreAt)).find(at + 1);
        if (close < 0) return (this.emphasis = NONE);
        if (s.charCodeAt(close + 1) !== 0x5f) {
          this.emphasisClose = close;
          return (this.emphasis = at);
        }
      }
      i = at + 1;
    }
  }

  // ----- custom emoji -----

  /**
   * For every position, the first emoji that resolves along the chain of `:name:` matches from there,
   * where an unresolved match is skipped whole. Each name is resolved once.
   */
  private sweepEmoji(resolve: (name: string) => string | null | undefined): void {
    const { s, n } = this;
    const from = new Int32Array(n + 1);
    const urls = new Map<number, string>();
    from[n] = NONE;
    let runAfter = 0; // length of the name run that starts right after the current position
    for (let p = n - 1; p >= 0; p--) {
      const c = s.charCodeAt(p);
      let first = from[p + 1];
      if (c === 0x3a && runAfter >= 2 && runAfter <= 32 && s.charCodeAt(p + 1 + runAfter) === 0x3a) {
        const close = p + 1 + runAfter;
        const url = resolve(s.slice(p + 1, close).toLowerCase());
        if (url && isWebAddress(url)) {
          urls.set(p, url);
          first = p;
        } else {
          first = from[close + 1];
        }
      }
      from[p] = first;
      runAfter = isEmojiNameChar(c) ? runAfter + 1 : 0;
    }
    this.emojiFrom = from;
    this.emojiUrls = urls;
  }
}

// Characters at which some token can begin; text without any of them is plain as it stands.
const tokenStart = new Uint8Array(128);
for (const ch of '`![*~|_<:hH') tokenStart[ch.charCodeAt(0)] = 1;

function mayHoldToken(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 128 && tokenStart[c]) return true;
  }
  return false;
}

/** The content as one child: a plain string when it holds no token. */
export function inlineNode(text: string, options: MarkdownOptions, inLink = false): ReactNode {
  if (!mayHoldToken(text)) return text;
  const nodes = new InlineScan(text, options, inLink).run();
  return nodes.length === 1 && typeof nodes[0] === 'string' ? nodes[0] : nodes;
}

/** Inline-renders the content of one line (or any text, such as a link label). */
export function renderMarkdownInline(text: string, options: MarkdownOptions = {}): ReactNode[] {
  if (text === '') return [];
  if (!mayHoldToken(text)) return [text];
  return new InlineScan(text, options).run();
}
