/** The voice bar of the right panel: the joined channel, its participants and the call's controls. */
import { useState, type ReactNode } from 'react';
import { Mic, MicOff, Monitor, MonitorOff, MonitorUp, Video, VideoOff, Volume2, VolumeX, X } from 'lucide-react';
import { useAppStore } from '../core/store';
import { useActiveServerStore } from '../servers/activeServer';
import type { Channel } from '../core/records';
import type { VoiceInputMode } from './microphoneRule';
import type { VoiceParticipant } from './model';
import { isOwnShareLive, toggleScreenShare } from './screen/screenShareSession';
import { InputModeToggle, TalkKeyButton } from './TalkKeyButton';
import {
  joinedVoiceChannel,
  leaveVoice,
  setPttKey,
  setUserVolume,
  setVoiceInputMode,
  toggleCamera,
  toggleDeafen,
  toggleMute,
  useVoiceStore,
} from './voiceSession';
import { IconButton } from '../core/ui/IconButton';

export interface VoiceBarProps {
  joinedVoiceChannel: Channel;
  voiceMuted: boolean;
  voiceDeafened: boolean;
  voiceInputMode: VoiceInputMode;
  pttKey: string;
  participants: readonly VoiceParticipant[];
  screenSharing: boolean;
  cameraOn: boolean;
  participantVolumes: Readonly<Record<string, number>>;
  /** The room lost its connection and is getting it back. */
  reconnecting?: boolean;
  onSetMuted: (muted: boolean) => void;
  onSetDeafened: (deafened: boolean) => void;
  onSetParticipantVolume: (identity: string, volume: number) => void;
  onSetInputMode: (mode: VoiceInputMode) => void;
  onSetPttKey: (code: string) => void;
  onToggleScreen: (on: boolean) => void;
  onToggleCamera: (on: boolean) => void;
  onLeave: () => void;
}

/** A participant's voice volume as the page shows it, 0..100. */
export function shownVolume(p: VoiceParticipant, volumes: Readonly<Record<string, number>>): number {
  return volumes[p.identity] ?? Math.round(p.volume * 100);
}

const CONNECTED = 'Подключено';

function statusLine(muted: boolean, deafened: boolean, reconnecting: boolean): string {
  if (reconnecting) return 'Переподключение…';
  if (deafened) return 'Звук отключен';
  if (muted) return 'Микрофон выключен';
  return CONNECTED;
}

interface ActionProps {
  on: boolean;
  titles: [string, string];
  icons: [ReactNode, ReactNode];
  onClick: () => void;
}

function Action({ on, titles, icons, onClick }: ActionProps) {
  const title = on ? titles[0] : titles[1];
  return (
    <IconButton
      className={on ? 'icon-button is-active' : 'icon-button'}
      label={title}
      aria-pressed={on}
      onClick={onClick}
    >
      {on ? icons[0] : icons[1]}
    </IconButton>
  );
}

