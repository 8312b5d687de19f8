/**
 * The composer's state and the send pipeline. The text belongs to the channel it was loaded for,
 * so a channel switch can never write one channel's text under another's draft key.
 */
import { declareStore } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { afterSend, nonceFor, sendKey, type UnansweredSend } from '../../core/sendNonce';
import { useAppStore } from '../../core/store';
import { openChannelId } from '../../servers/activeServer';
import { attachmentsByMessage } from '../../core/attachmentViews';
import { releaseFileUrl, toAttachmentPayload, type PendingAttachment } from '../attachments/attachmentRecords';
import { addSentMessage, useChannelMessagesStore } from '../list/channelMessages';
import {
  applySlashCommand,
  composerCounter,
  labelsToMentions,
  quoteForward,
  withLabel,
  type MentionLabels,
  type SlashCommand,
} from './composerText';
import { loadDraft, saveDraft } from './drafts';
import type { MentionSuggestion } from './suggestionRules';
import { resetTypingThrottle } from '../chat/typing';
import { stripInvisible } from './visibleText';

export type { PendingAttachment };

export interface ComposerState {
  /** The account and the channel whose draft `text` is. */
  accountId: string | null;
  channelId: string | null;
  text: string;
  replyTargetId: string | null;
  forwardSourceId: string | null;
  files: PendingAttachment[];
  labels: MentionLabels;
  mentionSuggestions: MentionSuggestion[];
  commandSuggestions: SlashCommand[];
  emojiSuggestions: string[];
  inFlight: boolean;
  /** The last send, when it got no answer: sending the same message there again reuses its nonce. */
  unanswered: UnansweredSend | null;
}

export const noSuggestions = (): Pick<
  ComposerState,
  'mentionSuggestions' | 'commandSuggestions' | 'emojiSuggestions'
> => ({
  mentionSuggestions: [],
  commandSuggestions: [],
  emojiSuggestions: [],
});

const initial = (): ComposerState => ({
  accountId: null,
  channelId: null,
  text: '',
  replyTargetId: null,
  forwardSourceId: null,
  files: [],
  labels: [],
  ...noSuggestions(),
  inFlight: false,
  unanswered: null,
});

export const useComposerStore = declareStore<ComposerState>('composer', {
  // The typed text, pending files and mention labels are the account's; its drafts in storage stay.
  signOut: resetComposer,
  sample: { channelId: 'c1', text: 'черновик', replyTargetId: 'm1', labels: [['@f', 'f']] },
})(initial);

export function resetComposer(): void {
  for (const file of useComposerStore.getState().files) releaseFileUrl(file.url);
  useComposerStore.setState(initial());
}

/**
 * Loads the signed-in account's draft of the channel; the reply target and forward source belong
 * to the old channel.
 */
export function loadComposerChannel(channelId: string | null): void {
  const accountId = useAppStore.getState().user?.id ?? null;
  const now = useComposerStore.getState();
  if (now.channelId === channelId && now.accountId === accountId) return;
  useComposerStore.setState({
    accountId,
    channelId,
    text: loadDraft(accountId, channelId),
    replyTargetId: null,
    forwardSourceId: null,
  });
}

export function setComposerText(text: string): void {
  const { accountId, channelId } = useComposerStore.getState();
  useComposerStore.setState({ text });
  if (channelId) saveDraft(accountId, channelId, text);
}

export const setReplyTarget = (replyTargetId: string | null) => useComposerStore.setState({ replyTargetId });
export const setForwardSource = (forwardSourceId: string | null) => useComposerStore.setState({ forwardSourceId });

/** Remembers a label with its token; a later label of the same text replaces the token. */
export function rememberMention(label: string, token: string): void {
  useComposerStore.setState({ labels: withLabel(useComposerStore.getState().labels, label, token) });
}

