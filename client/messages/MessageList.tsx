/**
 * The active channel's message list with its scrolling rules: it sticks to the newest message,
 * settles at the bottom for 1.5 s after a channel switch (rows and images are still growing then),
 * and offers a button back down once the reader is far enough up.
 */
import { ChevronDown } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, type ReactNode } from 'react';
import { create } from 'zustand';
import { useAppStore } from '../core/store';
import { openChannel, useActiveServerStore } from '../servers/activeServer';
import { ChannelCard, JoinCard } from '../servers/ChannelCards';
import { reactionsOf, useChannelMessagesStore } from './channelMessages';
import { isGrouped } from './grouping';
import { densityClass, useLayoutStore } from './layout';
import { MessageRow, SystemRow, type MessageRowActions } from './MessageRow';
import { authorDisplay, messageResolvers, type AuthorDisplay } from './MessageRowDisplay';
import type { AttachmentView, Message, ReactionSummary } from './types';

export const STICK_DISTANCE = 40;
export const JUMP_DISTANCE = 200;
export const SETTLE_MS = 1_500;
const SETTLE_STEPS_MS = [0, 60, 200, 500, 1_200];
const HIGHLIGHT_MS = 1_800;

/** Distance from the bottom to the stick flag and the jump button. */
export function scrollVerdict(distance: number): { stick: boolean; showJump: boolean } {
  return { stick: distance < STICK_DISTANCE, showJump: distance > JUMP_DISTANCE };
}

// Lives as long as the page, so remounting the chat keeps where the reader was.
const scroll = { stick: true, settleUntil: 0 };

interface MessageListState {
  highlightedId: string | null;
  showJump: boolean;
}

export const useMessageListStore = create<MessageListState>()(() => ({ highlightedId: null, showJump: false }));

/** Row elements by message id, for jumps to a message. */
export const messageRowElements = new Map<string, HTMLElement>();

const rowRefs = new Map<string, (element: HTMLElement | null) => void>();

/** The row's ref, stable per id so that unchanged rows skip their render. */
function rowRef(id: string): (element: HTMLElement | null) => void {
  let callback = rowRefs.get(id);
  if (!callback) {
    callback = (element) => {
      if (element) messageRowElements.set(id, element);
      else {
        messageRowElements.delete(id);
        rowRefs.delete(id);
      }
    };
    rowRefs.set(id, callback);
  }
  return callback;
}

/** Author display by user id, worked out once per id for one set of members and roles. */
function authorLookup(context: Parameters<typeof authorDisplay>[1]): (id: string) => AuthorDisplay {
  const cache = new Map<string, AuthorDisplay>();
  return (id) => {
    let display = cache.get(id);
    if (!display) {
      display = authorDisplay(id, context);
      cache.set(id, display);
    }
    return display;
  };
}

let highlightTimer: ReturnType<typeof setTimeout> | undefined;

/** Scrolls the message's row into view and tints it for a moment. */
export function highlightMessage(messageId: string): void {
  messageRowElements.get(messageId)?.scrollIntoView({ block: 'center', behavior: 'smooth' });
  useMessageListStore.setState({ highlightedId: messageId });
  clearTimeout(highlightTimer);
  highlightTimer = setTimeout(() => {
    if (useMessageListStore.getState().highlightedId === messageId)
      useMessageListStore.setState({ highlightedId: null });
  }, HIGHLIGHT_MS);
}

let listElement: HTMLElement | null = null;

/** The jump button's action: smoothly to the newest message. */
export function scrollToNewest(): void {
  listElement?.scrollTo({ top: listElement.scrollHeight, behavior: 'smooth' });
  useMessageListStore.setState({ showJump: false });
}

export interface MessageListProps extends MessageRowActions {
  /** The cards and hints of welcome, rules and voice channels, and the empty server's state. */
  before?: ReactNode;
  renderAttachments?: (messageId: string, views: AttachmentView[]) => ReactNode;
  renderReactions?: (message: Message, summaries: ReactionSummary[]) => ReactNode;
}