export function VoiceBar(props: VoiceBarProps) {
  const { voiceMuted: muted, voiceDeafened: deafened, participants, participantVolumes } = props;
  const [openVolume, setOpenVolume] = useState<string | null>(null);
  const status = statusLine(muted, deafened, props.reconnecting ?? false);
  return (
    <section className="voice-bar" aria-label="Голосовой штаб">
      <div className="voice-bar-top">
        <span className="voice-signal" aria-hidden="true">
          ▮▮▮
        </span>
        <div>
          <strong>{props.joinedVoiceChannel.name}</strong>
          <small className={status === CONNECTED ? 'is-on' : undefined}>{status}</small>
        </div>
      </div>

      {participants.length > 0 && (
        <ul className="voice-participants" aria-label="Участники голоса">
          {participants.map((p) => {
            const volume = shownVolume(p, participantVolumes);
            const micOff = p.isLocal ? muted : !p.micEnabled;
            return (
              <li
                key={p.identity}
                className={p.isSpeaking ? 'voice-participant-row is-speaking' : 'voice-participant-row'}
              >
                <span className="voice-participant-dot" aria-hidden="true" />
                <span className="voice-participant-name">
                  {p.name}
                  {p.isLocal && ' (вы)'}
                </span>
                {micOff && <MicOff size={14} aria-label="Микрофон выключен" />}
                {p.cameraEnabled && <Video size={14} aria-label="Камера включена" />}
                {p.isScreenSharing && <Monitor size={14} aria-label="Транслирует экран" />}
                {!p.isLocal && (
                  <IconButton
                    className="voice-user-volume-btn"
                    label="Громкость участника"
                    aria-expanded={openVolume === p.identity}
                    onClick={() => setOpenVolume((open) => (open === p.identity ? null : p.identity))}
                  >
                    {volume === 0 ? <VolumeX size={14} /> : <Volume2 size={14} />}
                  </IconButton>
                )}
                {!p.isLocal && openVolume === p.identity && (
                  <label className="voice-user-volume">
                    Громкость {volume}%
                    <input
                      type="range"
                      min={0}
                      max={100}
                      value={volume}
                      onChange={(event) => props.onSetParticipantVolume(p.identity, Number(event.target.value))}
                    />
                  </label>
                )}
              </li>
            );
          })}
        </ul>
      )}

      <div className="voice-mode">
        <span>Вход</span>
        <InputModeToggle mode={props.voiceInputMode} onChange={props.onSetInputMode} />
      </div>
      {props.voiceInputMode === 'ptt' && (
        <div className="voice-ptt-key">
          <span>Клавиша разговора</span>
          <TalkKeyButton pttKey={props.pttKey} onPttKeyChange={props.onSetPttKey} />
        </div>
      )}

      <div className="voice-actions">
        <Action
          on={muted}
          titles={['Включить микрофон', 'Выключить микрофон']}
          icons={[<MicOff key="off" size={18} />, <Mic key="on" size={18} />]}
          onClick={() => props.onSetMuted(!muted)}
        />
        <Action
          on={deafened}
          titles={['Включить звук', 'Заглушить всех']}
          icons={[<VolumeX key="off" size={18} />, <Volume2 key="on" size={18} />]}
          onClick={() => props.onSetDeafened(!deafened)}
        />
        <Action
          on={props.cameraOn}
          titles={['Выключить камеру', 'Включить камеру']}
          icons={[<Video key="on" size={18} />, <VideoOff key="off" size={18} />]}
          onClick={() => props.onToggleCamera(!props.cameraOn)}
        />
        <Action
          on={props.screenSharing}
          titles={['Остановить показ экрана', 'Показать экран']}
          icons={[<MonitorOff key="off" size={18} />, <MonitorUp key="on" size={18} />]}
          onClick={() => props.onToggleScreen(!props.screenSharing)}
        />
        <IconButton className="icon-button hang-button" label="Завершить" onClick={props.onLeave}>
          <X size={18} />
        </IconButton>
      </div>
    </section>
  );
}

/** The bar over the voice session, shown while the joined channel is in the active server's list. */
export function VoiceBarConnected() {
  const channels = useActiveServerStore((s) => s.channels);
  const userId = useAppStore((s) => s.user?.id);
  const voice = useVoiceStore();
  const channel = joinedVoiceChannel(channels, voice.joinedVoiceChannelId);
  if (!channel) return null;
  const cameras = voice.voiceRoomState.cameras;
  return (
    <VoiceBar
      joinedVoiceChannel={channel}
      voiceMuted={voice.voiceMuted}
      voiceDeafened={voice.voiceDeafened}
      voiceInputMode={voice.voiceInputMode}
      pttKey={voice.pttKey}
      participants={voice.voiceRoomState.participants}
      screenSharing={isOwnShareLive()}
      cameraOn={!!userId && cameras.some((t) => t.identity === userId)}
      participantVolumes={voice.participantVolumes}
      reconnecting={voice.voiceRoomState.reconnecting}
      onSetMuted={toggleMute}
      onSetDeafened={(d) => void toggleDeafen(d)}
      onSetParticipantVolume={setUserVolume}
      onSetInputMode={setVoiceInputMode}
      onSetPttKey={setPttKey}
      onToggleScreen={(on) => void toggleScreenShare(on)}
      onToggleCamera={(on) => void toggleCamera(on)}
      onLeave={() => void leaveVoice()}
    />
  );
}
