/** The composer at the foot of the chat: previews, the text field, its buttons and the counter. */
import { Hand, Paperclip, ScrollText, Send, Smile, Sticker, X } from 'lucide-react';
import { useEffect, useRef, type ClipboardEvent, type FormEvent, type KeyboardEvent, type ReactNode } from 'react';
import { cutName } from '../../core/format';
import { useOpenChannel, useOpenChannelId } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../list/channelMessages';
import { composerCounter } from './composerText';
import { DRAFT_MAX_LENGTH } from './drafts';
import {
  canSend,
  loadComposerChannel,
  setComposerText,
  setForwardSource,
  setReplyTarget,
  submitMessage,
  useComposerStore,
} from './composerState';
import { IconButton } from '../../core/ui/IconButton';

const PREVIEW_LENGTH = 120;

export interface ComposerSlots {
  /** Suggestion lists, pop-overs and the attachment tray, from their own modules. */
  suggestions?: ReactNode;
  emojiPopover?: ReactNode;
  stickerPopover?: ReactNode;
  attachmentTray?: ReactNode;
  emojiOpen?: boolean;
  stickerOpen?: boolean;
  onToggleEmoji?: () => void;
  onToggleSticker?: () => void;
  onFiles?: (files: File[]) => void;
  /** Runs after every edit with the new text (suggestion matchers, typing notices). */
  onTextChange?: (text: string) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
  onPaste?: (event: ClipboardEvent<HTMLInputElement>) => void;
}

export function Composer(slots: ComposerSlots) {
  const channelId = useOpenChannelId();
  const channel = useOpenChannel();
  const messages = useChannelMessagesStore((s) => s.messages);
  const state = useComposerStore();
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => loadComposerChannel(channelId), [channelId]);

  if (channel?.channel_type === 'welcome') {
    return (
      <div className="welcome-composer-note">
        <Hand size={16} aria-hidden="true" /> Это приветственный канал — писать в него нельзя.
      </div>
    );
  }
  if (channel?.channel_type === 'rules') {
    return (
      <div className="welcome-composer-note">
        <ScrollText size={16} aria-hidden="true" /> Это канал правил — писать в него нельзя.
      </div>
    );
  }

  const reply = state.replyTargetId ? messages.find((m) => m.id === state.replyTargetId) : undefined;
  const forward = state.forwardSourceId ? messages.find((m) => m.id === state.forwardSourceId) : undefined;
  const counter = composerCounter(state.text);
  const sendable = canSend(state, channelId);
  // The field may still show the previous channel's text for one render; never send that.
  const synced = state.channelId === channelId;

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (synced) void submitMessage();
  };
  const onChange = (text: string) => {
    setComposerText(text);
    slots.onTextChange?.(text);
  };
  const addFiles = (list: FileList | null) => {
    if (list && list.length > 0) slots.onFiles?.(Array.from(list));
  };

  return (
    <form
      className={`composer${state.files.length > 0 ? ' has-attachments' : ''}`}
      onSubmit={onSubmit}
      onDragOver={(event) => event.preventDefault()}
      onDrop={(event) => {
        event.preventDefault();
        addFiles(event.dataTransfer.files);
      }}
    >
      {reply && (
        <div className="reply-preview">
          <span>Ответ: {reply.content.slice(0, PREVIEW_LENGTH)}</span>
          <IconButton className="bare-icon-button" label="Отменить ответ" onClick={() => setReplyTarget(null)}>
            <X size={14} />
          </IconButton>
        </div>
      )}
      {forward && (
        <div className="reply-preview forward-preview">
          <span>Пересылка: {forward.content.slice(0, PREVIEW_LENGTH)}</span>
          <IconButton className="bare-icon-button" label="Отменить пересылку" onClick={() => setForwardSource(null)}>
            <X size={14} />
          </IconButton>
        </div>
      )}
      {slots.suggestions}
      {slots.emojiPopover}
      {slots.stickerPopover}
      {slots.attachmentTray}
      <input
        type="file"
        multiple
        hidden
        ref={fileInput}
        onChange={(event) => {
          addFiles(event.target.files);
          event.target.value = '';
        }}
      />
      <input
        type="text"
        value={synced ? state.text : ''}
        maxLength={DRAFT_MAX_LENGTH}
        placeholder={channel ? `Сообщение в #${cutName(channel.name)}` : 'Выберите канал'}
        disabled={!channelId}
        data-focus-home
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={slots.onKeyDown}
        onPaste={slots.onPaste}
      />
      <IconButton
        label="Эмодзи"
        className={slots.emojiOpen ? 'is-active' : undefined}
        disabled={!channelId}
        onClick={slots.onToggleEmoji}
      >
        <Smile size={18} />
      </IconButton>
      <IconButton
        label="Стикеры"
        className={slots.stickerOpen ? 'is-active' : undefined}
        disabled={!channelId}
        onClick={slots.onToggleSticker}
      >
        <Sticker size={18} />
      </IconButton>
      <IconButton label="Прикрепить файлы" onClick={() => fileInput.current?.click()}>
        <Paperclip size={18} />
      </IconButton>
      <IconButton type="submit" className="primary-button" label="Отправить" disabled={!sendable || !synced}>
        <Send size={18} />
      </IconButton>
      <div className={counter.className}>{counter.label}</div>
    </form>
  );
}
