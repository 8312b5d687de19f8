/**
 * Which rows of the message list are drawn. Only a window of rows near the viewport is in the DOM;
 * spacers above and below stand for the rest at their measured heights (or the mean of the measured
 * ones for rows never drawn), so the scroll height stays about what the whole list would have.
 */

/** Half-open range of row indices. */
export interface RowWindow {
  start: number;
  end: number;
}

/** Drawn beyond each edge of the viewport. */
export const OVERSCAN_PX = 800;
/** A window holds at least this many rows: one page of history, so a freshly opened channel is drawn whole. */
export const MIN_ROWS = 50;
/** The height assumed for a row before any row of the channel was measured. */
export const DEFAULT_ROW_PX = 44;

/**
 * Measured row heights by message id, and their mean as the estimate for the rows never drawn.
 * The heights also stand by position in the list last followed (`follow`), so that a row's height
 * is an array read and the spacers' sums a pass over an array, not a map lookup per row.
 */
export class RowHeights {
  private readonly heights = new Map<string, number>();
  private sum = 0;
  private list: readonly { id: string }[] = [];
  /** The height at each position of `list`, NaN where the row was never measured. */
  private byPosition = new Float64Array(0);
  /** A height was set for a row not at its position in `list`: the next `follow` fills in every position. */
  private stale = false;

  get(id: string): number {
    return this.heights.get(id) ?? this.estimate();
  }

  has(id: string): boolean {
    return this.heights.has(id);
  }

  /**
   * A height of zero or less comes from a list without layout (hidden) and is not kept. `index` is
   * the row's position in the followed list.
   */
  set(id: string, height: number, index?: number): void {
    if (!(height > 0)) return;
    this.sum += height - (this.heights.get(id) ?? 0);
    this.heights.set(id, height);
    if (index !== undefined && this.list[index]?.id === id) this.byPosition[index] = height;
    else this.stale = true;
  }

  estimate(): number {
    return this.heights.size ? this.sum / this.heights.size : DEFAULT_ROW_PX;
  }

  clear(): void {
    this.heights.clear();
    this.sum = 0;
    this.list = [];
    this.stale = false;
  }

  /**
   * Takes `list` as the list whose positions `at` and `span` read. A list that keeps the first and
   * the last row of the one before at their places only grew at its end (rows are never inserted
   * between others, and a deletion moves the last one), so only its new positions are filled in;
   * any other list is filled in whole.
   */
  follow(list: readonly { id: string }[]): void {
    const old = this.list;
    if (list === old && !this.stale) return;
    const n = old.length;
    const grew = !this.stale && n > 0 && list.length >= n && list[0] === old[0] && list[n - 1] === old[n - 1];
    this.stale = false;
    const from = grew ? n : 0;
    if (this.byPosition.length < list.length) {
      const next = new Float64Array(Math.max(list.length, 2 * this.byPosition.length));
      if (grew) next.set(this.byPosition.subarray(0, n));
      this.byPosition = next;
    }
    for (let i = from; i < list.length; i++) this.byPosition[i] = this.heights.get(list[i].id) ?? NaN;
    this.list = list;
  }

  /** The height of the row at `index` of the followed list: measured, or the estimate. */
  at(index: number): number {
    const height = this.byPosition[index];
    return height === height ? height : this.estimate();
  }

  /** The summed heights of the followed list's rows `from` up to `to`, exclusive. */
  span(from: number, to: number): number {
    let sum = 0;
    let unmeasured = 0;
    for (let i = from; i < to; i++) {
      const height = this.byPosition[i];
      if (height === height) sum += height;
      else unmeasured++;
    }
    return unmeasured ? sum + unmeasured * this.estimate() : sum;
  }
}

export interface WindowInput {
  count: number;
  /** The height of the row at an index: measured, or the estimate. */
  heightAt: (index: number) => number;
  /** Height of the scroll container's visible part. */
  viewport: number;
  overscan?: number;
  minRows?: number;
}

/** Grows a window to `minRows` rows, below first, then above. */
function widen({ start, end }: RowWindow, count: number, minRows: number): RowWindow {
  const missing = Math.max(0, Math.min(minRows, count) - (end - start));
  const below = Math.min(missing, count - end);
  return { start: Math.max(0, start - (missing - below)), end: end + below };
}

/** The window of a list that sticks to its newest row: the last rows that fill the viewport and the overscan. */
export function tailWindow({
  count,
  heightAt,
  viewport,
  overscan = OVERSCAN_PX,
  minRows = MIN_ROWS,
}: WindowInput): RowWindow {
  let start = count;
  let filled = 0;
  const want = viewport + overscan;
  while (start > 0 && (filled < want || count - start < minRows)) {
    start -= 1;
    filled += heightAt(start);
  }
  return { start, end: count };
}

/**
 * The window around a scroll position. `top` is the scroll offset from the first row's top edge
 * (scroll top less whatever the list draws above its rows).
 */
export function windowAt(input: WindowInput & { top: number }): RowWindow {
  const { count, heightAt, viewport, top, overscan = OVERSCAN_PX, minRows = MIN_ROWS } = input;
  const from = top - overscan;
  const to = top + viewport + overscan;
  let start = -1;
  let end = count;
  let y = 0;
  for (let i = 0; i < count; i++) {
    const bottom = y + heightAt(i);
    if (start < 0 && bottom > from) start = i;
    if (y >= to) {
      end = i;
      break;
    }
    y = bottom;
  }
  if (start < 0) start = Math.max(0, count - 1);
  return widen({ start, end: Math.max(end, Math.min(start + 1, count)) }, count, minRows);
}

/** Whether the drawn window still covers the viewport with half the overscan to spare at both edges. */
export function windowCovers(input: WindowInput & { top: number; range: RowWindow }): boolean {
  const { count, heightAt, viewport, top, range, overscan = OVERSCAN_PX } = input;
  let before = 0;
  for (let i = 0; i < range.start; i++) before += heightAt(i);
  let drawnTo = before;
  for (let i = range.start; i < range.end; i++) drawnTo += heightAt(i);
  const margin = overscan / 2;
  const coversTop = range.start === 0 || before <= top - margin;
  const coversBottom = range.end >= count || drawnTo >= top + viewport + margin;
  return coversTop && coversBottom;
}

/** A window with the row at `index` in its middle. */
export function windowAround(count: number, index: number, minRows = MIN_ROWS): RowWindow {
  const half = Math.floor(minRows / 2);
  const start = Math.max(0, Math.min(index - half, count - minRows));
  return widen({ start, end: Math.min(count, start + minRows) }, count, minRows);
}
