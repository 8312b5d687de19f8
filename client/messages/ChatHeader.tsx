/** The chat panel's top bar: the channel, its state and the header tools with the more menu. */
import {
  Bell,
  BellOff,
  BookmarkCheck,
  CalendarSearch,
  CheckCheck,
  Clock,
  Download,
  Ellipsis,
  Hand,
  Hash,
  Inbox,
  Keyboard,
  Maximize2,
  MessageSquare,
  Minimize2,
  Pencil,
  Pin,
  Radio,
  Scroll,
  Search,
  ShieldAlert,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import { useState, type MouseEvent, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { cutName } from '../core/format';
import {
  cycleChannelNotificationMode,
  cycleServerNotificationMode,
  isChannelMuted,
  isMuted,
  muteLabel,
  muteMenuItems,
  notificationModeFor,
  notificationModeLabel,
  notificationRules,
  setMute,
} from '../core/notifications';
import { connectionLabel } from '../core/realtime';
import { useLiveStore } from '../core/realtimeState';
import { useAppStore } from '../core/store';
import { ContextMenu, type ContextMenuEntry } from '../core/ui/ContextMenu';
import { openChannel } from '../servers/activeServer';
import { ChannelTopicPrompt } from '../servers/ChannelTopicPrompt';
import type { Channel } from '../servers/types';
import { useChannelMessagesStore } from './channelMessages';
import { exportChannel, slowmodeLabel, toggleFocusMode, zoomChat, ZOOM_STEP } from './chatTools';
import { openQuickSwitcher, useFindingStore } from './finding';
import { openShortcuts } from './globalKeys';
import { useLayoutStore } from './layout';
import { openBookmarks, togglePinsPanel } from './MessageActions';
import { markChannelRead, markChannelUnread, useMessageActionsStore } from './messageActions';

const NO_TOPIC_BUTTON: ReadonlySet<Channel['channel_type']> = new Set(['category', 'welcome', 'rules']);

function TypeIcon({ channel }: { channel: Channel | undefined }) {
  switch (channel?.channel_type) {
    case 'voice':
      return <Radio size={18} aria-hidden="true" />;
    case 'welcome':
      return <Hand size={18} aria-hidden="true" />;
    case 'rules':
      return <Scroll size={18} aria-hidden="true" />;
    default:
      return <Hash size={18} aria-hidden="true" />;
  }
}

const bellIcon = (off: boolean) => (off ? <BellOff size={16} /> : <Bell size={16} />);

/** The more menu's items for the open channel and the active server. */
export function channelMoreItems(
  channel: Channel | undefined,
  serverId: string | null,
  focusMode: boolean,
  openServerMute: () => void,
): ContextMenuEntry[] {
  const rules = notificationRules.getState();
  const channelMode = channel ? notificationModeFor(channel.id) : rules.notificationMode;
  const serverMode = (serverId && rules.serverNotificationOverrides[serverId]) || rules.notificationMode;
  const serverMuted = serverId !== null && isMuted(serverId);
  return [
    {
      label: `Уведомления канала: ${notificationModeLabel(channelMode)}`,
      icon: bellIcon(channelMode === 'none'),
      onSelect: () => channel && cycleChannelNotificationMode(),
    },
    {
      label: `Уведомления сервера: ${notificationModeLabel(serverMode)}`,
      icon: bellIcon(serverMode === 'none'),
      onSelect: () => serverId && cycleServerNotificationMode(),
    },
    {
      label: serverMuted ? 'Снять заглушение сервера' : 'Заглушить сервер…',
      icon: bellIcon(!serverMuted),
      onSelect: () => {
        if (!serverId) return;
        if (serverMuted) setMute(serverId, null);
        else openServerMute();
      },
    },
    { label: 'Быстрый переход (Ctrl+K)', icon: <Search size={16} />, onSelect: openQuickSwitcher },
    { label: 'Входящие', icon: <Inbox size={16} />, onSelect: () => useFindingStore.setState({ inboxOpen: true }) },
    {
      label: focusMode ? 'Показать панели' : 'Режим фокуса',
      icon: focusMode ? <Minimize2 size={16} /> : <Maximize2 size={16} />,
      onSelect: toggleFocusMode,
    },
    { separator: true },
    { label: 'Закладки', icon: <BookmarkCheck size={16} />, onSelect: openBookmarks },
    {
      label: 'Перейти к дате…',
      icon: <CalendarSearch size={16} />,
      onSelect: () => useFindingStore.setState({ dateOpen: true }),
    },
    { label: 'Экспорт канала', icon: <Download size={16} />, onSelect: () => exportChannel() },
    { label: 'Отметить прочитанным', icon: <CheckCheck size={16} />, onSelect: markChannelRead },
    { label: 'Отметить непрочитанным', icon: <MessageSquare size={16} />, onSelect: markChannelUnread },
    { separator: true },
    { label: 'Уменьшить чат', icon: <ZoomOut size={16} />, onSelect: () => zoomChat(-ZOOM_STEP) },
    { label: 'Увеличить чат', icon: <ZoomIn size={16} />, onSelect: () => zoomChat(ZOOM_STEP) },
    { separator: true },
    { label: 'Горячие клавиши (Ctrl+/)', icon: <Keyboard size={16} />, onSelect: openShortcuts },
  ];
}

const muteEntries = (id: string): ContextMenuEntry[] =>
  muteMenuItems(id).map((item) => ({
    label: item.label,
    icon: bellIcon(item.icon === 'bell-off'),
    onSelect: item.run,
  }));

/** The bell's title: the channel's own mute, the server's, or the effective mode. */
export function notificationTitle(channel: Channel | undefined): { title: string; off: boolean } {
  if (!channel) {
    const mode = notificationRules.getState().notificationMode;
    return { title: `Уведомления канала: ${notificationModeLabel(mode)}`, off: mode === 'none' };
  }
  if (isChannelMuted(channel.id)) {
    return { title: `Канал заглушён ${muteLabel(channel.id) ?? ''} — нажмите, чтобы изменить`, off: true };
  }
  const mode = notificationModeFor(channel.id);
  return { title: `Уведомления канала: ${notificationModeLabel(mode)}`, off: mode === 'none' };
}

type Menu = { x: number; y: number; kind: 'more' | 'channel-mute' | 'server-mute' };

export interface ChatHeaderProps {
  /** The voice channel's join and leave button. */
  voiceControl?: ReactNode;
}

export function ChatHeader({ voiceControl }: ChatHeaderProps) {
  const channel = useAppStore(openChannel);
  const serverId = useAppStore((s) => s.activeServerId);
  const ownerId = useAppStore((s) => s.servers.find((x) => x.id === s.activeServerId)?.owner_id);
  const userId = useAppStore((s) => s.user?.id);
  const status = useLiveStore((s) => s.realtimeStatus);
  const online = useLiveStore((s) => s.networkOnline);
  const pins = useChannelMessagesStore((s) => s.channelPins);
  const pinsOpen = useMessageActionsStore((s) => s.pinsOpen);
  const focusMode = useLayoutStore((s) => s.focusMode);
  useStore(notificationRules);
  const [menu, setMenu] = useState<Menu | null>(null);
  const [topicOpen, setTopicOpen] = useState(false);

  const connection = connectionLabel(online, status);
  const bell = notificationTitle(channel);
  const at = (kind: Menu['kind']) => (event: MouseEvent) => setMenu({ x: event.clientX, y: event.clientY, kind });
  const showsTopic = channel && ownerId === userId && !NO_TOPIC_BUTTON.has(channel.channel_type);

  let items: ContextMenuEntry[] = [];
  if (menu?.kind === 'more') {
    // The server's mute menu replaces this one at the same point; the old menu's close then keeps it.
    const openServerMute = () => setMenu({ ...menu, kind: 'server-mute' });
    items = channelMoreItems(channel, serverId, focusMode, openServerMute);
  } else if (menu?.kind === 'channel-mute' && channel) items = muteEntries(channel.id);
  else if (menu?.kind === 'server-mute' && serverId) items = muteEntries(serverId);

  return (
    <header className="chat-header">
      <TypeIcon channel={channel} />
      <strong title={channel ? channel.name : 'Канал не выбран'}>
        {channel ? cutName(channel.name) : 'Канал не выбран'}
      </strong>
      <span className={`connection-dot ${connection.dotClass}`} title={connection.text} />
      {channel?.slowmode_seconds ? (
        <span className="slowmode-pill">
          <Clock size={12} aria-hidden="true" /> {slowmodeLabel(channel.slowmode_seconds)}
        </span>
      ) : null}
      {channel?.is_nsfw && (
        <span className="nsfw-pill">
          <ShieldAlert size={12} aria-hidden="true" /> 18+
        </span>
      )}
      {channel?.channel_type === 'voice' && voiceControl}
      <div className="header-tools">
        {showsTopic && (
          <button
            type="button"
            className="pin-toggle"
            title={channel.topic ? 'Изменить тему канала' : 'Добавить тему канала'}
            onClick={() => setTopicOpen(true)}
          >
            <Pencil size={16} />
          </button>
        )}
        <button
          type="button"
          className={pinsOpen ? 'pin-toggle is-active' : 'pin-toggle'}
          title="Закрепленные сообщения"
          onClick={togglePinsPanel}
        >
          <Pin size={16} />
          {pins.length > 0 && <b>{pins.length}</b>}
        </button>
        <button
          type="button"
          className="icon-button"
          title={bell.title}
          onClick={(event) => channel && at('channel-mute')(event)}
        >
          {bellIcon(bell.off)}
        </button>
        <button
          type="button"
          className="icon-button"
          title="Поиск по сообщениям"
          onClick={() => useFindingStore.setState({ searchOpen: true })}
        >
          <MessageSquare size={16} />
        </button>
        <button type="button" className="icon-button" title="Ещё" onClick={at('more')}>
          <Ellipsis size={16} />
        </button>
      </div>
      {menu && items.length > 0 && (
        <ContextMenu x={menu.x} y={menu.y} items={items} onClose={() => setMenu((m) => (m === menu ? null : m))} />
      )}
      {topicOpen && channel && (
        <ChannelTopicPrompt channelId={channel.id} topic={channel.topic ?? ''} onClose={() => setTopicOpen(false)} />
      )}
    </header>
  );
}
