/**
 * Which member rows are drawn. Every group keeps its heading; inside a group's list only the rows
 * near the viewport are in the DOM, and one spacer on each side stands for the others at their
 * measured heights (the mean of the measured ones for rows never drawn).
 */

/** The `.member-list` gap between two rows. */
export const MEMBER_ROW_GAP_PX = 2;
/** A row's height before any row was measured: its minimum height. */
export const DEFAULT_MEMBER_ROW_PX = 44;
/** Drawn beyond each edge of the viewport. */
export const MEMBER_OVERSCAN_PX = 600;

export interface RowRange {
  start: number;
  end: number;
}

/** Measured row heights by user id; their mean stands for the rows never drawn. */
export class MemberHeights {
  private readonly heights = new Map<string, number>();
  private sum = 0;

  /** Whether the height is new or changed. A height of zero or less comes from a list without layout. */
  set(id: string, height: number): boolean {
    const old = this.heights.get(id);
    if (!(height > 0) || old === height) return false;
    this.sum += height - (old ?? 0);
    this.heights.set(id, height);
    return true;
  }

  get(id: string): number {
    return this.heights.get(id) ?? this.estimate();
  }

  estimate(): number {
    return this.heights.size ? this.sum / this.heights.size : DEFAULT_MEMBER_ROW_PX;
  }
}

/**
 * The offsets of a list's rows from the list's top edge: row i begins at `tops[i]`; `tops[n]` is
 * the list's height plus one gap.
 */
export function rowTops(heights: ArrayLike<number>, gap = MEMBER_ROW_GAP_PX): Float64Array {
  const tops = new Float64Array(heights.length + 1);
  for (let i = 0; i < heights.length; i++) tops[i + 1] = tops[i] + heights[i] + gap;
  return tops;
}

/** The rows [start, end) whose boxes meet the band [from, to) of the list's own offsets. */
export function rowsInBand(tops: Float64Array, from: number, to: number, gap = MEMBER_ROW_GAP_PX): RowRange {
  const n = tops.length - 1;
  // The first row whose lower edge is below `from`.
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid + 1] - gap > from) hi = mid;
    else lo = mid + 1;
  }
  const start = lo;
  // The first row that begins at or below `to`.
  hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid] >= to) hi = mid;
    else lo = mid + 1;
  }
  return { start, end: Math.max(start, lo) };
}

/** The height of a spacer that stands for rows [a, b): the gap after it comes from the list itself. */
export function spacerPx(tops: Float64Array, a: number, b: number, gap = MEMBER_ROW_GAP_PX): number {
  return b > a ? tops[b] - tops[a] - gap : 0;
}
