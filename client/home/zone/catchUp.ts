/** What the home zone catches up on after the feed came back; loaded on demand. */
import { api } from '../../core/api';
import { mergeNewestPage } from '../../core/pageMerge';
import { DROPPED, sessionTurn, type Dropped } from '../../core/sessionRequest';
import { dmLoads, useConversationsStore } from '../conversations/conversations';
import { mergeOnlineFriends, useFriendsStore } from '../friends/friends';
import type { DmMessage } from '../../core/records';

const sameDmMessage = (a: DmMessage, b: DmMessage) => a.content === b.content;

/**
 * After the feed came back: the open conversation's newest messages merged into those held, so that
 * what was pushed while the feed was down shows. An answer for a conversation the user has left, or
 * for another token, is dropped.
 */
export async function reloadOpenDm(token: string): Promise<void> {
  const dms = useConversationsStore.getState;
  const dmId = dms().activeDm?.id;
  if (!dmId || dms().dmMessagesOf !== dmId) return;
  const turn = sessionTurn({
    token,
    latest: dmLoads.watch(),
    still: () => dms().activeDm?.id === dmId && dms().dmMessagesOf === dmId,
  });
  const answer = await turn?.ask(api.listDmMessages, dmId).catch((): Dropped => DROPPED);
  if (!answer || answer === DROPPED) return;
  const held = dms().dmMessages;
  const merged = mergeNewestPage(held, [...answer].reverse(), sameDmMessage);
  if (merged !== held) useConversationsStore.setState({ dmMessages: [...merged] });
}

/** After the feed came back: who went on or off line while it was down; an answer for another token is dropped. */
export async function reloadOnlineFriends(token: string): Promise<void> {
  try {
    const ids = await sessionTurn({ token })?.ask(api.listOnlineFriends);
    if (!ids || ids === DROPPED) return;
    useFriendsStore.setState({ friendStatuses: mergeOnlineFriends(ids, useFriendsStore.getState().friendStatuses) });
  } catch {
    // the statuses stay as they were; the next reconnect or token asks again
  }
}

/** Everything the home zone reloads after a reconnect. */
export function catchUp(token: string): Promise<unknown> {
  return Promise.all([reloadOnlineFriends(token), reloadOpenDm(token)]);
}
