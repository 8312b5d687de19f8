/** A channel's menu, or its mute menu that replaces it at the same point: a chunk of its own. */
import { Bell, BellOff } from 'lucide-react';
import { ContextMenu, type ContextMenuEntry } from '../../core/ui/ContextMenu';
import { isMuted, muteMenuItems } from '../../core/notifications';
import { closeOverlay, openOverlay, overlayNow } from '../../core/overlays';
import type { Channel } from '../../core/records';
import { markChannelRead } from './channelList';

export type ChannelMenuAt = { channel: Channel; x: number; y: number; mute?: boolean };

function channelMenuItems(
  m: ChannelMenuAt,
  owner: boolean,
  openSettings: (channel: Channel) => void,
): ContextMenuEntry[] {
  const { channel } = m;
  const muted = isMuted;
  if (m.mute) {
    return muteMenuItems(channel.id).map((item) => ({
      label: item.label,
      icon: item.icon === 'bell' ? <Bell size={16} /> : <BellOff size={16} />,
      onSelect: item.run,
    }));
  }
  const items: ContextMenuEntry[] = [];
  if (owner) {
    items.push({ label: 'Изменить канал…', onSelect: () => openSettings(channel) });
    items.push({ separator: true });
  }
  items.push({ label: 'Отметить прочитанным', onSelect: () => markChannelRead(channel.id) });
  items.push({
    label: muted(channel.id) || muted(channel.server_id) ? 'Настроить заглушение' : 'Заглушить канал…',
    // Replaces this menu; its own close that follows leaves the mute menu open (see onClose below).
    onSelect: () => openOverlay('channelMenu', { ...m, mute: true }),
  });
  items.push({ separator: true });
  items.push({
    label: 'Копировать ID канала',
    onSelect: () => void navigator.clipboard?.writeText(channel.id).catch(() => undefined),
  });
  return items;
}

export function ChannelMenu({
  menu,
  owner,
  onOpenSettings,
}: {
  menu: ChannelMenuAt;
  owner: boolean;
  onOpenSettings: (channel: Channel) => void;
}) {
  return (
    <ContextMenu
      x={menu.x}
      y={menu.y}
      items={channelMenuItems(menu, owner, onOpenSettings)}
      onClose={() => {
        if (overlayNow('channelMenu')?.mute === menu.mute) closeOverlay('channelMenu');
      }}
    />
  );
}
