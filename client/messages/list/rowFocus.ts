/**
 * The message rows by keyboard: the list is one tab stop (the row last focused, else the newest
 * drawn one), and the arrow keys, Home and End move between rows (rowKeys.ts). The context-menu key and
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

const MOVES = ['ArrowDown', 'ArrowUp', 'Home', 'End'];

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
    const { key, currentTarget: list } = event;
    if (!MOVES.includes(key)) return;
    event.preventDefault();
    // The moving comes with the first such press: only keyboard users press these keys on a row.
    void import('./rowKeys').then((m) => m.moveRow(list, row, key, ROW));
  };

  return { tabStop, onFocus, onKeyDown };
}
