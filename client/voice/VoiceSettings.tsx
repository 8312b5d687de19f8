/**
 * The "Голос и видео" card: devices, a microphone test, the speaker volume, the input profile and
 * its filters, the input mode and talk key, and the defaults of screen sharing. Every change goes
 * straight to the session's setters, which store it.
 */
import { useEffect, useRef, useState } from 'react';
import { Mic, MicOff } from 'lucide-react';
import type { VoiceInputMode } from './microphoneRule';
import type { VoicePrefs } from './model';
import type { ScreenQuality } from './screen/screenQuality';
import {
  setScreenAudioPref,
  setScreenFpsPref,
  setScreenQualityPref,
  useScreenShareStore,
} from './screen/screenShareSession';
import { screenFpsOptions } from './screen/screenSources';
import { CheckboxRow, LabelledSelect } from '../core/ui/LabelledSelect';
import { InputModeToggle, TalkKeyButton } from './TalkKeyButton';
import {
  setAutoSensitivity,
  setPttKey,
  setSpeakerVolume,
  setVoiceInputMode,
  updateVoicePrefs,
  useVoiceStore,
} from './voiceSession';

const fpsChoices = screenFpsOptions.map((fps) => ({ value: fps, label: `${fps} FPS` }));

export type InputProfile = 'isolation' | 'studio' | 'custom';

type Filters = Pick<VoicePrefs, 'noiseSuppression' | 'echoCancellation' | 'autoGainControl'>;

export function inputProfileOf({ noiseSuppression, echoCancellation, autoGainControl }: Filters): InputProfile {
  if (noiseSuppression && echoCancellation && autoGainControl) return 'isolation';
  if (!noiseSuppression && !echoCancellation && !autoGainControl) return 'studio';
  return 'custom';
}

/** The filters that choosing a profile sets. */
export function profilePatch(profile: InputProfile): Partial<Filters> {
  if (profile === 'isolation') return { noiseSuppression: true, echoCancellation: true, autoGainControl: true };
  if (profile === 'studio') return { noiseSuppression: false, echoCancellation: false, autoGainControl: false };
  return { noiseSuppression: true };
}

export const settingsQualityOptions: ReadonlyArray<{ value: ScreenQuality; label: string }> = [
  { value: 'auto', label: 'Авто' },
  { value: '480p', label: '480p' },
  { value: '720p', label: '720p' },
  { value: '1080p', label: '1080p' },
  { value: '1440p', label: '1440p' },
];

/** The meter's level, 0..100, from the analyser's time-domain bytes (silence is 128). */
export function levelOf(bytes: ArrayLike<number>): number {
  let peak = 0;
  for (let i = 0; i < bytes.length; i++) peak = Math.max(peak, Math.abs(bytes[i] - 128));
  return Math.min(100, Math.round((peak / 128) * 140));
}

/** A device's name in a list: its label, or the kind's word and the first six characters of its id. */
export function deviceLabel(device: Pick<MediaDeviceInfo, 'label' | 'deviceId'>, word: string): string {
  return device.label || `${word} ${device.deviceId.slice(0, 6)}`;
}

const PROFILES: ReadonlyArray<{ value: InputProfile; title: string; text: string }> = [
  { value: 'isolation', title: 'Изоляция голоса', text: 'Только ваш голос: подавление шума, эха и авто-громкость.' },
  { value: 'studio', title: 'Студия', text: 'Чистый звук: открытый микрофон без обработки.' },
  { value: 'custom', title: 'Пользовательский', text: 'Ручное управление всеми фильтрами.' },
];

const FILTERS: ReadonlyArray<{ key: keyof Filters; label: string }> = [
  { key: 'noiseSuppression', label: 'Шумоподавление' },
  { key: 'echoCancellation', label: 'Подавление эха' },
  { key: 'autoGainControl', label: 'Авто-громкость (AGC)' },
];

export interface VoiceSettingsProps {
  prefs: VoicePrefs;
  onPrefsChange: (patch: Partial<VoicePrefs>) => void;
  inputMode: VoiceInputMode;
  onInputModeChange: (mode: VoiceInputMode) => void;
  pttKey: string;
  onPttKeyChange: (code: string) => void;
  speakerVolume: number;
  onSpeakerVolumeChange: (volume: number) => void;
  autoSensitivity: boolean;
  onAutoSensitivityChange: (flag: boolean) => void;
  screenQuality: ScreenQuality;
  screenFps: number;
  screenAudio: boolean;
  onScreenQualityChange: (quality: ScreenQuality) => void;
  onScreenFpsChange: (fps: number) => void;
  onScreenAudioChange: (audio: boolean) => void;
}

