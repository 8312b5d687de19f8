/**
 * What counts as visible text. The invisible set covers soft hyphens, bidi marks and overrides,
 * zero-width spaces and joiners, word joiners and the byte-order mark.
 *
 * Joiners (U+200C, U+200D) are special: between two visible characters they are part of the text
 * (emoji sequences such as 👨‍👩‍👧, and scripts that need a non-joiner), so the sent text keeps
 * them there. Only `hasVisibleText` ignores them entirely.
 */

// The classes list single invisible code points; the joiners among them stand alone.
/* eslint-disable no-misleading-character-class */
const INVISIBLE = /[\u00AD\u034F\u061C\u180E\u200B-\u200F\u202A-\u202E\u2060-\u206F\uFEFF]/g;
const INVISIBLE_ONE = /[\u00AD\u034F\u061C\u180E\u200B-\u200F\u202A-\u202E\u2060-\u206F\uFEFF]/;
/* eslint-enable no-misleading-character-class */
const JOINER = /[\u200C\u200D]/;
const SPACE = /\s/;

function isVisibleChar(ch: string | undefined): boolean {
  return ch !== undefined && !SPACE.test(ch) && !INVISIBLE_ONE.test(ch);
}

/** The text without invisible characters, trimmed; joiners between visible characters stay. */
export function stripInvisible(text: string): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (!INVISIBLE_ONE.test(ch)) {
      out += ch;
    } else if (JOINER.test(ch) && isVisibleChar(text[i - 1]) && isVisibleChar(text[i + 1])) {
      out += ch;
    }
  }
  return out.trim();
}

/** Whether anything but invisible characters and white space is left. */
export function hasVisibleText(text: string): boolean {
  return text.replace(INVISIBLE, '').trim() !== '';
}
