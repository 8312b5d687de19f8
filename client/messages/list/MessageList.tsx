/**
 * The active channel's message list with its scrolling rules: it sticks to the newest message,
 * settles at the bottom for 1.5 s after a channel switch (rows and images are still growing then),
 * and offers a button back down once the reader is far enough up. Only the rows near the viewport
 * are drawn (windowing.ts); spacers stand for the others.
 */
import { declareStore } from '../../core/declareStore';
import { ChevronDown } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { useAppStore } from '../../core/store';
import { useActiveServerStore, useOpenChannel } from '../../servers/activeServer';
import { lazyView } from '../../core/ui/lazyView';
import { useBatchedValue } from './batchedValue';
import { useChannelMessagesStore } from './channelMessages';
import { isGrouped } from './grouping';
import { densityClass, useLayoutStore } from '../layout/layout';
import { MessageRow, SystemRow, type MessageRowActions, type MessageRowSlots } from './MessageRow';
import { authorDisplay, messageResolvers, type AuthorDisplay } from './MessageRowDisplay';
import { useServerEmojiStore } from '../../servers/profile/serverEmoji';
import type { Message, ReactionSummary } from '../../core/records';
import { useRowFocus } from './rowFocus';
import { MIN_ROWS, RowHeights, tailWindow, windowAround, windowAt, windowCovers, type RowWindow } from './windowing';

// The cards of welcome and rules channels come as a chunk of their own, fetched when such a channel opens.
const ChannelCard = lazyView(() => import('../../servers/channels/ChannelCards').then((m) => m.ChannelCard));
const JoinCard = lazyView(() => import('../../servers/channels/ChannelCards').then((m) => m.JoinCard));

export const STICK_DISTANCE = 40;
export const JUMP_DISTANCE = 200;
export const SETTLE_MS = 1_500;
const SETTLE_STEPS_MS = [0, 60, 200, 500, 1_200];
const HIGHLIGHT_MS = 1_800;
// Longer than a smooth scroll of the last viewports takes.
const NEWEST_SCROLL_MS = 1_000;

/** Distance from the bottom to the stick flag and the jump button. */
export function scrollVerdict(distance: number): { stick: boolean; showJump: boolean } {
  return { stick: distance < STICK_DISTANCE, showJump: distance > JUMP_DISTANCE };
}

// Lives as long as the page, so remounting the chat keeps where the reader was.
const scroll = { stick: true, settleUntil: 0, newestUntil: 0, jumpUntil: 0, lastTop: 0 };

interface MessageListState {
  highlightedId: string | null;
  showJump: boolean;
}

export const useMessageListStore = declareStore<MessageListState>('messageList', { signOut: 'kept' })(() => ({
  highlightedId: null,
  showJump: false,
}));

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

/** What the mounted list offers the jumps: drawing an undrawn row, and the way back to the newest. */
interface ListControls {
  holds(messageId: string): boolean;
  reveal(messageId: string): void;
  toNewest(): void;
}

let controls: ListControls | null = null;

/** Whether a jump can reach the message: its row is drawn, or the open list holds it and can draw it. */
export function canShowMessage(messageId: string): boolean {
  return messageRowElements.has(messageId) || Boolean(controls?.holds(messageId));
}

/** How long after a smooth scroll its end may still correct where the list stands. */
const SCROLL_CORRECTION_MS = 5_000;

// Without a scrollend event (the shell's engine has none), a scroll has ended once no scroll
// event came for this long.
const SCROLL_QUIET_MS = 150;

/** Calls `ended` once when the scroll under way (or the one about to start) ends. */
function afterScrollEnds(list: Element, ended: () => void, signal?: AbortSignal): void {
  if ('onscrollend' in list) {
    list.addEventListener('scrollend', ended, { once: true, signal });
    return;
  }
  const quiet = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const wait = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      quiet.abort();
      if (!signal?.aborted) ended();
    }, SCROLL_QUIET_MS);
  };
  signal?.addEventListener('abort', () => {
    clearTimeout(timer);
    quiet.abort();
  });
  list.addEventListener('scroll', wait, { signal: quiet.signal, passive: true });
  wait();
}