interface Devices {
  inputs: MediaDeviceInfo[];
  outputs: MediaDeviceInfo[];
}

const stopTracks = (stream: MediaStream) => stream.getTracks().forEach((t) => t.stop());

/** The device lists, the refused-microphone flag and the watch of device changes while the card is open. */
function useAudioDevices(): { devices: Devices; denied: boolean; setDenied: () => void } {
  const [devices, setDevices] = useState<Devices>({ inputs: [], outputs: [] });
  const [denied, setDeniedFlag] = useState(false);
  useEffect(() => {
    const media = navigator.mediaDevices;
    if (!media) return;
    let open = true;
    const list = () => {
      if (!media.enumerateDevices) return;
      media.enumerateDevices().then(
        (all) => {
          if (!open) return;
          setDevices({
            inputs: all.filter((d) => d.kind === 'audioinput'),
            outputs: all.filter((d) => d.kind === 'audiooutput'),
          });
        },
        () => undefined,
      );
    };
    if (media.getUserMedia) {
      // Asking once makes the devices' labels readable.
      media.getUserMedia({ audio: true }).then(
        (stream) => {
          stopTracks(stream);
          if (open) list();
        },
        () => {
          if (open) setDeniedFlag(true);
        },
      );
    }
    media.addEventListener?.('devicechange', list);
    return () => {
      open = false;
      media.removeEventListener?.('devicechange', list);
    };
  }, []);
  return { devices, denied, setDenied: () => setDeniedFlag(true) };
}

interface MicTest {
  stream: MediaStream;
  context: AudioContext;
  frame: number;
}

/** The microphone test: a live level from an analyser over the chosen input; released on stop and on close. */
function useMicrophoneTest(inputDeviceId: string | undefined, onRefused: () => void) {
  const [running, setRunning] = useState(false);
  const [level, setLevel] = useState(0);
  const test = useRef<MicTest | null>(null);
  const starting = useRef(false);
  const mounted = useRef(true);

  const release = () => {
    const current = test.current;
    test.current = null;
    if (!current) return;
    cancelAnimationFrame(current.frame);
    stopTracks(current.stream);
    void current.context.close().catch(() => undefined);
  };
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      release();
    };
  }, []);

  const stop = () => {
    release();
    setRunning(false);
    setLevel(0);
  };
  const start = async () => {
    if (starting.current || test.current) return;
    starting.current = true;
    try {
      const audio = inputDeviceId ? { deviceId: { exact: inputDeviceId } } : true;
      const stream = await navigator.mediaDevices.getUserMedia({ audio });
      if (!mounted.current) {
        stopTracks(stream);
        return;
      }
      const context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 512;
      context.createMediaStreamSource(stream).connect(analyser);
      const bytes = new Uint8Array(256);
      const current: MicTest = { stream, context, frame: 0 };
      const step = () => {
        analyser.getByteTimeDomainData(bytes);
        setLevel(levelOf(bytes));
        current.frame = requestAnimationFrame(step);
      };
      current.frame = requestAnimationFrame(step);
      test.current = current;
      setRunning(true);
    } catch {
      if (mounted.current) onRefused();
    } finally {
      starting.current = false;
    }
  };
  return { running, level, toggle: () => (running ? stop() : void start()) };
}

