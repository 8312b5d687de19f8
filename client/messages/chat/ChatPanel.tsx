/**
 * The chat column's own pieces, placed inside the layout's `chat-panel` after its header and notice
 * line: the topic banner, the message list with its jump button, and the composer.
 */
import { Pin } from 'lucide-react';
import type { ReactNode } from 'react';
import { MarkdownRenderer } from '../../core/markdown';
import { useAppStore } from '../../core/store';
import { useActiveServerStore, useOpenChannel } from '../../servers/activeServer';
import type { Channel } from '../../core/records';
import { AttachmentGrid } from '../attachments/AttachmentGrid';
import { Composer, type ComposerSlots } from '../composer/Composer';
import { useComposerParts } from '../composer/ComposerParts';
import { openImageViewer } from '../layout/globalKeys';
import { JumpToBottom, MessageList, type MessageListProps } from '../list/MessageList';
import type { MessageRowSlots } from '../list/MessageRow';
import { lazyWhileOpen } from '../../core/ui/lazyView';
import { ReactionRow } from '../reactions/ReactionRow';
import { TypingLine } from './TypingLine';

// The reaction picker is a chunk of its own, drawn while open.
const ReactionPicker = lazyWhileOpen(['reactionPicker'], () =>
  import('../reactions/ReactionPicker').then((m) => m.ReactionPicker),
);

const NO_TOPIC_BANNER: ReadonlySet<Channel['channel_type']> = new Set(['category', 'welcome', 'rules']);

export function TopicBanner({ channel }: { channel: Channel | undefined }) {
  if (!channel?.topic || NO_TOPIC_BANNER.has(channel.channel_type)) return null;
  return (
    <div className="channel-topic-banner" role="note" aria-label="Тема канала">
      <Pin size={14} aria-hidden="true" />
      <div className="channel-topic-banner-text">
        <MarkdownRenderer text={channel.topic} />
      </div>
    </div>
  );
}

export function EmptyServerState({ onCreateChannel }: { onCreateChannel?: (type: 'text' | 'voice') => void }) {
  return (
    <div className="channel-empty-state">
      <strong>На сервере пока нет каналов</strong>
      <span>Создайте первый текстовый или голосовой канал, чтобы начать общение.</span>
      <div>
        <button type="button" className="ghost-button" onClick={() => onCreateChannel?.('text')}>
          Текстовый канал
        </button>
        <button type="button" className="ghost-button" onClick={() => onCreateChannel?.('voice')}>
          Голосовой канал
        </button>
      </div>
    </div>
  );
}

const rowSlots: Required<MessageRowSlots> = {
  renderAttachments: (messageId, views) => (
    <AttachmentGrid key={messageId} attachments={views} onOpenImage={openImageViewer} />
  ),
  renderReactions: (message, summaries) => <ReactionRow message={message} summaries={summaries} />,
};

export interface ChatPanelProps extends MessageListProps {
  composer?: ComposerSlots;
  onCreateChannel?: (type: 'text' | 'voice') => void;
  /** Rows between the list and the composer (the typing line). */
  belowList?: ReactNode;
}

export function ChatPanel({ composer, onCreateChannel, belowList = <TypingLine />, before, ...list }: ChatPanelProps) {
  const parts = useComposerParts();
  const channel = useOpenChannel();
  const serverShown = useAppStore((s) => s.activeServerId !== null);
  const noChannels = useActiveServerStore((s) => s.channels.length === 0) && serverShown;
  return (
    <>
      <TopicBanner channel={channel} />
      <MessageList
        before={noChannels ? <EmptyServerState onCreateChannel={onCreateChannel} /> : before}
        {...rowSlots}
        {...list}
      />
      <JumpToBottom />
      {belowList}
      <Composer {...parts} {...composer} />
      <ReactionPicker />
    </>
  );
}
