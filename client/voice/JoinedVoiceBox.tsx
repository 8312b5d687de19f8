/** The joined-voice box above the account bar: the call's channel, leaving, and showing or hiding the streams. */
import { MonitorPlay, PhoneOff, Volume2 } from 'lucide-react';
import { useAppStore } from '../core/store';
import { useActiveServerStore } from '../servers/activeServer';
import { joinedVoiceChannel, leaveVoice, useVoiceStore } from './voiceSession';
import { IconButton } from '../core/ui/IconButton';

/** The stream buttons' text: the voice focus flag hides the screen shares. */
export const streamToggleLabel = (focusOpen: boolean) => (focusOpen ? 'Показать трансляцию' : 'Скрыть трансляцию');

export function JoinedVoiceBox() {
  const channels = useActiveServerStore((s) => s.channels);
  const focusOpen = useAppStore((s) => s.voiceFocusOpen);
  const setFocus = useAppStore((s) => s.setVoiceFocusOpen);
  const joinedId = useVoiceStore((s) => s.joinedVoiceChannelId);
  const streams = useVoiceStore((s) => s.voiceRoomState.screenShares.length);
  const channel = joinedVoiceChannel(channels, joinedId);
  if (!channel) return null;
  return (
    <div className="account-voice">
      <div className="account-voice-head">
        <Volume2 size={16} aria-hidden="true" />
        <span className="account-voice-title">
          В голосе — <strong>{channel.name}</strong>
        </span>
        <IconButton className="icon-button account-voice-leave" label="Отключиться" onClick={() => void leaveVoice()}>
          <PhoneOff size={16} />
        </IconButton>
      </div>
      {streams > 0 && (
        <button type="button" className="watch-stream-btn" onClick={() => setFocus(!focusOpen)}>
          <MonitorPlay size={16} />
          {streamToggleLabel(focusOpen)}
        </button>
      )}
    </div>
  );
}
