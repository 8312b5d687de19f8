/** The participants of the joined voice channel, listed under its row in the channel list. */
import type { MouseEvent } from 'react';
import { HeadphoneOff, MicOff, Monitor } from 'lucide-react';
import { httpUrl } from '../core/safeUrl';
import { useAppStore } from '../core/store';
import { authorDisplay } from '../messages/list/MessageRowDisplay';
import { useActiveServerStore } from '../servers/activeServer';
import { streamToggleLabel } from './JoinedVoiceBox';
import { useVoiceStore } from './voiceSession';

export function ChannelVoiceMembers({
  channelId,
  onOpenProfile,
}: {
  channelId: string;
  /** Opens a participant's profile; a right click on the entry asks for it. */
  onOpenProfile?: (userId: string) => void;
}) {
  const joined = useVoiceStore((s) => s.joinedVoiceChannelId === channelId);
  const participants = useVoiceStore((s) => s.voiceRoomState.participants);
  const muted = useVoiceStore((s) => s.voiceMuted);
  const deafened = useVoiceStore((s) => s.voiceDeafened);
  const user = useAppStore((s) => s.user);
  const focusOpen = useAppStore((s) => s.voiceFocusOpen);
  const setFocus = useAppStore((s) => s.setVoiceFocusOpen);
  const members = useActiveServerStore((s) => s.serverMembers);
  const roles = useActiveServerStore((s) => s.serverRoles);
  if (!joined || participants.length === 0) return null;

  const openProfile = (identity: string) => (event: MouseEvent) => {
    event.preventDefault();
    onOpenProfile?.(identity);
  };
  return (
    <ul className="channel-voice-members" aria-label="Участники голоса">
      {participants.map((p) => {
        const look = authorDisplay(p.identity, { user, members, roles });
        const avatar = httpUrl(look.avatarUrl);
        const micOff = p.isLocal ? muted : !p.micEnabled;
        return (
          <li
            key={p.identity}
            className={p.isSpeaking ? 'is-speaking' : undefined}
            title="ПКМ — профиль участника"
            onContextMenu={openProfile(p.identity)}
          >
            <span className="cvm-avatar" aria-hidden="true">
              {avatar ? <img src={avatar} alt="" loading="lazy" /> : p.name.charAt(0).toUpperCase()}
            </span>
            <span className="cvm-name" style={look.color ? { color: look.color } : undefined}>
              {p.name}
              {p.isLocal && ' (вы)'}
            </span>
            {micOff && <MicOff size={12} aria-label="Микрофон выключен" />}
            {p.isLocal && deafened && <HeadphoneOff size={12} aria-label="Звук выключен" />}
            {p.isScreenSharing && (
              <button
                type="button"
                className={focusOpen ? 'cvm-stream' : 'cvm-stream is-active'}
                aria-label="Трансляция экрана"
                title={streamToggleLabel(focusOpen)}
                onClick={() => setFocus(!focusOpen)}
              >
                <Monitor size={12} />
              </button>
            )}
          </li>
        );
      })}
    </ul>
  );
}
