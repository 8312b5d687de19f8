/**
 * Stand-ins for the views that fill the layout's slots until their own modules arrive:
 * the chat panel's inside, the right panel's voice bar and member list, the account bar,
 * the home zone and the three overlays.
 */
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { signOut } from '../../core/session/session';
import { useNoticeStore } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { openChannel } from '../../servers/activeServer';
import { openCreateChannel } from '../../servers/channels/createChannelDialogState';
import type { Zone } from '../../core/types';
import { ChatHeader } from '../chat/ChatHeader';
import { lazyWhile } from '../../core/ui/lazyView';
import { VoiceChatHint, VoiceJoinPill } from '../../voice/VoiceJoinButtons';
import { useVoiceStore } from '../../voice/voiceSession';
import { ChatPanel } from '../chat/ChatPanel';
import { openMessageMenu, useMessageActionsStore } from '../actions/messageActionsState';
import { closeOverlayZone } from './layout';

// The voice session's views are chunks of their own, drawn while the user is in a voice channel.
const useInVoice = () => useVoiceStore((s) => s.joinedVoiceChannelId !== null);
const ScreenSourcePickerConnected = lazyWhile(useInVoice, () =>
  import('../../voice/screen/ScreenSourcePicker').then((m) => m.ScreenSourcePickerConnected),
);
const ScreenTileGridConnected = lazyWhile(useInVoice, () =>
  import('../../voice/screen/ScreenTileGrid').then((m) => m.ScreenTileGridConnected),
);
const VoiceBarConnected = lazyWhile(useInVoice, () => import('../../voice/VoiceBar').then((m) => m.VoiceBarConnected));
// The pinned messages' panel, drawn while open.
const PinsPanel = lazyWhile(
  () => useMessageActionsStore((s) => s.pinsOpen),
  () => import('../actions/MessageActions').then((m) => m.PinsPanel),
);

const openMessageMenuAt = (x: number, y: number, id: string) => openMessageMenu({ clientX: x, clientY: y }, id);

export function ChatPanelConnected({ onOpenProfile }: { onOpenProfile?: (userId: string) => void }) {
  const channel = useAppStore(openChannel);
  const notice = useNoticeStore((s) => s.notice);
  return (
    <>
      <ChatHeader voiceControl={channel?.channel_type === 'voice' && <VoiceJoinPill channelId={channel.id} />} />
      {notice && <div className="notice">{notice}</div>}
      <PinsPanel />
      <ScreenSourcePickerConnected />
      <ScreenTileGridConnected />
      {channel?.channel_type === 'voice' && <VoiceChatHint channelId={channel.id} />}
      <ChatPanel onCreateChannel={openCreateChannel} onMessageMenu={openMessageMenuAt} onOpenProfile={onOpenProfile} />
    </>
  );
}

export function RightPanelConnected({ zone, memberList }: { zone: Zone; memberList?: ReactNode }) {
  return (
    <>
      <VoiceBarConnected />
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
      <button type="button" className="icon-button" title="Закрыть" aria-label="Закрыть" onClick={closeOverlayZone}>
        <X size={18} />
      </button>
    </div>
  );
}
