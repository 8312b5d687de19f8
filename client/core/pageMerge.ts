/**
 * Merging a freshly loaded newest page into what a view holds, after the feed was down: the page
 * is the truth for the time it spans, what the view holds beyond it stays.
 */

export interface Dated {
  id: string;
  created_at: string;
}

const timeOf = (item: Dated) => Date.parse(item.created_at) || 0;

/**
 * The held list (oldest first) with the page (oldest first) merged in by id:
 * - held items older than the page (history loaded before) and newer than it (pushed since the
 *   page was cut) stay where they are;
 * - inside the page's span the page decides: missing items come in, changed ones are replaced, and
 *   a held item the page lacks there was deleted meanwhile and goes;
 * - an item that `same` finds unchanged keeps its held object, so its row is not drawn again.
 * Returns `held` itself when nothing changed.
 */
export function mergeNewestPage<T extends Dated>(
  held: readonly T[],
  page: readonly T[],
  same: (a: T, b: T) => boolean,
): readonly T[] {
  if (page.length === 0) return held;
  const oldest = timeOf(page[0]);
  const newest = timeOf(page[page.length - 1]);
  const inPage = new Set(page.map((item) => item.id));
  const heldById = new Map(held.map((item) => [item.id, item]));
  const before: T[] = [];
  const after: T[] = [];
  for (const item of held) {
    if (inPage.has(item.id)) continue;
    const t = timeOf(item);
    // Equal times at the edges may be siblings that the page's size cut off: they stay.
    if (t <= oldest) before.push(item);
    else if (t >= newest) after.push(item);
  }
  const merged = page.map((item) => {
    const mine = heldById.get(item.id);
    return mine !== undefined && same(mine, item) ? mine : item;
  });
  const result = [...before, ...merged, ...after];
  return result.length === held.length && result.every((item, i) => item === held[i]) ? held : result;
}
