/**
 * The composer's state and the send pipeline. The text belongs to the channel it was loaded for,
 * so a channel switch can never write one channel's text under another's draft key.
 */
import { create } from 'zustand';
import { api, errorText } from '../core/api';
import { setNotice } from '../core/notices';
import { useAppStore } from '../core/store';
import { openChannelId } from '../servers/activeServer';
import { attachmentsByMessage } from '../core/attachmentViews';
import { useChannelMessagesStore } from './channelMessages';
import { applySlashCommand, composerCounter, labelsToMentions, quoteForward, type MentionLabels } from './ComposerText';
import { loadDraft, saveDraft } from './drafts';
import type { AttachmentView, OutgoingAttachment } from './types';
import { stripInvisible } from './visibleText';

/** A file in the tray; filled in by the upload module. */
export interface PendingAttachment {
  name: string;
  /** The stored file's address once uploaded. */
  url?: string | null;
  /** The upload's error text when it failed. */
  error?: string | null;
  entry: OutgoingAttachment;
  view: AttachmentView;
}

export interface ComposerState {
  /** The channel whose draft `text` is. */
  channelId: string | null;
  text: string;
  replyTargetId: string | null;
  forwardSourceId: string | null;
  files: PendingAttachment[];
  labels: MentionLabels;
  inFlight: boolean;
}

const initial = (): ComposerState => ({
  channelId: null,
  text: '',
  replyTargetId: null,
  forwardSourceId: null,
  files: [],
  labels: [],
  inFlight: false,
});

export const useComposerStore = create<ComposerState>()(initial);

export function resetComposer(): void {
  useComposerStore.setState(initial());
}

/** Loads the channel's draft; the reply target and forward source belong to the old channel. */
export function loadComposerChannel(channelId: string | null): void {
  if (useComposerStore.getState().channelId === channelId) return;
  useComposerStore.setState({ channelId, text: loadDraft(channelId), replyTargetId: null, forwardSourceId: null });
}

export function setComposerText(text: string): void {
  const { channelId } = useComposerStore.getState();
  useComposerStore.setState({ text });
  if (channelId) saveDraft(channelId, text);
}

export const setReplyTarget = (replyTargetId: string | null) => useComposerStore.setState({ replyTargetId });
export const setForwardSource = (forwardSourceId: string | null) => useComposerStore.setState({ forwardSourceId });

/** Remembers a label with its token; a later label of the same text replaces the token. */
export function rememberMention(label: string, token: string): void {
  const labels = useComposerStore.getState().labels.filter(([l]) => l !== label);
  useComposerStore.setState({ labels: [...labels, [label, token]] });
}

export function canSend(state: ComposerState, activeChannelId: string | null): boolean {
  if (!activeChannelId) return false;
  const counter = composerCounter(state.text);
  return !counter.over && (counter.visible || state.files.length > 0 || state.forwardSourceId !== null);
}

const findMessage = (id: string | null) => (id ? useAppStore.getState().messages.find((m) => m.id === id) : undefined);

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
  const channelId = openChannelId(app);
  const state = useComposerStore.getState();
  if (!token || !channelId || !canSend(state, channelId)) return;

  const failed = state.files.find((f) => f.error);
  if (failed) {
    setNotice(`Файл «${failed.name}» не загрузился: ${failed.error}. Уберите его или попробуйте снова.`);
    return;
  }
  if (state.files.some((f) => !f.url)) {
    setNotice('Файлы ещё загружаются — секунду.');
    return;
  }
  if (state.inFlight) return;

  const { text, files, labels, replyTargetId, forwardSourceId } = state;
  const content = composeContent(text, labels, findMessage(forwardSourceId), app.user?.username);
  useComposerStore.setState({ inFlight: true, files: [], labels: [], replyTargetId: null, forwardSourceId: null });
  setComposerText('');

  try {
    const message = await api.sendMessage(
      token,
      channelId,
      content,
      replyTargetId,
      files.map((f) => f.entry),
    );
    // An answer for a channel the user has left would land in the other channel's list; the
    // message shows when its own channel loads again.
    const now = useAppStore.getState();
    if (openChannelId(now) !== channelId || message.channel_id !== channelId) return;
    if (!now.messages.some((m) => m.id === message.id)) now.setMessages([...now.messages, message]);
    if (files.length > 0) {
      const views = attachmentsByMessage([message])[message.id] ?? files.map((f) => f.view);
      const map = useChannelMessagesStore.getState().attachmentsByMessage;
      useChannelMessagesStore.setState({ attachmentsByMessage: { ...map, [message.id]: views } });
    }
  } catch (error) {
    restoreAfterFailure(channelId, text, files, labels);
    setNotice(errorText(error, 'Не удалось отправить сообщение'));
  } finally {
    useComposerStore.setState({ inFlight: false });
  }
}

/**
 * Puts the text back with the labels of its mentions, so a resend still mentions the same people.
 * When the user has moved to another channel, the text goes back into its own channel's draft.
 */
function restoreAfterFailure(channelId: string, text: string, files: PendingAttachment[], labels: MentionLabels): void {
  const now = useComposerStore.getState();
  useComposerStore.setState({ files: [...files, ...now.files] });
  if (now.channelId === channelId) {
    useComposerStore.setState({ labels: [...labels, ...now.labels.filter(([l]) => !labels.some(([k]) => k === l))] });
    setComposerText(text);
  } else if (loadDraft(channelId) === '') {
    saveDraft(channelId, text);
  }
}
