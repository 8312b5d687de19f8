/**
 * MarkdownRenderer: the one renderer of message markdown (chat messages, the channel topic banner,
 * the welcome, member-join and rules cards). It renders React elements, never HTML strings, and
 * returns a fragment that the caller places inside its own container.
 *
 *   <MarkdownRenderer text={content} resolveMention={...} resolveRoleMention={...}
 *                     resolveEmoji={...} compactImages />
 *
 * Props, all but `text` optional (without them nothing is resolved):
 * - `text`: the markdown; never changed, never fails; what is not recognised shows as plain text.
 * - `resolveMention(id)`: lower-cased user id to a name, or `{ name, color? }`; nothing when unknown
 *   ("@неизвестный").
 * - `resolveRoleMention(id)`: lower-cased role id to `{ name, color? }`; nothing when unknown
 *   ("@удалённая роль").
 * - `resolveEmoji(name)`: lower-cased custom emoji name to the image URL of the active server's
 *   emoji; nothing when it has none (the name stays text).
 * - `compactImages`: inline images at most 180 by 180 px.
 *
 * The renderer depends on no store: callers hand it lookups over whatever they hold. Addresses are
 * only ever turned into links and images when they are http(s). Work is linear in the text, so no
 * message, however hostile, stalls the page. Timestamps read in ru-RU in the viewer's time zone.
 */
import type { ReactNode } from 'react';
import { renderMarkdownBlocks } from './blocks';
import type { MarkdownOptions } from './options';

export interface MarkdownRendererProps extends MarkdownOptions {
  text: string;
}

export function MarkdownRenderer({ text, ...options }: MarkdownRendererProps): ReactNode {
  return <>{renderMarkdownBlocks(text, options)}</>;
}
