/** How the arrow keys, Home and End move between message rows; loaded with the first such press (rowFocus.ts). */

const STEPS: Record<string, (at: number, last: number) => number> = {
  ArrowDown: (at, last) => Math.min(last, at + 1),
  ArrowUp: (at) => Math.max(0, at - 1),
  Home: () => 0,
  End: (_, last) => last,
};

/** Focuses the row that `key` moves to from `row` among the message rows of `list`. */
export function moveRow(list: HTMLElement, row: HTMLElement, key: string, rows: string): void {
  const all = [...list.querySelectorAll<HTMLElement>(rows)];
  all[STEPS[key](all.indexOf(row), all.length - 1)]?.focus();
}