/**
 * Rows off screen are laid out at their estimated height until drawn, so a smooth scroll aimed
 * through them can end short of its mark. Once it ends, `place` puts the list where it was aimed
 * at once, and again in the next frames while the rows now drawn still move it; never later than a
 * few seconds after the scroll began.
 */
function correctAfterSmoothScroll(list: Element, reached: () => boolean, place: () => void): void {
  const until = Date.now() + SCROLL_CORRECTION_MS;
  let frames = 0;
  const correct = () => {
    if (!list.isConnected || Date.now() > until || frames++ > 8 || reached()) return;
    place();
    requestAnimationFrame(correct);
  };
  afterScrollEnds(list, correct);
}

function keepInViewAfterScroll(row: HTMLElement): void {
  const list = row.closest('.message-list');
  if (!list) return;
  const inView = () => {
    const at = row.getBoundingClientRect();
    const box = list.getBoundingClientRect();
    return !row.isConnected || (at.top >= box.top && at.bottom <= box.bottom);
  };
  correctAfterSmoothScroll(list, inView, () => row.scrollIntoView({ block: 'center' }));
}

/** Scrolls the message's row into view and tints it for a moment. */
export function highlightMessage(messageId: string): void {
  // A jump ends the settling of a channel just opened, whose next steps would pull the list back
  // to the bottom.
  scroll.settleUntil = 0;
  const row = messageRowElements.get(messageId);
  if (row) {
    // Until the smooth scroll is done, its first steps (still near the bottom) must not stick the
    // list to the newest row again, which would pull it back on the next size change.
    scroll.stick = false;
    scroll.jumpUntil = Date.now() + NEWEST_SCROLL_MS;
    row.scrollIntoView({ block: 'center', behavior: 'smooth' });
    keepInViewAfterScroll(row);
  } else controls?.reveal(messageId);
  useMessageListStore.setState({ highlightedId: messageId });
  clearTimeout(highlightTimer);
  highlightTimer = setTimeout(() => {
    if (useMessageListStore.getState().highlightedId === messageId)
      useMessageListStore.setState({ highlightedId: null });
  }, HIGHLIGHT_MS);
}

/** The jump button's action: smoothly to the newest message. */
export function scrollToNewest(): void {
  controls?.toNewest();
  useMessageListStore.setState({ showJump: false });
}

/** What the reader does to scroll by hand, which ends the way to the newest rows. */
const READER_SCROLLS = ['wheel', 'touchstart', 'pointerdown', 'keydown'] as const;

/**
 * The smooth scroll to the bottom, during which the window stays where it is. The rows drawn on
 * the way are laid out at their estimate until then, so the bottom moves while the scroll runs and
 * it can end short: the list sticks to the newest row from the start and goes to the bottom again
 * once the scroll ends, then follows it as the last rows grow. Scrolling by hand on the way gives
 * the list back to the reader.
 */
let newestWay = new AbortController();

function smoothToNewest(el: HTMLElement): void {
  newestWay.abort();
  const way = (newestWay = new AbortController());
  scroll.stick = true;
  scroll.newestUntil = Date.now() + SCROLL_CORRECTION_MS;
  const end = () => {
    if (way.signal.aborted) return;
    way.abort();
    scroll.newestUntil = 0;
  };
  for (const type of READER_SCROLLS) el.addEventListener(type, end, { signal: way.signal, passive: true });
  setTimeout(end, SCROLL_CORRECTION_MS);
  // In the next frame: the end of an instant scroll just before (to near the bottom) is not this one's.
  requestAnimationFrame(() => {
    if (way.signal.aborted) return;
    if (!el.isConnected || el.scrollHeight - el.scrollTop - el.clientHeight < 1) return end();
    afterScrollEnds(
      el,
      () => {
        end();
        el.scrollTop = el.scrollHeight;
      },
      way.signal,
    );
    el.scrollTo({ top: el.scrollHeight, behavior: 'smooth' });
  });
}

