/**
 * The message rows by keyboard: the list is one tab stop (the row last focused, else the newest
 * drawn one), and the arrow keys, Home and End move between rows. The context-menu key and
 * Shift+F10 open a focused row's menu as they open every menu (core/ui/ContextMenu.tsx).
 */
import { useState, type FocusEvent, type KeyboardEvent } from 'react';
import type { Message } from '../../core/records';
import type { RowWindow } from './windowing';

const ROW = '.message-row[data-message-id]';

/** Rows drawn as message rows, the ones with a menu; a member's join is a line or a card. */
const isMessageRow = (message: Message) => message.system_kind !== 'member_join';

/** The row that Tab reaches: the focused one while it is drawn, else the newest drawn message row. */
export function rowTabStop(focused: string | null, messages: readonly Message[], range: RowWindow): string | null {
  let newest: string | null = null;
  for (let i = range.start; i < range.end; i++) {
    const message = messages[i];
    if (!isMessageRow(message)) continue;
    if (message.id === focused) return focused;
    newest = message.id;
  }
  return newest;
}

/** The row a key moves to from `at` of `count` rows, or null for a key that moves nothing. */
export function rowStep(key: string, at: number, count: number): number | null {
  switch (key) {
    case 'ArrowDown':
      return Math.min(count - 1, at + 1);
    case 'ArrowUp':
      return Math.max(0, at - 1);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export function useRowFocus(messages: readonly Message[], range: RowWindow) {
  const [focused, setFocused] = useState<string | null>(null);
  const tabStop = rowTabStop(focused, messages, range);

  const onFocus = (event: FocusEvent<HTMLElement>) => {
    const row = (event.target as HTMLElement).closest<HTMLElement>(ROW);
    if (row?.dataset.messageId && row.dataset.messageId !== focused) setFocused(row.dataset.messageId);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const row = event.target as HTMLElement;
    // Keys inside a row's own controls (a link, a reaction) stay theirs.
    if (!row.matches(ROW) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const rows = [...event.currentTarget.querySelectorAll<HTMLElement>(ROW)];
    const to = rowStep(event.key, rows.indexOf(row), rows.length);
    if (to === null) return;
    event.preventDefault();
    rows[to].focus();
  };

  return { tabStop, onFocus, onKeyDown };
}
