/** The direct conversations: the list, the open one, its messages, the composer's draft and sending. */
import { declareStore, type Store } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { DROPPED, LatestAnswer, sessionToken, sessionTurn } from '../../core/sessionRequest';
import { afterSend, nonceFor, sendKey, type UnansweredSend } from '../../core/sendNonce';
import { composerCounter } from '../../messages/composer/composerText';
import { hasVisibleText, stripInvisible } from '../../messages/composer/visibleText';
import type { DmChannel, DmMessage } from '../../core/records';

interface ConversationsState {
  dmChannels: DmChannel[];
  activeDm: DmChannel | null;
  /** Messages of the conversation `dmMessagesOf`, oldest first. */
  dmMessages: DmMessage[];
  /** Which conversation the held messages belong to, so no other conversation ever shows them. */
  dmMessagesOf: string | null;
  /** The messages of the open conversation are being loaded. */
  dmLoading: boolean;
  /** The composer's text: one for the view, kept when another conversation opens. */
  dmDraft: string;
  dmSending: boolean;
  /** The last send, when it got no answer: sending the same text there again reuses its nonce. */
  dmUnanswered: UnansweredSend | null;
}

const empty = (): ConversationsState => ({
  dmChannels: [],
  activeDm: null,
  dmMessages: [],
  dmMessagesOf: null,
  dmLoading: false,
  dmDraft: '',
  dmSending: false,
  dmUnanswered: null,
});

export const useConversationsStore: Store<ConversationsState> = declareStore<ConversationsState>('conversations', {
  signOut: resetConversationsState,
  sample: { dmDraft: 'черновик', dmMessagesOf: 'd1' },
  feed: {
    read: () => {
      const { dmChannels, dmMessagesOf, dmMessages } = useConversationsStore.getState();
      return { dmChannels, dmMessagesOf, dmMessages };
    },
    write: ({ dmChannels, dmMessages }) => {
      if (dmChannels) useConversationsStore.setState({ dmChannels });
      if (dmMessages) useConversationsStore.setState({ dmMessages });
    },
  },
})(empty);

/** The open conversation's message loads: only the latest one's answer is applied. */
export const dmLoads = new LatestAnswer();

/** Sign-out empties the list, closes the open conversation and drops the draft. */
export function resetConversationsState(): void {
  dmLoads.drop();
  useConversationsStore.setState(empty());
}

const set = useConversationsStore.setState;
const get = useConversationsStore.getState;

/** The list with the conversation in front, an entry with the same id taken out first. */
function toFront(list: readonly DmChannel[], dm: DmChannel): DmChannel[] {
  return [dm, ...list.filter((d) => d.id !== dm.id)];
}

/** The answered messages, then those held for the same conversation that the answer lacks (sent or pushed meanwhile). */
export function mergeLoaded(loaded: readonly DmMessage[], held: readonly DmMessage[]): DmMessage[] {
  const ids = new Set(loaded.map((m) => m.id));
  return [...loaded, ...held.filter((m) => !ids.has(m.id))];
}

/** Loads the open conversation's messages; a conversation shows no other conversation's messages meanwhile. */
async function loadDmMessages(dmId: string): Promise<void> {
  const turn = sessionTurn({ latest: dmLoads, still: () => get().activeDm?.id === dmId });
  if (!turn) return;
  if (get().dmMessagesOf !== dmId) set({ dmMessages: [], dmMessagesOf: dmId });
  set({ dmLoading: true });
  try {
    const answer = await turn.ask(api.listDmMessages, dmId);
    if (answer === DROPPED) return;
    const held = get().dmMessagesOf === dmId ? get().dmMessages : [];
    set({ dmMessages: mergeLoaded([...answer].reverse(), held), dmMessagesOf: dmId, dmLoading: false });
  } catch (error) {
    set({ dmLoading: false });
    setNotice(errorText(error, 'Не удалось загрузить сообщения'));
  }
}

/** Opens (or creates) the conversation with a friend; it moves to the front. A failure goes to the caller. */
export async function openDmWith(friendId: string): Promise<void> {
  const dm = await sessionTurn()?.ask(api.openDm, friendId);
  if (!dm || dm === DROPPED) return;
  set({ activeDm: dm, dmChannels: toFront(get().dmChannels, dm) });
  await loadDmMessages(dm.id);
}

/** Opens a listed conversation where it stands in the list. */
export async function openExistingDm(dm: DmChannel): Promise<void> {
  if (!sessionToken()) return;
  set({ activeDm: dm });
  await loadDmMessages(dm.id);
}

/** Creates a group conversation and opens it, empty. A failure goes to the dialog. */
export async function createGroupDmChat(name: string, memberIds: string[]): Promise<void> {
  const dm = await sessionTurn()?.ask(api.createGroupDm, name, memberIds);
  if (!dm || dm === DROPPED) return;
  dmLoads.drop();
  set({
    activeDm: dm,
    dmChannels: toFront(get().dmChannels, dm),
    dmMessages: [],
    dmMessagesOf: dm.id,
    dmLoading: false,
  });
}

/** Back to the friends panel; the messages stay held for a quick return. */
export function closeDm(): void {
  set({ activeDm: null });
}

/** Closes the open conversation when it is the one with that friend, and lets its messages go. */
export function closeDmWithFriend(friendId: string): void {
  if (get().activeDm?.friend_id !== friendId) return;
  dmLoads.drop();
  set({ activeDm: null, dmMessages: [], dmMessagesOf: null, dmLoading: false });
}

export function setDmDraft(dmDraft: string): void {
  set({ dmDraft });
}

/** Whether the draft can go: an open conversation, some text, within the message limit, no send running. */
export function canSendDm(state: Pick<ConversationsState, 'activeDm' | 'dmDraft' | 'dmSending'>): boolean {
  return (
    state.activeDm !== null && state.dmDraft.trim() !== '' && !composerCounter(state.dmDraft).over && !state.dmSending
  );
}

/**
 * Sends the draft to the open conversation. The answer joins that conversation's messages, never
 * another's; a failure shows its error and keeps the draft.
 */
export async function sendDm(): Promise<void> {
  const call = sessionTurn();
  const state = get();
  const dm = state.activeDm;
  if (!call || !dm || !canSendDm(state) || !hasVisibleText(state.dmDraft)) return;
  const draft = state.dmDraft;
  const content = stripInvisible(draft);
  const key = sendKey(dm.id, content);
  const nonce = nonceFor(state.dmUnanswered, key);
  set({ dmSending: true });
  try {
    const message = await api.sendDmMessage(call.token, dm.id, content, nonce);
    if (!call.current()) return;
    set({ dmUnanswered: null });
    const now = get();
    if (now.dmMessagesOf === dm.id && !now.dmMessages.some((m) => m.id === message.id)) {
      set({ dmMessages: [...now.dmMessages, message] });
    }
    // Text typed while the send ran is newer than what was sent and stays.
    if (get().dmDraft === draft) set({ dmDraft: '' });
  } catch (error) {
    if (!call.current()) return;
    set({ dmUnanswered: afterSend(key, nonce, error) });
    setNotice(errorText(error, 'Не удалось отправить сообщение'));
  } finally {
    set({ dmSending: false });
  }
}