// Measured row heights of the open channel at the current zoom and density.
const heights = new RowHeights();
let heightsKey = '';

/** Forgets the heights when the channel, the zoom or the density changed. */
function heightsFor(key: string): void {
  if (heightsKey === key) return;
  heights.clear();
  heightsKey = key;
}

// The list's visible height and where its rows begin inside the scrolled content, as last measured.
const view = { viewport: typeof window === 'undefined' ? 800 : window.innerHeight, rowsTop: 0 };

/** A window the reader scrolled to, kept by its first row so appended messages do not move it. */
interface HeldWindow {
  channelId: string | null;
  firstId: string;
  size: number;
  hint: number;
  /** The window reached the newest row: it takes in messages that arrive later, up to a page more. */
  toEnd: boolean;
}

function holdWindow(channelId: string | null, messages: readonly Message[], range: RowWindow): HeldWindow {
  return {
    channelId,
    firstId: messages[range.start].id,
    size: range.end - range.start,
    hint: range.start,
    toEnd: range.end === messages.length,
  };
}

function resolveWindow(held: HeldWindow, messages: readonly Message[]): RowWindow {
  let start = messages[held.hint]?.id === held.firstId ? held.hint : messages.findIndex((m) => m.id === held.firstId);
  if (start < 0) start = Math.max(0, Math.min(held.hint, messages.length - 1));
  const size = held.toEnd ? held.size + MIN_ROWS : held.size;
  return { start, end: Math.min(messages.length, start + size) };
}

/** The answered message, searched from the answer backwards: replies point to earlier messages. */
function findEarlier(messages: readonly Message[], from: number, id: string): Message | undefined {
  for (let i = from - 1; i >= 0; i--) if (messages[i].id === id) return messages[i];
  return undefined;
}

export interface MessageListProps extends MessageRowActions, MessageRowSlots {
  /** The cards and hints of welcome, rules and voice channels, and the empty server's state. */
  before?: ReactNode;
}

const NO_REACTIONS: ReactionSummary[] = [];
const selectMessages = (s: { messages: Message[] }) => s.messages;

