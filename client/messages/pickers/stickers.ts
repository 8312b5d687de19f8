/** The sticker packs (fetched once a non-empty list has come) and sending a sticker as a message. */
import { declareStore } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { openChannelId } from '../../servers/activeServer';
import { addSentMessage } from '../list/channelMessages';
import { setReplyTarget, useComposerStore } from '../composer/composerState';
import { closePopover } from '../composer/popovers';
import { rememberSticker } from './recentPicks';
import type { Sticker, StickerPack } from '../../core/records';
import { sessionToken } from '../../core/sessionRequest';

export const STICKER_SEND_FAILED = 'Не удалось отправить стикер';

export const useStickerStore = declareStore<{ packs: StickerPack[] }>('sticker', { signOut: 'kept' })(() => ({
  packs: [],
}));

let loading = false;

/** Asks for the packs while none are known; an empty answer or a failure asks again next time. */
export async function loadStickerPacks(): Promise<void> {
  const token = sessionToken();
  if (!token || loading || useStickerStore.getState().packs.length > 0) return;
  loading = true;
  try {
    const packs = await api.stickerPacks(token);
    if (Array.isArray(packs) && packs.length > 0) useStickerStore.setState({ packs });
  } catch {
    // silent: the next opening of the pop-over asks again
  } finally {
    loading = false;
  }
}

export const stickerContent = (sticker: Sticker): string => `![${sticker.name}](${sticker.image_url})`;

/**
 * Sends the sticker as an image message, as a reply when a reply target is set. The draft stays;
 * an answer for a channel that is no longer open is dropped.
 */
export async function sendSticker(sticker: Sticker): Promise<void> {
  const token = useAppStore.getState().session?.accessToken;
  const channelId = openChannelId();
  if (!token || !channelId) return;
  closePopover();
  rememberSticker(sticker.id);
  const replyTo = useComposerStore.getState().replyTargetId;
  try {
    const message = await api.sendMessage(token, channelId, stickerContent(sticker), replyTo, []);
    if (openChannelId() !== channelId || message.channel_id !== channelId) return;
    addSentMessage(message);
    if (useComposerStore.getState().replyTargetId === replyTo) setReplyTarget(null);
  } catch (error) {
    setNotice(errorText(error, STICKER_SEND_FAILED));
  }
}