export function VoiceSettings(props: VoiceSettingsProps) {
  const { prefs } = props;
  const { devices, denied, setDenied } = useAudioDevices();
  const mic = useMicrophoneTest(prefs.inputDeviceId, setDenied);
  const profile = inputProfileOf(prefs);

  const deviceSelect = (
    label: string,
    word: string,
    list: MediaDeviceInfo[],
    field: 'inputDeviceId' | 'outputDeviceId',
  ) => (
    <LabelledSelect
      className="voice-settings-field"
      caption={label}
      value={prefs[field] ?? ''}
      options={[
        { value: '', label: 'По умолчанию' },
        ...list.map((d) => ({ value: d.deviceId, label: deviceLabel(d, word) })),
      ]}
      onChange={(value) => props.onPrefsChange({ [field]: value || undefined })}
    />
  );

  return (
    <section className="settings-card voice-settings" aria-label="Голос и видео">
      <h2>Голос и видео</h2>
      {denied && (
        <div className="notice is-error" role="alert">
          Нет доступа к микрофону. Разрешите доступ в настройках системы или браузера.
        </div>
      )}
      <div className="voice-settings-row">
        {deviceSelect('Микрофон', 'Микрофон', devices.inputs, 'inputDeviceId')}
        {deviceSelect('Динамик', 'Динамик', devices.outputs, 'outputDeviceId')}
      </div>
      <label className="voice-settings-volume">
        Громкость динамика {props.speakerVolume}%
        <input
          type="range"
          min={0}
          max={100}
          value={props.speakerVolume}
          onChange={(event) => props.onSpeakerVolumeChange(Number(event.target.value))}
        />
      </label>
      <div className="voice-settings-test">
        <button type="button" className="secondary-button" onClick={mic.toggle}>
          {mic.running ? <MicOff size={16} /> : <Mic size={16} />}
          {mic.running ? 'Остановить проверку' : 'Проверка микрофона'}
        </button>
        <div
          className="mic-meter"
          role="meter"
          aria-label="Уровень микрофона"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={mic.level}
        >
          <div className="mic-meter-fill" style={{ width: `${mic.level}%` }} />
        </div>
      </div>

      <fieldset className="voice-settings-profile">
        <legend>Профиль ввода</legend>
        {PROFILES.map((p) => (
          <label key={p.value} className="checkbox-row">
            <input
              type="radio"
              name="voice-input-profile"
              checked={profile === p.value}
              onChange={() => props.onPrefsChange(profilePatch(p.value))}
            />
            <span>
              <strong>{p.title}</strong>
              <small>{p.text}</small>
            </span>
          </label>
        ))}
        {profile === 'custom' && (
          <div className="voice-settings-toggles">
            {FILTERS.map((f) => (
              <CheckboxRow key={f.key} checked={prefs[f.key]} onChange={(on) => props.onPrefsChange({ [f.key]: on })}>
                {f.label}
              </CheckboxRow>
            ))}
          </div>
        )}
        <p className="voice-settings-hint">Изменения фильтров применяются при следующем подключении к голосу.</p>
      </fieldset>

      <CheckboxRow checked={props.autoSensitivity} onChange={props.onAutoSensitivityChange}>
        Автоматически определять чувствительность ввода
      </CheckboxRow>

      <div className="voice-settings-row">
        <span>Режим ввода</span>
        <InputModeToggle mode={props.inputMode} onChange={props.onInputModeChange} />
      </div>
      {props.inputMode === 'ptt' && (
        <div className="voice-settings-row">
          <span>Клавиша разговора</span>
          <TalkKeyButton pttKey={props.pttKey} onPttKeyChange={props.onPttKeyChange} />
        </div>
      )}

      <fieldset className="voice-settings-field">
        <legend>Демонстрация экрана</legend>
        <div className="voice-settings-row">
          <LabelledSelect
            className="voice-settings-field"
            caption="Качество"
            value={props.screenQuality}
            options={settingsQualityOptions}
            onChange={props.onScreenQualityChange}
          />
          <LabelledSelect
            className="voice-settings-field"
            caption="Кадры/сек"
            value={props.screenFps}
            options={fpsChoices}
            onChange={props.onScreenFpsChange}
          />
        </div>
        <CheckboxRow checked={props.screenAudio} onChange={props.onScreenAudioChange}>
          Транслировать системный звук
        </CheckboxRow>
        <p className="voice-settings-hint">Настройки применяются к следующему запуску демонстрации экрана.</p>
      </fieldset>
    </section>
  );
}

/** The card over the voice and screen-share sessions, as the settings overlay will show it. */
export function VoiceSettingsCard() {
  const voice = useVoiceStore();
  const screen = useScreenShareStore();
  return (
    <VoiceSettings
      prefs={voice.voicePrefs}
      onPrefsChange={(patch) => void updateVoicePrefs(patch)}
      inputMode={voice.voiceInputMode}
      onInputModeChange={setVoiceInputMode}
      pttKey={voice.pttKey}
      onPttKeyChange={setPttKey}
      speakerVolume={voice.voiceVolume}
      onSpeakerVolumeChange={setSpeakerVolume}
      autoSensitivity={voice.voiceAutoSensitivity}
      onAutoSensitivityChange={setAutoSensitivity}
      screenQuality={screen.screenQuality}
      screenFps={screen.screenFps}
      screenAudio={screen.screenAudio}
      onScreenQualityChange={(q) => void setScreenQualityPref(q)}
      onScreenFpsChange={(f) => void setScreenFpsPref(f)}
      onScreenAudioChange={setScreenAudioPref}
    />
  );
}
