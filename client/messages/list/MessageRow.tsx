/** One entry of the message list: a message row or a member-join system row. */
import { BadgeCheck, BellOff, UserPlus } from 'lucide-react';
import { memo, type MouseEvent, type ReactNode } from 'react';
import { Avatar } from '../../core/ui/Avatar';
import { MaskIcon, maskIcon } from '../../core/ui/maskIcon';
import { MarkdownRenderer, type MarkdownOptions } from '../../core/markdown';
import { isSilent, stripSilent } from '../../core/notifications';
import { httpUrl } from '../../core/safeUrl';
import { ServerTagChip } from '../../core/ui/ServerTagChip';
import { longTime, shortTime } from './grouping';
import type { AuthorDisplay } from './MessageRowDisplay';
import { LinkPreview } from './MessageRowPreview';
import type { AttachmentView, Message, ReactionSummary } from '../../core/records';

const REPLY_QUOTE_LENGTH = 80;

const VERIFIED_ICON = maskIcon(BadgeCheck, 'badge-check', 14);
const SILENT_ICON = maskIcon(BellOff, 'bell-off', 12);
const JOIN_ICON = maskIcon(UserPlus, 'user-plus', 16);

/** "Ответ на" and the start of the answered message, or "сообщение" when it is not loaded. */
export function replyLine(replied: Pick<Message, 'content'> | undefined): string {
  return `Ответ на ${replied ? replied.content.slice(0, REPLY_QUOTE_LENGTH) : 'сообщение'}`;
}

export interface MessageRowActions {
  onOpenProfile?: (userId: string) => void;
  onOpenServer?: (serverId: string) => void;
  onMessageMenu?: (x: number, y: number, messageId: string) => void;
}

/** What the attachment grid and the reactions row are drawn by; stable functions keep rows memoised. */
export interface MessageRowSlots {
  renderAttachments?: (messageId: string, views: AttachmentView[]) => ReactNode;
  renderReactions?: (message: Message, summaries: ReactionSummary[]) => ReactNode;
}

export interface MessageRowProps extends MessageRowActions, MessageRowSlots {
  message: Message;
  grouped: boolean;
  highlighted: boolean;
  author: AuthorDisplay;
  /** The answered message when it is loaded. */
  replied?: Message;
  resolvers: MarkdownOptions;
  /** The message's entry of the attachments map, and its reactions. */
  attachments?: AttachmentView[];
  reactions: ReactionSummary[];
  rowRef?: (element: HTMLElement | null) => void;
  /** The list's one tab stop; the other rows are reached with the arrow keys. */
  tabStop?: boolean;
}

export const SystemRow = memo(function SystemRow({
  message,
  author,
  onOpenProfile,
  rowRef,
}: Pick<MessageRowProps, 'message' | 'author' | 'onOpenProfile' | 'rowRef'>) {
  return (
    <div className="message-system" data-message-id={message.id} ref={rowRef}>
      <MaskIcon icon={JOIN_ICON} />
      <span>
        <button type="button" onClick={() => onOpenProfile?.(message.author_id)}>
          {author.name}
        </button>{' '}
        присоединился к серверу
      </span>
      <time dateTime={message.created_at}>{shortTime(message.created_at)}</time>
    </div>
  );
});

type MessageTextProps = Pick<
  MessageRowProps,
  'message' | 'grouped' | 'author' | 'replied' | 'resolvers' | 'onOpenProfile' | 'onOpenServer'
>;

/**
 * A row's lead (avatar or time), header, reply line, text and link card: kept as they are while
 * only the row's reactions, attachments or tint change.
 */
const MessageText = memo(function MessageText({
  message,
  grouped,
  author,
  replied,
  resolvers,
  onOpenProfile,
  onOpenServer,
}: MessageTextProps) {
  const silent = isSilent(message.content);
  const text = silent ? stripSilent(message.content) : message.content;
  const nameplate = httpUrl(author.nameplateUrl);
  return (
    <>
      {!grouped && (
        <div className={`message-meta${nameplate ? ' has-nameplate' : ''}`}>
          {nameplate && <img className="message-nameplate" src={nameplate} alt="" aria-hidden="true" />}
          <button
            type="button"
            className="message-author"
            style={author.color ? { color: author.color } : undefined}
            onClick={() => onOpenProfile?.(message.author_id)}
          >
            {author.name}
          </button>
          {author.verified && (
            <span className="verified-badge" role="img" aria-label="Верифицирован">
              <MaskIcon icon={VERIFIED_ICON} />
            </span>
          )}
          <ServerTagChip
            tag={author.serverTag}
            iconUrl={author.serverTagIconUrl}
            serverId={author.serverTagId}
            onOpen={onOpenServer}
          />
          <time dateTime={message.created_at}>{longTime(message.created_at)}</time>
          {message.updated_at && <span>изменено</span>}
        </div>
      )}
      {message.reply_to_message_id && <div className="reply-link">{replyLine(replied)}</div>}
      <div className="message-content">
        {silent && (
          <span className="silent-badge" title="Тихое сообщение — без уведомления">
            <MaskIcon icon={SILENT_ICON} /> тихо
          </span>
        )}
        <MarkdownRenderer text={text} {...resolvers} />
      </div>
      <LinkPreview text={text} />
    </>
  );
});

const RowLead = memo(function RowLead({
  message,
  grouped,
  author,
}: Pick<MessageRowProps, 'message' | 'grouped' | 'author'>) {
  return grouped ? (
    <time className="message-gutter-time" dateTime={message.created_at}>
      {shortTime(message.created_at)}
    </time>
  ) : (
    <Avatar url={author.avatarUrl} frameUrl={author.frameUrl} name={author.name} size={36} className="message-avatar" />
  );
});

export const MessageRow = memo(function MessageRow(props: MessageRowProps) {
  const { message, grouped, highlighted, author, replied, resolvers, onOpenProfile, onOpenServer, onMessageMenu } =
    props;
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    onMessageMenu?.(event.clientX, event.clientY, message.id);
  };
  const className = `message-row${grouped ? ' is-grouped' : ''}${highlighted ? ' is-highlighted' : ''}`;
  return (
    <article
      className={className}
      data-message-id={message.id}
      ref={props.rowRef}
      tabIndex={props.tabStop ? 0 : -1}
      onContextMenu={onContextMenu}
    >
      <RowLead message={message} grouped={grouped} author={author} />
      <div>
        <MessageText
          message={message}
          grouped={grouped}
          author={author}
          replied={replied}
          resolvers={resolvers}
          onOpenProfile={onOpenProfile}
          onOpenServer={onOpenServer}
        />
        {props.attachments && props.renderAttachments?.(message.id, props.attachments)}
        {props.renderReactions?.(message, props.reactions)}
      </div>
    </article>
  );
});
