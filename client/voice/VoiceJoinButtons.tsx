/** The ways into a voice channel: the chat header, the voice rows of the channel list and the voice chat hint. */
import { PhoneCall, PhoneOff, Radio } from 'lucide-react';
import { joinVoice, leaveVoice, useVoiceStore } from './voiceSession';
import { IconButton } from '../core/ui/IconButton';

function useJoinState(channelId: string) {
  const joining = useVoiceStore((s) => s.voiceJoining);
  const joined = useVoiceStore((s) => s.joinedVoiceChannelId === channelId);
  const toggle = () => {
    if (joining) return;
    if (joined) void leaveVoice();
    else void joinVoice(channelId);
  };
  return { joining, joined, toggle };
}

/** The header's join button of a voice channel. */
export function VoiceJoinPill({ channelId }: { channelId: string }) {
  const { joining, joined, toggle } = useJoinState(channelId);
  const label = joining ? 'Подключаюсь…' : joined ? 'Выйти из голоса' : 'Войти в голос';
  return (
    <button
      type="button"
      className={joined ? 'ghost-button voice-join-pill is-active' : 'ghost-button voice-join-pill'}
      disabled={joining}
      onClick={toggle}
    >
      {label}
    </button>
  );
}

/** The join or leave button on a voice channel's row. */
export function VoiceRowJoin({ channelId }: { channelId: string }) {
  const { joining, joined, toggle } = useJoinState(channelId);
  const title = joined ? 'Выйти из голоса' : 'Войти в голос';
  return (
    <IconButton
      className="bare-icon-button"
      label={title}
      disabled={joining}
      onClick={(event) => {
        event.stopPropagation();
        toggle();
      }}
    >
      {joined ? <PhoneOff size={14} /> : <PhoneCall size={14} />}
    </IconButton>
  );
}

/** The hint at the top of a voice channel's text chat, with a way in unless the user is there. */
export function VoiceChatHint({ channelId }: { channelId: string }) {
  const joining = useVoiceStore((s) => s.voiceJoining);
  const joined = useVoiceStore((s) => s.joinedVoiceChannelId === channelId);
  return (
    <div className="voice-chat-hint">
      <Radio size={16} aria-hidden="true" />
      <span>Это текстовый чат голосового канала — пишите сюда, даже не заходя в голос.</span>
      {!joined && (
        <button type="button" className="ghost-button" disabled={joining} onClick={() => void joinVoice(channelId)}>
          Войти в голос
        </button>
      )}
    </div>
  );
}
