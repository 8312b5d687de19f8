/** Composer drafts, one local-storage key per channel, kept as typed (not trimmed). */
import { readStorage, removeStorage, writeStorage } from '../core/storage';

export const DRAFT_PREFIX = 'zorvant_draft_';

/** The field takes one character past the message limit, so the over-limit state can show. */
export const DRAFT_MAX_LENGTH = 4001;

export const draftKey = (channelId: string) => `${DRAFT_PREFIX}${channelId}`;

/**
 * The stored draft, or empty. A blank value counts as none; one longer than the field can hold
 * (written by hand or by another build) is cut to fit.
 */
export function loadDraft(channelId: string | null): string {
  if (!channelId) return '';
  const text = readStorage(draftKey(channelId));
  if (!text || text.trim() === '') return '';
  return text.length > DRAFT_MAX_LENGTH ? text.slice(0, DRAFT_MAX_LENGTH) : text;
}

/** Stores the text as typed; a text that is blank after trimming removes the key. */
export function saveDraft(channelId: string, text: string): void {
  if (text.trim() === '') removeStorage(draftKey(channelId));
  else writeStorage(draftKey(channelId), text);
}
