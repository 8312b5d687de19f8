/**
 * What fills the composer's slots: the suggestion lists, the emoji and sticker pop-overs, the tray,
 * and the field's edit, key and paste handling.
 */
import { useEffect, type ClipboardEvent } from 'react';
import { useAppStore } from '../../core/store';
import { useOpenChannelId } from '../../servers/activeServer';
import { addAttachments, pastedFiles } from '../attachments/attachments';
import type { ComposerSlots } from './Composer';
import { setComposerText, useComposerStore } from './composerState';
import { usePickers } from '../pickers/pickersLoader';
import { closePopover, togglePopover } from './popovers';
import { useOverlay } from '../../core/overlays';
import { rememberEmoji } from '../pickers/recentPicks';
import { useServerEmojiStore } from '../../servers/profile/serverEmoji';
import { loadStickerPacks, sendSticker, useStickerStore } from '../pickers/stickers';
import { handleSuggestionKey, onComposerEdit } from './composerSuggestions';
import { lazyWhile } from '../../core/ui/lazyView';

// The suggestion lists and the tray are chunks of their own, drawn while they have something to show.
const Suggestions = lazyWhile(
  () =>
    useComposerStore(
      (s) => s.mentionSuggestions.length > 0 || s.commandSuggestions.length > 0 || s.emojiSuggestions.length > 0,
    ),
  () => import('./Suggestions').then((m) => m.Suggestions),
);
const AttachmentTray = lazyWhile(
  () => useComposerStore((s) => s.files.length > 0),
  () => import('../attachments/AttachmentTray').then((m) => m.AttachmentTray),
);

/** Appends the emoji to the draft, with no separator, and remembers it. */
export function insertEmoji(text: string): void {
  setComposerText(useComposerStore.getState().text + text);
  rememberEmoji(text);
}

function EmojiPopover() {
  const pickers = usePickers();
  const emojis = useServerEmojiStore((s) => s.emojis);
  const onPick = (text: string) => {
    insertEmoji(text);
    closePopover();
  };
  return (
    <div className="composer-popover emoji-popover panel-surface" role="dialog" aria-label="Эмодзи">
      {pickers && <pickers.EmojiPicker onPick={onPick} serverEmojis={emojis} />}
    </div>
  );
}

function StickerPopover() {
  const pickers = usePickers();
  const packs = useStickerStore((s) => s.packs);
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  // Whenever it is open without packs: an empty answer or a failure asks again at the next opening.
  useEffect(() => {
    if (packs.length === 0) void loadStickerPacks();
  }, [packs.length, token]);
  return (
    <div className="composer-popover sticker-popover panel-surface" role="dialog" aria-label="Стикеры">
      {pickers && <pickers.StickerPicker packs={packs} onPick={(sticker) => void sendSticker(sticker)} />}
    </div>
  );
}

function onPaste(event: ClipboardEvent<HTMLInputElement>): void {
  const files = Array.from(event.clipboardData?.files ?? []);
  if (files.length === 0) return;
  event.preventDefault();
  addAttachments(pastedFiles(files));
}

export function useComposerParts(): ComposerSlots {
  // Both pop-overs need an open channel, as their buttons do.
  const channelId = useOpenChannelId();
  const chosen = useOverlay('composerPopover') ?? null;
  const open = channelId ? chosen : null;
  return {
    suggestions: <Suggestions />,
    emojiPopover: open === 'emoji' ? <EmojiPopover /> : null,
    stickerPopover: open === 'sticker' ? <StickerPopover /> : null,
    attachmentTray: <AttachmentTray />,
    emojiOpen: open === 'emoji',
    stickerOpen: open === 'sticker',
    onToggleEmoji: () => togglePopover('emoji'),
    onToggleSticker: () => togglePopover('sticker'),
    onFiles: addAttachments,
    onTextChange: onComposerEdit,
    onKeyDown: handleSuggestionKey,
    onPaste,
  };
}
