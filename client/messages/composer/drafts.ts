/**
 * Composer drafts, one local-storage key per channel holding each signed-in account's text as
 * typed (not trimmed), so that another account on the same client never sees them. A draft stored
 * before drafts were kept per account (the plain text under the key) is claimed by the first
 * account that reads it. Signing out keeps them for the account's next sign-in.
 */
import { readTextForAccount, writeForAccount } from '../../core/session/accountStorage';

export const DRAFT_PREFIX = 'zorvant_draft_';

/** The field takes one character past the message limit, so the over-limit state can show. */
export const DRAFT_MAX_LENGTH = 4001;

export const draftKey = (channelId: string) => `${DRAFT_PREFIX}${channelId}`;

/**
 * The account's stored draft, or empty. A blank value counts as none; one longer than the field can
 * hold (written by hand or by another build) is cut to fit.
 */
export function loadDraft(accountId: string | null | undefined, channelId: string | null): string {
  if (!accountId || !channelId) return '';
  const text = readTextForAccount(draftKey(channelId), accountId);
  if (!text || text.trim() === '') return '';
  return text.length > DRAFT_MAX_LENGTH ? text.slice(0, DRAFT_MAX_LENGTH) : text;
}

/** Stores the account's text as typed; a text that is blank after trimming removes it. */
export function saveDraft(accountId: string | null | undefined, channelId: string, text: string): void {
  if (!accountId) return;
  writeForAccount(draftKey(channelId), accountId, text.trim() === '' ? undefined : text);
}
