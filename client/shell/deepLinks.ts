/**
 * Invite links that reach the page as zorvant:// deep links: from the program's start, from a second
 * start (twice: the plugin's event and the application's), and at every sign-in. Each delivery is
 * asked about once, and joined only after the user agrees, since any web page can hand the system
 * such a link: the two events of one second start, and the current link read again after a token
 * change, are one delivery; a later second start with the same link, or the current link at the
 * next sign-in, asks again.
 */
import { INVALID_INVITE_CODE, isValidInviteCode } from '../core/api';
import { setNotice } from '../core/notices';
import { declareSessionData } from '../core/declareStore';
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

const queue: string[] = [];

// The current links already handled in this session: the plugin's current link is the start's, or
// that of the last second start that passed one, so a token change reads the same delivery again.
const currentHandled = new Set<string>();

/**
 * Recognises an invite link in one text and asks the user whether to join it. A link whose question
 * is open or waiting is the same delivery arriving twice (the two events of one second start).
 */
export function handleDeepLinkUrl(text: string): void {
  currentHandled.add(text);
  const invite = parseInviteLink(text);
  if (invite === null) return;
  if ('error' in invite) return setNotice(invite.error);
  if (queue.includes(invite.code) || overlayNow('inviteQuestion') === invite.code) return;
  // One question at a time: a later invite waits behind the open one.
  queue.push(invite.code);
  if (overlayNow('inviteQuestion') === undefined) askNext();
}

/** The plugin's current links as the listening reads them at its start: each is handled once per session. */
function handleCurrentLinks(urls: readonly string[]): void {
  for (const url of urls) if (!currentHandled.has(url)) handleDeepLinkUrl(url);
}

function askNext(): void {
  const next = queue.shift();
  if (next === undefined) closeOverlay('inviteQuestion');
  else openOverlay('inviteQuestion', next);
}

// A question asked for one account is not the next one's to answer; the overlay store closes the open
// one. The next sign-in reads the current link afresh.
declareSessionData('deep-link questions', {
  signOut: () => {
    queue.length = 0;
    currentHandled.clear();
  },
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
      if (!stopped && current) handleCurrentLinks(current);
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
  currentHandled.clear();
  queue.length = 0;
  closeOverlay('inviteQuestion');
}
