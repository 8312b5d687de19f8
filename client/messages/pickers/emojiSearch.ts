/** Search over the alias table: the emoji whose aliases contain the query, in the table's order. */
import { emojiAliases } from './emojiData';

export const SEARCH_LIMIT = 40;

// One lower-cased text per entry, aliases joined by a separator no query holds, so a keystroke costs
// one substring test per emoji.
const SEPARATOR = '\u0000';
const haystacks: readonly (readonly [string, string])[] = emojiAliases.map(([emoji, aliases]) => [
  emoji,
  aliases.map((a) => a.toLowerCase()).join(SEPARATOR),
]);

export function searchEmoji(query: string, maximum: number = SEARCH_LIMIT): string[] {
  const q = query.trim().toLowerCase();
  if (q === '' || q.includes(SEPARATOR)) return [];
  const found: string[] = [];
  for (const [emoji, text] of haystacks) {
    if (found.length >= maximum) break;
    if (text.includes(q)) found.push(emoji);
  }
  return found;
}