export function canSend(state: ComposerState, activeChannelId: string | null): boolean {
  if (!activeChannelId) return false;
  const counter = composerCounter(state.text);
  return !counter.over && (counter.visible || state.files.length > 0 || state.forwardSourceId !== null);
}

const findMessage = (id: string | null) =>
  id ? useChannelMessagesStore.getState().messages.find((m) => m.id === id) : undefined;

/** The content that the text becomes, in the pipeline's fixed order. */
export function composeContent(
  text: string,
  labels: MentionLabels,
  forward: { content: string } | undefined,
  username: string | null | undefined,
): string {
  return applySlashCommand(quoteForward(stripInvisible(labelsToMentions(text, labels)), forward), username);
}

export async function submitMessage(): Promise<void> {
  const app = useAppStore.getState();
  const token = app.session?.accessToken;
  const channelId = openChannelId();
  const state = useComposerStore.getState();
  if (!token || !channelId || !canSend(state, channelId)) return;
  resetTypingThrottle();

  const failed = state.files.find((f) => f.uploadError);
  if (failed) {
    setNotice(`Файл «${failed.name}» не загрузился: ${failed.uploadError}. Уберите его или попробуйте снова.`);
    return;
  }
  if (state.files.some((f) => !f.uploadedUrl)) {
    setNotice('Файлы ещё загружаются — секунду.');
    return;
  }
  if (state.inFlight) return;

  const { text, files, labels, replyTargetId, forwardSourceId } = state;
  const content = composeContent(text, labels, findMessage(forwardSourceId), app.user?.username);
  const payload = files.map(toAttachmentPayload);
  const key = sendKey(
    channelId,
    content,
    payload.map((f) => f.storage_url),
  );
  const nonce = nonceFor(state.unanswered, key);
  useComposerStore.setState({
    inFlight: true,
    files: [],
    labels: [],
    ...noSuggestions(),
    replyTargetId: null,
    forwardSourceId: null,
  });
  setComposerText('');

  try {
    const message = await api.sendMessage(token, channelId, content, replyTargetId, payload, nonce);
    useComposerStore.setState({ unanswered: null });
    // An answer for a channel the user has left would land in the other channel's list; the
    // message shows when its own channel loads again.
    if (openChannelId() !== channelId || message.channel_id !== channelId) return;
    addSentMessage(message);
    if (files.length > 0) {
      const views = attachmentsByMessage([message])[message.id] ?? files;
      const map = useChannelMessagesStore.getState().attachmentsByMessage;
      useChannelMessagesStore.setState({ attachmentsByMessage: { ...map, [message.id]: views } });
    }
  } catch (error) {
    // A send that fails after its account signed out puts nothing back into the composer; the
    // text keeps its channel's draft.
    const signedOut = useAppStore.getState().user?.id !== app.user?.id;
    // A send without an answer may have been stored: the same message sent again carries its nonce.
    if (!signedOut) useComposerStore.setState({ unanswered: afterSend(key, nonce, error) });
    restoreAfterFailure(app.user?.id ?? null, channelId, text, signedOut ? [] : files, signedOut ? [] : labels);
    setNotice(errorText(error, 'Не удалось отправить сообщение'));
  } finally {
    useComposerStore.setState({ inFlight: false });
  }
}

/**
 * Puts the text back with the labels of its mentions, so a resend still mentions the same people.
 * When the user has moved to another channel, the text goes back into its own channel's draft.
 */
function restoreAfterFailure(
  accountId: string | null,
  channelId: string,
  text: string,
  files: PendingAttachment[],
  labels: MentionLabels,
): void {
  const now = useComposerStore.getState();
  useComposerStore.setState({ files: [...files, ...now.files] });
  if (now.channelId === channelId && now.accountId === accountId) {
    useComposerStore.setState({ labels: [...labels, ...now.labels.filter(([l]) => !labels.some(([k]) => k === l))] });
    setComposerText(text);
  } else if (loadDraft(accountId, channelId) === '') {
    saveDraft(accountId, channelId, text);
  }
}