export function MessageList({ before, renderAttachments, renderReactions, ...actions }: MessageListProps) {
  const channel = useOpenChannel();
  const channelId = channel?.id ?? null;
  const messages = useBatchedValue(useChannelMessagesStore, selectMessages);
  const user = useAppStore((s) => s.user);
  const members = useActiveServerStore((s) => s.serverMembers);
  const roles = useActiveServerStore((s) => s.serverRoles);
  const attachments = useChannelMessagesStore((s) => s.attachmentsByMessage);
  const reactions = useChannelMessagesStore((s) => s.reactionSummaries);
  const highlightedId = useMessageListStore((s) => s.highlightedId);
  const zoom = useLayoutStore((s) => s.chatZoom);
  const density = useLayoutStore((s) => s.density);
  const ref = useRef<HTMLDivElement>(null);
  const topSpacer = useRef<HTMLDivElement>(null);
  const bottomSpacer = useRef<HTMLDivElement>(null);
  const [held, setHeld] = useState<HeldWindow | null>(null);
  // A row whose place on screen is kept across the next window change, and a row to centre once drawn.
  const anchor = useRef<{ id: string; offset: number } | null>(null);
  const revealing = useRef<string | null>(null);
  const newest = useRef(false);

  const context = useMemo(() => ({ user, members, roles }), [user, members, roles]);
  const emojis = useServerEmojiStore((s) => s.emojis);
  const resolvers = useMemo(() => messageResolvers(context, emojis), [context, emojis]);
  const authorOf = useMemo(() => authorLookup(context), [context]);

  heightsFor(`${channelId}|${zoom}|${density}`);
  const current = held?.channelId === channelId ? held : null;
  const count = messages.length;
  heights.follow(messages);
  const heightAt = (index: number) => heights.at(index);
  const range = current ? resolveWindow(current, messages) : tailWindow({ count, heightAt, viewport: view.viewport });
  const spacers = { before: heights.span(0, range.start), after: heights.span(range.end, count) };
  const rowFocus = useRowFocus(messages, range);

  // What the last commit drew, for the measuring and the jumps that run after it.
  const latest = useRef({ messages, range, channelId });
  useLayoutEffect(() => {
    latest.current = { messages, range, channelId };
  });

  const toBottom = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    setHeld(null);
    el.scrollTop = el.scrollHeight;
  }, []);

  /** Records the drawn rows' heights and where the rows begin inside the scrolled content. */
  const measure = useCallback(() => {
    const el = ref.current;
    const top = topSpacer.current;
    const end = bottomSpacer.current;
    if (!el || !top || !end || el.clientHeight === 0) return;
    const box = el.getBoundingClientRect();
    view.viewport = el.clientHeight;
    view.rowsTop = top.getBoundingClientRect().top - box.top + el.scrollTop;
    const { messages: shown, range: drawn } = latest.current;
    let next = end.getBoundingClientRect().top;
    for (let i = drawn.end - 1; i >= drawn.start; i--) {
      const row = messageRowElements.get(shown[i].id);
      if (!row) continue;
      const rowTop = row.getBoundingClientRect().top;
      heights.set(shown[i].id, next - rowTop, i);
      next = rowTop;
    }
  }, []);

  useEffect(() => {
    controls = {
      holds: (id) => latest.current.messages.some((m) => m.id === id),
      reveal: (id) => {
        const { messages: all, channelId: open } = latest.current;
        const index = all.findIndex((m) => m.id === id);
        if (index < 0) return;
        const around = windowAround(all.length, index);
        scroll.stick = false;
        revealing.current = id;
        setHeld(holdWindow(open, all, around));
      },
      toNewest: () => {
        const el = ref.current;
        if (!el) return;
        const { messages: all, range: drawn } = latest.current;
        if (drawn.end < all.length) {
          newest.current = true;
          setHeld(null);
        } else smoothToNewest(el);
      },
    };
    return () => {
      controls = null;
    };
  }, []);

  // After every commit: measure, then keep the anchored row in place, centre a revealed row, or
  // finish the way to the newest rows.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const kept = anchor.current;
    anchor.current = null;
    measure();
    const box = el.getBoundingClientRect();
    const target = revealing.current && messageRowElements.get(revealing.current);
    if (target) {
      revealing.current = null;
      target.scrollIntoView({ block: 'center' });
    } else if (newest.current) {
      newest.current = false;
      el.scrollTop = Math.max(el.scrollTop, el.scrollHeight - 3 * el.clientHeight);
      smoothToNewest(el);
    } else if (kept && !scroll.stick) {
      const row = messageRowElements.get(kept.id);
      if (row) {
        const shift = row.getBoundingClientRect().top - box.top - kept.offset;
        if (Math.abs(shift) >= 1) el.scrollTop += shift;
      }
    }
  });

  useLayoutEffect(() => {
    scroll.stick = true;
    scroll.settleUntil = Date.now() + SETTLE_MS;
    const settle = () => {
      if (Date.now() >= scroll.settleUntil) return;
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
    // This commit's rows were measured by the effect above; a size change measures them again.
    const follow = () => {
      // An instant scroll would stop the smooth one on its way down, which ends at the bottom itself.
      if (Date.now() < scroll.newestUntil) return;
      if (scroll.stick || Date.now() < scroll.settleUntil) toBottom();
    };
    follow();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      measure();
      follow();
    });
    observer.observe(el);
    for (const child of Array.from(el.children)) observer.observe(child);
    return () => observer.disconnect();
  }, [channelId, messages.length, range.start, range.end, toBottom, measure]);

  const onScroll = () => {
    const el = ref.current;
    if (!el) return;
    const movedDown = el.scrollTop > scroll.lastTop;
    scroll.lastTop = el.scrollTop;
    // On the smooth way down to the newest rows the list stays stuck and the window stays: its
    // steps pass far from the bottom, and moving the window would stop the scroll.
    if (Date.now() < scroll.settleUntil || Date.now() < scroll.jumpUntil || Date.now() < scroll.newestUntil) return;
    const verdict = scrollVerdict(el.scrollHeight - el.scrollTop - el.clientHeight);
    // The event of a scroll down to the bottom can come after the rows below grew (a row off screen
    // was laid out at its estimate until drawn): only a scroll up leaves the bottom.
    scroll.stick = verdict.stick || (scroll.stick && movedDown);
    const showJump = verdict.showJump && !scroll.stick;
    if (useMessageListStore.getState().showJump !== showJump) {
      useMessageListStore.setState({ showJump });
    }
    if (scroll.stick) {
      if (held) setHeld(null);
      return;
    }
    // Without messages (only the channel's cards scroll) there is no window to move.
    if (count === 0) return;
    const top = el.scrollTop - view.rowsTop;
    const viewport = el.clientHeight;
    const covered = windowCovers({ count, heightAt, viewport, top, range });
    if (covered && current) return;
    const next = covered ? range : windowAt({ count, heightAt, viewport, top });
    if (!covered) anchor.current = firstVisibleRow(el, messages, range);
    setHeld(holdWindow(channelId, messages, next));
  };

  const rows: ReactNode[] = [];
  for (let i = range.start; i < range.end; i++) {
    const message = messages[i];
    const author = authorOf(message.author_id);
    if (message.system_kind === 'member_join' && channel?.channel_type === 'welcome') {
      rows.push(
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
        />,
      );
    } else if (message.system_kind === 'member_join') {
      rows.push(
        <SystemRow
          key={message.id}
          message={message}
          author={author}
          onOpenProfile={actions.onOpenProfile}
          rowRef={rowRef(message.id)}
        />,
      );
    } else {
      rows.push(
        <MessageRow
          key={message.id}
          message={message}
          grouped={isGrouped(message, messages[i - 1])}
          highlighted={highlightedId === message.id}
          author={author}
          replied={message.reply_to_message_id ? findEarlier(messages, i, message.reply_to_message_id) : undefined}
          resolvers={resolvers}
          attachments={attachments[message.id]}
          reactions={reactions[message.id] ?? NO_REACTIONS}
          renderAttachments={renderAttachments}
          renderReactions={renderReactions}
          rowRef={rowRef(message.id)}
          tabStop={rowFocus.tabStop === message.id}
          {...actions}
        />,
      );
    }
  }

  return (
    <div
      ref={ref}
      className={`message-list ${densityClass(density)}`}
      style={
        { fontSize: `${zoom}rem`, '--message-row-estimate': `${Math.round(heights.estimate())}px` } as CSSProperties
      }
      onScroll={onScroll}
      onFocus={rowFocus.onFocus}
      onKeyDown={rowFocus.onKeyDown}
    >
      {(channel?.channel_type === 'welcome' || channel?.channel_type === 'rules') && (
        <ChannelCard
          channel={channel}
          viewerName={user?.username || 'участник'}
          viewerColor={user ? authorOf(user.id).color : undefined}
        />
      )}
      {before}
      <div ref={topSpacer} className="message-list-spacer" style={{ height: spacers.before }} aria-hidden="true" />
      {rows}
      <div ref={bottomSpacer} className="message-list-spacer" style={{ height: spacers.after }} aria-hidden="true" />
    </div>
  );
}

/** The first drawn row whose lower edge is inside the list's visible part, with its offset from the list's top. */
function firstVisibleRow(
  el: HTMLElement,
  messages: readonly Message[],
  range: RowWindow,
): { id: string; offset: number } | null {
  const top = el.getBoundingClientRect().top;
  for (let i = range.start; i < range.end; i++) {
    const row = messageRowElements.get(messages[i].id);
    if (!row) continue;
    const box = row.getBoundingClientRect();
    if (box.bottom > top) return { id: messages[i].id, offset: box.top - top };
  }
  return null;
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
