// The real message list alone in a page, fed from the stores and the realtime feed the way the chat
// feeds them, so that a channel of any size can be opened (the client itself loads the newest page).
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../../../client/styles/styles.css';
import { api } from '../../../client/core/api';
import { handleRealtimeFrame, RealtimeFeed } from '../../../client/core/realtime/realtime';
import { parseRealtimeFrame } from '../../../client/core/realtime/realtimeDispatch';
import { initialFields, useAppStore } from '../../../client/core/store';
import { openServerChannels } from '../../../client/core/testing/openChannels';
import type { Member, Message, Role } from '../../../client/core/records';
import type { User } from '../../../client/core/records';
import { MessageList } from '../../../client/messages/list/MessageList';
import { resetChannelMessagesState, useChannelMessagesStore } from '../../../client/messages/list/channelMessages';
import { useActiveServerStore } from '../../../client/servers/activeServer';

interface ListData {
  user: User;
  members: Member[];
  roles: Role[];
  /** A channel opened first, so the measured opening is an ordinary switch with warm code. */
  warm: Message[];
  /** Oldest first, as the list holds them. */
  messages: Message[];
}

const TOKEN = 'bench-token';
const root = createRoot(document.getElementById('root')!);
const layout = () => void document.querySelector('.message-list')?.scrollHeight;

// Mention counts reload after every live message; the page has no service to ask.
api.mentionCounts = async () => [];

function open(channelId: string, messages: Message[]): void {
  useAppStore.getState().setActiveChannelId(channelId);
  useChannelMessagesStore.setState({ messages });
}

declare global {
  interface Window {
    prepareList(data: ListData): void;
    switchList(data: ListData): { ms: number; rows: number };
    openList(data: ListData): { ms: number; rows: number };
    appendLive(messages: Message[]): number[];
    feedBurst(
      url: string,
      lastId: string,
    ): Promise<{ ms: number; received: number; longest: number; longTasks: number }>;
    socketFloor(url: string, count: number): Promise<number>;
  }
}

/** The page as the chat holds it, with the warm channel open and drawn. */
window.prepareList = (data) => {
  useAppStore.setState(initialFields());
  useAppStore.setState({ session: { accessToken: TOKEN, refreshToken: 'r' } });
  // The open channel is one of the active server's: the list and the feed follow it only then.
  openServerChannels(data.warm[0].channel_id, data.messages[0].channel_id);
  useAppStore.getState().setUser(data.user);
  useActiveServerStore.setState({ serverMembers: data.members, serverRoles: data.roles });
  resetChannelMessagesState();
  flushSync(() => {
    open(data.warm[0].channel_id, data.warm);
    root.render(<MessageList />);
  });
  layout();
};

/** Milliseconds of the switch to the channel until its rows are committed and laid out. */
window.switchList = (data) => {
  const start = performance.now();
  flushSync(() => open(data.messages[0].channel_id, data.messages));
  layout();
  const ms = performance.now() - start;
  return { ms, rows: document.querySelectorAll('.message-list [data-message-id]').length };
};

/** Both of the above. */
window.openList = (data) => {
  window.prepareList(data);
  return window.switchList(data);
};

/** Each message as a live `message.create` frame through the feed's handler: its time to the laid-out row. */
window.appendLive = (messages) =>
  messages.map((message) => {
    const frame = JSON.stringify({ op: 'message.create', d: { message } });
    const start = performance.now();
    flushSync(() => handleRealtimeFrame(parseRealtimeFrame(frame), TOKEN));
    layout();
    return performance.now() - start;
  });

/**
 * Runs the real feed over a socket to `url`, which sends a burst of frames at once; times from the
 * first frame until the row of `lastId` is drawn, counting long tasks (over 50 ms) meanwhile.
 */
window.feedBurst = (url, lastId) =>
  new Promise((resolve, reject) => {
    const longTasks: number[] = [];
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longTasks.push(entry.duration);
    });
    observer.observe({ type: 'longtask', buffered: false });
    const before = useChannelMessagesStore.getState().messages.length;
    let first = 0;
    const feed = new RealtimeFeed({
      log: { info: () => undefined, warn: console.warn, error: console.error },
      openSocket: () => {
        const socket = new WebSocket(url);
        // Added before the feed sets its handler, so it runs first.
        socket.addEventListener('message', () => {
          if (!first) first = performance.now();
        });
        return socket;
      },
    });
    feed.setToken(TOKEN);
    const finish = () => {
      observer.disconnect();
      feed.stop();
    };
    const giveUp = performance.now() + 30_000;
    const check = () => {
      if (!document.querySelector(`.message-list [data-message-id="${lastId}"]`)) {
        if (performance.now() > giveUp) {
          finish();
          const got = useChannelMessagesStore.getState().messages.length - before;
          reject(new Error(`${lastId} not drawn after 30 s: ${got} frames taken`));
          return;
        }
        setTimeout(check, 5);
        return;
      }
      const ms = performance.now() - first;
      // Long task entries arrive after the task; give them a moment.
      setTimeout(() => {
        finish();
        resolve({
          ms,
          received: useChannelMessagesStore.getState().messages.length - before,
          longest: longTasks.length ? Math.max(...longTasks) : 0,
          longTasks: longTasks.length,
        });
      }, 200);
    };
    setTimeout(check, 5);
  });

/**
 * The feed's floor: the same burst into a bare socket whose handler only parses each frame;
 * milliseconds from the first frame to the `count`th.
 */
window.socketFloor = (url, count) =>
  new Promise((resolve) => {
    const socket = new WebSocket(url);
    let first = 0;
    let received = 0;
    socket.onmessage = (event) => {
      if (!first) first = performance.now();
      if (JSON.parse(event.data as string) && ++received === count) {
        resolve(performance.now() - first);
        socket.close();
      }
    };
  });
