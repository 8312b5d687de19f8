/** The chat panel's top bar: the channel, its state and the header tools with the more menu. */
import { Clock, Ellipsis, Hand, Hash, MessageSquare, Pencil, Pin, Radio, Scroll, ShieldAlert } from 'lucide-react';
import type { MouseEvent, ReactNode } from 'react';
import { useStore } from 'zustand';
import { cutName } from '../../core/format';
import {
  isChannelMuted,
  muteLabel,
  notificationModeFor,
  notificationModeLabel,
  notificationRules,
} from '../../core/notifications';
import { connectionLabel } from '../../core/realtime/realtime';
import { useLiveStore } from '../../core/realtime/realtimeState';
import { useAppStore } from '../../core/store';
import { lazyView } from '../../core/ui/lazyView';
import { useOpenChannel } from '../../servers/activeServer';
import type { Channel } from '../../core/records';
import { useChannelMessagesStore } from '../list/channelMessages';
import { bellIcon } from './bell';
import type { Menu } from './ChatHeaderMenu';
import { slowmodeLabel } from './chatTools';
import { useLayoutStore } from '../layout/layout';
import { togglePinsPanel, useMessageActionsStore } from '../actions/messageActionsState';
import { closeOverlay, openOverlay, overlayNow, useClosedWithView, useOverlay } from '../../core/overlays';
import { IconButton } from '../../core/ui/IconButton';

// The menus and the topic prompt open on a click: chunks of their own.
const ChatHeaderMenu = lazyView(() => import('./ChatHeaderMenu').then((m) => m.ChatHeaderMenu));
const ChannelTopicPrompt = lazyView(() =>
  import('../../servers/channels/ChannelTopicPrompt').then((m) => m.ChannelTopicPrompt),
);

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

export interface ChatHeaderProps {
  /** The voice channel's join and leave button. */
  voiceControl?: ReactNode;
}

declare module '../../core/overlays' {
  interface OverlayKinds {
    chatHeaderMenu: Menu;
    channelTopic: true;
  }
}

const openMenu = (menu: Menu) => openOverlay('chatHeaderMenu', menu);
/** A menu that another replaced (the server's mute menu) leaves the new one open when it closes. */
const closeMenu = (menu: Menu) => {
  if (overlayNow('chatHeaderMenu') === menu) closeOverlay('chatHeaderMenu');
};

export function ChatHeader({ voiceControl }: ChatHeaderProps) {
  const channel = useOpenChannel();
  const serverId = useAppStore((s) => s.activeServerId);
  const ownerId = useAppStore((s) => s.servers.find((x) => x.id === s.activeServerId)?.owner_id);
  const userId = useAppStore((s) => s.user?.id);
  const status = useLiveStore((s) => s.realtimeStatus);
  const online = useLiveStore((s) => s.networkOnline);
  const pins = useChannelMessagesStore((s) => s.channelPins);
  const pinsOpen = useMessageActionsStore((s) => s.pinsOpen);
  const focusMode = useLayoutStore((s) => s.focusMode);
  useStore(notificationRules);
  const menu = useOverlay('chatHeaderMenu');
  const topicOpen = useOverlay('channelTopic') !== undefined;
  useClosedWithView('chatHeaderMenu', 'channelTopic');

  const connection = connectionLabel(online, status);
  const bell = notificationTitle(channel);
  const at = (kind: Menu['kind']) => (event: MouseEvent) => openMenu({ x: event.clientX, y: event.clientY, kind });
  const showsTopic = channel && ownerId === userId && !NO_TOPIC_BUTTON.has(channel.channel_type);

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
          <IconButton
            className="pin-toggle"
            label={channel.topic ? 'Изменить тему канала' : 'Добавить тему канала'}
            onClick={() => openOverlay('channelTopic')}
          >
            <Pencil size={16} />
          </IconButton>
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
        <IconButton className="icon-button" label="Поиск по сообщениям" onClick={() => openOverlay('messageSearch')}>
          <MessageSquare size={16} />
        </IconButton>
        <IconButton className="icon-button" label="Ещё" onClick={at('more')}>
          <Ellipsis size={16} />
        </IconButton>
      </div>
      {menu && (
        <ChatHeaderMenu
          menu={menu}
          channel={channel}
          serverId={serverId}
          focusMode={focusMode}
          onMenu={openMenu}
          onClose={() => closeMenu(menu)}
        />
      )}
      {topicOpen && channel && (
        <ChannelTopicPrompt
          channelId={channel.id}
          topic={channel.topic ?? ''}
          onClose={() => closeOverlay('channelTopic')}
        />
      )}
    </header>
  );
}