export function MessageList({ before, renderAttachments, renderReactions, ...actions }: MessageListProps) {
  const channel = useAppStore(openChannel);
  const channelId = channel?.id ?? null;
  const messages = useAppStore((s) => s.messages);
  const user = useAppStore((s) => s.user);
  const members = useActiveServerStore((s) => s.serverMembers);
  const roles = useActiveServerStore((s) => s.serverRoles);
  const attachments = useChannelMessagesStore((s) => s.attachmentsByMessage);
  const reactions = useChannelMessagesStore((s) => s.reactionSummaries);
  const highlightedId = useMessageListStore((s) => s.highlightedId);
  const zoom = useLayoutStore((s) => s.chatZoom);
  const density = useLayoutStore((s) => s.density);
  const ref = useRef<HTMLDivElement>(null);

  const context = useMemo(() => ({ user, members, roles }), [user, members, roles]);
  const resolvers = useMemo(() => messageResolvers(context), [context]);
  const authorOf = useMemo(() => authorLookup(context), [context]);
  const byId = useMemo(() => new Map(messages.map((m) => [m.id, m])), [messages]);

  const toBottom = useCallback(() => {
    const el = ref.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, []);

  useEffect(() => {
    listElement = ref.current;
    return () => {
      listElement = null;
    };
  }, []);

  useLayoutEffect(() => {
    scroll.stick = true;
    scroll.settleUntil = Date.now() + SETTLE_MS;
    const settle = () => {
      toBottom();
      useMessageListStore.setState({ showJump: false });
    };
    settle();
    const timers = SETTLE_STEPS_MS.map((ms) => setTimeout(settle, ms));
    return () => timers.forEach(clearTimeout);
  }, [channelId, toBottom]);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const follow = () => {
      if (scroll.stick || Date.now() < scroll.settleUntil) toBottom();
    };
    follow();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(follow);
    observer.observe(el);
    for (const child of Array.from(el.children)) observer.observe(child);
    return () => observer.disconnect();
  }, [channelId, messages.length, toBottom]);

  const onScroll = () => {
    const el = ref.current;
    if (!el || Date.now() < scroll.settleUntil) return;
    const verdict = scrollVerdict(el.scrollHeight - el.scrollTop - el.clientHeight);
    scroll.stick = verdict.stick;
    if (useMessageListStore.getState().showJump !== verdict.showJump) {
      useMessageListStore.setState({ showJump: verdict.showJump });
    }
  };

  return (
    <div
      ref={ref}
      className={`message-list ${densityClass(density)}`}
      style={{ fontSize: `${zoom}rem` }}
      onScroll={onScroll}
    >
      {channel && (
        <ChannelCard
          channel={channel}
          viewerName={user?.username || 'участник'}
          viewerColor={user ? authorOf(user.id).color : undefined}
        />
      )}
      {before}
      {messages.map((message, i) => {
        const author = authorOf(message.author_id);
        if (message.system_kind === 'member_join' && channel?.channel_type === 'welcome') {
          return (
            <JoinCard
              key={message.id}
              channel={channel}
              memberId={message.author_id}
              name={author.name}
              avatarUrl={author.avatarUrl}
              frameUrl={author.frameUrl}
              color={author.color}
              createdAt={message.created_at}
              onOpenProfile={() => actions.onOpenProfile?.(message.author_id)}
              messageId={message.id}
              rowRef={rowRef(message.id)}
            />
          );
        }
        if (message.system_kind === 'member_join') {
          return (
            <SystemRow
              key={message.id}
              message={message}
              author={author}
              onOpenProfile={actions.onOpenProfile}
              rowRef={rowRef(message.id)}
            />
          );
        }
        const views = attachments[message.id];
        return (
          <MessageRow
            key={message.id}
            message={message}
            grouped={isGrouped(message, messages[i - 1])}
            highlighted={highlightedId === message.id}
            author={author}
            replied={message.reply_to_message_id ? byId.get(message.reply_to_message_id) : undefined}
            resolvers={resolvers}
            attachments={views && renderAttachments?.(message.id, views)}
            reactions={renderReactions?.(message, reactionsOf(reactions, message.id))}
            rowRef={rowRef(message.id)}
            {...actions}
          />
        );
      })}
    </div>
  );
}

export function JumpToBottom() {
  const show = useMessageListStore((s) => s.showJump);
  if (!show) return null;
  return (
    <button type="button" className="jump-to-bottom" title="К последним сообщениям" onClick={scrollToNewest}>
      <ChevronDown size={16} aria-hidden="true" /> К последним сообщениям
    </button>
  );
}
