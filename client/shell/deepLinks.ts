/**
 * Invite links that reach the page as zorvant:// deep links: from the program's start, from a second
 * start (twice: the plugin's event and the application's), and at every sign-in. Each invite is acted
 * on once for the life of the page, and only after the user agrees, since any web page can hand the
 * system such a link.
 */
import { INVALID_INVITE_CODE, isValidInviteCode } from '../core/api';
import { setNotice } from '../core/notices';
import { onSignOut } from '../core/session/session';
import { joinByInvite } from '../servers/rail/serverList';
import { closeOverlay, openOverlay, overlayNow } from '../core/overlays';

export const INVITE_OPEN_FAILED = 'Не удалось открыть приглашение';

const INVITE_LINK = /zorvant:\/\/invite\/([^/?#\s]+)/i;

export type InviteLink = { code: string } | { error: string } | null;

/** The invite in a text: its decoded, checked code; an error text; or null when there is no invite link. */
export function parseInviteLink(text: string): InviteLink {
  const match = INVITE_LINK.exec(text);
  if (!match) return null;
  let code: string;
  try {
    code = decodeURIComponent(match[1]);
  } catch {
    return { error: INVITE_OPEN_FAILED };
  }
  return isValidInviteCode(code) ? { code } : { error: INVALID_INVITE_CODE };
}

// Codes already handed to the user once while this page lives (a token refresh or the second delivery
// of one second start must not ask again).
const handled = new Set<string>();

/** Recognises an invite link in one text and asks the user whether to join it. */
export function handleDeepLinkUrl(text: string): void {
  const invite = parseInviteLink(text);
  if (invite === null) return;
  if ('error' in invite) return setNotice(invite.error);
  if (handled.has(invite.code)) return;
  handled.add(invite.code);
  // One question at a time: a later invite waits behind the open one.
  queue.push(invite.code);
  if (overlayNow('inviteQuestion') === undefined) askNext();
}

const queue: string[] = [];

function askNext(): void {
  const next = queue.shift();
  if (next === undefined) closeOverlay('inviteQuestion');
  else openOverlay('inviteQuestion', next);
}

// A question asked for one account is not the next one's to answer; the overlay store closes the open one.
onSignOut(() => {
  queue.length = 0;
});

/** The user's answer to the open question; a yes joins with the session's current token. */
export function answerInvite(join: boolean): void {
  const code = overlayNow('inviteQuestion');
  askNext();
  if (code === undefined || !join) return;
  joinByInvite(code).catch((error: unknown) => {
    const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
    setNotice(message || INVITE_OPEN_FAILED);
  });
}

type Unlisten = () => Promise<unknown> | void;

/**
 * Reads the start's link and subscribes to the two events, while a session is signed in. Returns the
 * stop, which ends every subscription made so far and any made after it.
 */
export function listenForDeepLinks(): () => void {
  let stopped = false;
  const unlisteners: Unlisten[] = [];
  const keep = (unlisten: Unlisten) => {
    if (stopped) void unlisten();
    else unlisteners.push(unlisten);
  };

  void (async () => {
    try {
      const { getCurrent, onOpenUrl } = await import('../framework/deepLink');
      const current = await getCurrent().catch(() => null);
      if (!stopped) current?.forEach(handleDeepLinkUrl);
      keep(await onOpenUrl((urls) => urls.forEach(handleDeepLinkUrl)));
    } catch {
      /* the plugin's part is missing or refused: the application event still serves */
    }
    try {
      const { subscribeEvent, ShellEvents } = await import('../framework/event');
      keep(await subscribeEvent<unknown>(ShellEvents.deepLink, (payload) => handleDeepLinkUrl(String(payload ?? ''))));
    } catch {
      /* ignored */
    }
  })();

  return () => {
    stopped = true;
    for (const unlisten of unlisteners.splice(0)) void unlisten();
  };
}

/** Forgets what was handled (tests start each case with a fresh page). */
export function resetDeepLinksForTests(): void {
  handled.clear();
  queue.length = 0;
  closeOverlay('inviteQuestion');
}
