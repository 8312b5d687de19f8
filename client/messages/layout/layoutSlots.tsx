/**
 * What fills the layout's slots unless the app root gives its own: the chat panel's inside and the
 * right panel, with voice's views where they are given, and stand-ins for the account bar, the home
 * zone and the three overlays until their own modules arrive.
 */
import type { ComponentType, ReactNode } from 'react';
import { signOut } from '../../core/session/session';
import { useNoticeStore } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { useOpenChannel } from '../../servers/activeServer';
import { openCreateChannel } from '../../servers/channels/createChannelDialogState';
import type { Zone } from '../../core/records';
import { ChatHeader } from '../chat/ChatHeader';
import { lazyWhile } from '../../core/ui/lazyView';
import type { ChannelVoiceViews } from '../../servers/channels/ChannelPanel';
import { ChatPanel } from '../chat/ChatPanel';
import { openMessageMenu, useMessageActionsStore } from '../actions/messageActionsState';
import { closeOverlayZone } from './layout';
import { CloseButton } from '../../core/ui/IconButton';

/** Voice's views that the layout places; the app root hands them in, and without them the layout shows no voice. */
export interface LayoutVoiceViews extends ChannelVoiceViews {
  /** The joined-voice box above the account bar. */
  Joined: ComponentType;
  /** The call's screens at the top of the chat column: the source picker and the tiles. */
  Stage: ComponentType;
  /** The voice bar at the top of the right panel. */
  Bar: ComponentType;
  /** In a voice channel: the chat header's join button and the hint over its text chat. */
  JoinPill: ComponentType<{ channelId: string }>;
  ChatHint: ComponentType<{ channelId: string }>;
}
// The pinned messages' panel, drawn while open.
const PinsPanel = lazyWhile(
  () => useMessageActionsStore((s) => s.pinsOpen),
  () => import('../actions/MessageActions').then((m) => m.PinsPanel),
);

const openMessageMenuAt = (x: number, y: number, id: string) => openMessageMenu({ clientX: x, clientY: y }, id);

export function ChatPanelSlot({
  onOpenProfile,
  voice,
}: {
  onOpenProfile?: (userId: string) => void;
  voice?: LayoutVoiceViews;
}) {
  const channel = useOpenChannel();
  const notice = useNoticeStore((s) => s.notice);
  const voiceChannel = channel?.channel_type === 'voice' ? channel.id : null;
  return (
    <>
      <ChatHeader voiceControl={voiceChannel && voice && <voice.JoinPill channelId={voiceChannel} />} />
      {notice && <div className="notice">{notice}</div>}
      <PinsPanel />
      {voice && <voice.Stage />}
      {voiceChannel && voice && <voice.ChatHint channelId={voiceChannel} />}
      <ChatPanel onCreateChannel={openCreateChannel} onMessageMenu={openMessageMenuAt} onOpenProfile={onOpenProfile} />
    </>
  );
}

export function RightPanelSlot({
  zone,
  memberList,
  voice,
}: {
  zone: Zone;
  memberList?: ReactNode;
  voice?: LayoutVoiceViews;
}) {
  return (
    <>
      {voice && <voice.Bar />}
      {zone === 'server' && (memberList ?? <div data-placeholder="member-list" />)}
    </>
  );
}

export function AccountBarPlaceholder() {
  const user = useAppStore((s) => s.user);
  return (
    <div className="account-bar" data-placeholder="account-bar">
      <span />
      <span>{user ? `${user.username}#${user.discriminator}` : ''}</span>
      <button type="button" className="ghost-button" onClick={() => void signOut()}>
        Выйти
      </button>
    </div>
  );
}

export function HomeZonePlaceholder() {
  return <main className="home-zone" data-placeholder="home" />;
}

const overlayClass: Partial<Record<Zone, string>> = {
  settings: 'settings-overlay',
  quests: 'quests-overlay',
  discover: 'discover-overlay',
};

export function OverlayPlaceholder({ zone }: { zone: Zone }) {
  const className = overlayClass[zone];
  if (!className) return null;
  return (
    <div
      className={className}
      data-placeholder={zone}
      style={{ position: 'fixed', inset: 0, zIndex: 50, background: 'var(--app-bg)' }}
    >
      <CloseButton onClick={closeOverlayZone} />
    </div>
  );
}
