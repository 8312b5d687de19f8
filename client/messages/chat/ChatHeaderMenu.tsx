/** The chat header's menus: the more menu and the two mute menus. */
import {
  BookmarkCheck,
  CalendarSearch,
  CheckCheck,
  Download,
  Inbox,
  Keyboard,
  Maximize2,
  MessageSquare,
  Minimize2,
  Search,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import {
  cycleChannelNotificationMode,
  cycleServerNotificationMode,
  isMuted,
  muteMenuItems,
  notificationModeFor,
  notificationModeLabel,
  notificationRules,
  setMute,
} from '../../core/notifications';
import { ContextMenu, type ContextMenuEntry } from '../../core/ui/ContextMenu';
import type { Channel } from '../../core/records';
import { bellIcon } from './bell';
import { exportChannel } from './channelExport';
import { toggleFocusMode, zoomChat, ZOOM_STEP } from './chatTools';
import { openQuickSwitcher } from '../finding/finding';
import { openShortcuts } from '../layout/globalKeys';
import { markChannelRead, markChannelUnread, openBookmarks } from '../actions/messageActionsState';
import { openOverlay } from '../../core/overlays';

/** Which of the header's menus is open, and at which point. */
export type Menu = { x: number; y: number; kind: 'more' | 'channel-mute' | 'server-mute' };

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
    { label: 'Входящие', icon: <Inbox size={16} />, onSelect: () => openOverlay('inbox') },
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
      onSelect: () => openOverlay('jumpDate'),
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

export interface ChatHeaderMenuProps {
  menu: Menu;
  channel: Channel | undefined;
  serverId: string | null;
  focusMode: boolean;
  /** Replaces the open menu by another at the same point. */
  onMenu: (menu: Menu) => void;
  onClose: () => void;
}

export function ChatHeaderMenu({ menu, channel, serverId, focusMode, onMenu, onClose }: ChatHeaderMenuProps) {
  let items: ContextMenuEntry[] = [];
  if (menu.kind === 'more') {
    // The server's mute menu replaces this one at the same point; the old menu's close then keeps it.
    const openServerMute = () => onMenu({ ...menu, kind: 'server-mute' });
    items = channelMoreItems(channel, serverId, focusMode, openServerMute);
  } else if (menu.kind === 'channel-mute' && channel) items = muteEntries(channel.id);
  else if (menu.kind === 'server-mute' && serverId) items = muteEntries(serverId);
  if (items.length === 0) return null;
  return <ContextMenu x={menu.x} y={menu.y} items={items} onClose={onClose} />;
}
