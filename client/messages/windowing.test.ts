import { describe, expect, it } from 'vitest';
import {
  DEFAULT_ROW_PX,
  RowHeights,
  spacerHeights,
  tailWindow,
  windowAround,
  windowAt,
  windowCovers,
} from './windowing';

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

describe('spacers and coverage', () => {
  const count = 100;
  const heightAt = (index: number) => (index === 0 ? 100 : 10);

  it('the spacers add up the rows outside the window', () => {
    expect(spacerHeights(count, heightAt, { start: 10, end: 20 })).toEqual({ before: 190, after: 800 });
    expect(spacerHeights(count, heightAt, { start: 0, end: 100 })).toEqual({ before: 0, after: 0 });
  });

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
