/** Invite links: the links this client builds, the codes it reads out of pasted text, and copying. */

/** Everything of an invite link before the optional slug and the code. */
export const inviteBaseUrl = `https://${__ZORVANT_SITE_HOST__}/invite/`;

/** The short-invite host that pasted links may use (`<host>/code`). */
export const shortInviteHost = __ZORVANT_INVITE_HOST__;

/** The site link of an invite: the base, the server's slug and "/" when it has one, then the code. */
export function buildInviteUrl(code: string, slug?: string | null): string {
  const prefix = slug ? `${encodeURIComponent(slug)}/` : '';
  return `${inviteBaseUrl}${prefix}${encodeURIComponent(code)}`;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const SEGMENT = '[A-Za-z0-9_-]+';

/** `invite/` or the short host, then at most one segment before the code, at the end of the text. */
export function invitePathPattern(host: string): RegExp {
  return new RegExp(`(?:invite|${escapeRegExp(host)})/(?:${SEGMENT}/)?(${SEGMENT})$`, 'i');
}

const INVITE_PATH = invitePathPattern(shortInviteHost);

/**
 * The invite code in a pasted link or a bare code: the final segment of a link that ends in
 * `invite/[slug/]code` or `<short host>/[slug/]code` (query, fragment and trailing slashes cut),
 * else the whole cleaned text. Whether that is a valid code is the join request's check.
 */
export function parseInviteInput(text: string, pattern: RegExp = INVITE_PATH): string {
  let cleaned = text.trim();
  const cut = cleaned.search(/[?#]/);
  if (cut !== -1) cleaned = cleaned.slice(0, cut);
  cleaned = cleaned.replace(/\/+$/, '');
  return pattern.exec(cleaned)?.[1] ?? cleaned;
}

/** Writes the text to the clipboard; false when there is none or the write is refused. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
