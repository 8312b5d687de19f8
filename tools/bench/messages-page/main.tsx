// The real message list alone in a page, fed from the stores the way the chat feeds it, so that
// hundreds or thousands of rows really render (the client itself loads only the newest page).
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../../../client/styles/styles.css';
import { initialFields, useAppStore } from '../../../client/core/store';
import type { User } from '../../../client/core/types';
import { MessageList } from '../../../client/messages/MessageList';
import { resetChannelMessagesState } from '../../../client/messages/channelMessages';
import type { Message } from '../../../client/messages/types';
import { useActiveServerStore } from '../../../client/servers/activeServer';
import type { Member, Role } from '../../../client/servers/types';

interface ListData {
  user: User;
  members: Member[];
  roles: Role[];
  /** Oldest first, as the list holds them. */
  messages: Message[];
}

const root = createRoot(document.getElementById('root')!);

declare global {
  interface Window {
    renderList(data: ListData): { ms: number; scriptMs: number };
  }
}

/**
 * Milliseconds from handing the messages to the stores until every row is in the DOM and laid out,
 * and the part of it until React's commit returned (its layout effects scroll, so they lay out too).
 */
window.renderList = (data) => {
  useAppStore.setState(initialFields());
  useAppStore.getState().setUser(data.user);
  useActiveServerStore.setState({ serverMembers: data.members, serverRoles: data.roles });
  resetChannelMessagesState();
  const start = performance.now();
  flushSync(() => {
    useAppStore.getState().setActiveChannelId(data.messages[0]?.channel_id ?? 'c');
    useAppStore.getState().setMessages(data.messages);
    root.render(<MessageList />);
  });
  const committed = performance.now();
  void document.querySelector('.message-list')?.scrollHeight; // style and layout of the whole list
  return { ms: performance.now() - start, scriptMs: committed - start };
};
