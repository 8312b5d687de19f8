import { describe, expect, it } from 'vitest';
import { seededRandom } from '../../../tools/random.mjs';
import { DEFAULT_ROW_PX, RowHeights, tailWindow, windowAround, windowAt, windowCovers } from './windowing';

const rowsOf = (px: number) => () => px;

describe('RowHeights', () => {
  it('estimates unmeasured rows by the mean of the measured, a default before any', () => {
    const h = new RowHeights();
    expect(h.get('x')).toBe(DEFAULT_ROW_PX);
    h.set('a', 20);
    h.set('b', 60);
    expect(h.get('x')).toBe(40);
    h.set('a', 100); // a re-measured row replaces its old height in the mean
    expect(h.get('x')).toBe(80);
    h.set('c', Number.NaN);
    h.set('d', 0);
    expect(h.has('c') || h.has('d')).toBe(false);
    h.clear();
    expect(h.get('a')).toBe(DEFAULT_ROW_PX);
  });
});

describe('tailWindow', () => {
  it.each([
    ['fewer rows than the minimum: all', 10, 20, 600, { start: 0, end: 10 }],
    ['tall rows: the minimum count', 5000, 100, 200, { start: 4950, end: 5000 }],
    ['short rows: the viewport and the overscan filled', 5000, 20, 600, { start: 4930, end: 5000 }],
    ['rows taller than the viewport and overscan together', 5000, 3000, 600, { start: 4950, end: 5000 }],
  ])('%s', (_, n, px, viewport, expected) => {
    expect(tailWindow({ count: n, heightAt: rowsOf(px), viewport })).toEqual(expected);
  });

  it('fills the viewport and the overscan when that needs more than the minimum', () => {
    expect(tailWindow({ count: 500, heightAt: rowsOf(10), viewport: 700, overscan: 300, minRows: 5 })).toEqual({
      start: 400,
      end: 500,
    });
  });
});

describe('windowAt', () => {
  const base = { count: 1000, heightAt: rowsOf(10), viewport: 100, overscan: 50, minRows: 5 };
  it.each([
    ['at the top', 0, { start: 0, end: 15 }],
    ['in the middle', 5000, { start: 495, end: 515 }],
    ['at the very end', 9900, { start: 985, end: 1000 }],
    ['past the end (an estimate that was too high)', 20_000, { start: 995, end: 1000 }],
  ])('%s', (_, top, expected) => {
    expect(windowAt({ ...base, top })).toEqual(expected);
  });

  it('widens a small window to the minimum, below first', () => {
    expect(windowAt({ ...base, top: 0, viewport: 10, overscan: 0, minRows: 8 })).toEqual({ start: 0, end: 8 });
    expect(windowAt({ ...base, top: 9990, viewport: 10, overscan: 0, minRows: 8 })).toEqual({ start: 992, end: 1000 });
  });

  it('an empty list gives an empty window', () => {
    expect(windowAt({ ...base, count: 0, top: 0 })).toEqual({ start: 0, end: 0 });
  });
});

describe('row heights by position', () => {
  const rows = (...ids: string[]) => ids.map((id) => ({ id }));

  it('reads measured heights by position and the estimate elsewhere', () => {
    const h = new RowHeights();
    const list = rows('a', 'b', 'c', 'd');
    h.follow(list);
    h.set('a', 100, 0);
    h.set('c', 20, 2);
    expect([0, 1, 2, 3].map((i) => h.at(i))).toEqual([100, 60, 20, 60]);
    expect(h.span(0, 4)).toBe(240);
    expect(h.span(1, 3)).toBe(80);
    expect(h.span(2, 2)).toBe(0);
  });

  // Whatever the list goes through, the sums by position are those of the heights by id.
  it('keeps its positions right through appends, edits, deletions, older pages and stray measures', () => {
    const next = seededRandom(7);
    const random = (n: number) => Math.floor(next() * n);
    const h = new RowHeights();
    let list = rows('m0', 'm1', 'm2');
    let serial = 3;
    for (let step = 0; step < 2_000; step++) {
      // A few changes between two renders, as a batch of feed frames makes them.
      for (let change = random(3); change >= 0; change--) {
        const choice = random(6);
        if (choice < 2) list = [...list, { id: `m${serial++}` }];
        else if (choice === 2 && list.length > 1) list = list.filter((_, i) => i !== random(list.length));
        else if (choice === 3) list = list.map((row, i) => (i === random(list.length) ? { ...row } : row));
        else if (choice === 4) list = [{ id: `m${serial++}` }, ...list];
        else if (list.length) h.set(list[random(list.length)].id, 10 + random(90));
      }
      h.follow(list);
      if (list.length && random(2)) {
        const i = random(list.length);
        h.set(list[i].id, 10 + random(90), i);
      }
      const from = random(list.length + 1);
      const to = from + random(list.length - from + 1);
      let naive = 0;
      for (let i = from; i < to; i++) naive += h.get(list[i].id);
      expect(h.span(from, to)).toBeCloseTo(naive, 6);
    }
  });
});

describe('coverage', () => {
  const count = 100;
  const heightAt = (index: number) => (index === 0 ? 100 : 10);

  it.each([
    ['the viewport inside the drawn rows', { start: 10, end: 40 }, 250, true],
    ['too close to the first drawn row', { start: 20, end: 60 }, 300, false],
    ['too close to the last drawn row', { start: 0, end: 30 }, 340, false],
    ['the first rows drawn, scrolled to the top', { start: 0, end: 40 }, 0, true],
    ['the last rows drawn, scrolled to the end', { start: 60, end: 100 }, 990, true],
  ])('%s', (_, range, top, expected) => {
    expect(windowCovers({ count, heightAt, viewport: 40, overscan: 40, top, range })).toBe(expected);
  });
});

describe('windowAround', () => {
  it.each([
    ['a middle row in the middle', 1000, 500, { start: 475, end: 525 }],
    ['a row near the start', 1000, 3, { start: 0, end: 50 }],
    ['a row near the end', 1000, 998, { start: 950, end: 1000 }],
    ['a short list whole', 20, 10, { start: 0, end: 20 }],
  ])('%s', (_, count, index, expected) => {
    expect(windowAround(count, index)).toEqual(expected);
  });
});
