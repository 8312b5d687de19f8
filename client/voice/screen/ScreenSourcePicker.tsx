/** The capture-source picker: a screen or a window for the shell's helper, with the share's settings. */
import { useEffect, useRef, useState } from 'react';
import { AppWindow, Monitor, MonitorUp, RefreshCw, Volume2 } from 'lucide-react';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { IconButton } from '../../core/ui/IconButton';
import { CheckboxRow, LabelledSelect } from '../../core/ui/LabelledSelect';
import { useLatestAnswer } from '../../core/sessionRequest';
import type { ScreenQuality, ScreenShareSettings } from './screenQuality';
import {
  initialSelection,
  isSelectable,
  listCaptureSources,
  listFailureText,
  pickedSourceOf,
  pickerQualityOptions,
  sameSource,
  screenFpsOptions,
  type CaptureKind,
  type CaptureSource,
  type PickedSource,
} from './screenSources';
import {
  closeScreenPicker,
  setScreenAudioPref,
  setScreenFpsPref,
  setScreenQualityPref,
  startPickedScreenShare,
  useScreenShareStore,
} from './screenShareSession';
import { useVoiceStore } from '../voiceSession';
import { useOverlay } from '../../core/overlays';

export interface ScreenSourcePickerProps {
  quality: ScreenQuality;
  fps: number;
  audio: boolean;
  onQualityChange: (quality: ScreenQuality) => void;
  onFpsChange: (fps: number) => void;
  onAudioChange: (audio: boolean) => void;
  onClose: () => void;
  onShare: (source: PickedSource, settings: ScreenShareSettings) => void;
  /** The shell's list; the command by default. */
  loadSources?: () => Promise<CaptureSource[]>;
}

const fpsChoices = screenFpsOptions.map((fps) => ({ value: fps, label: String(fps) }));

const TABS: ReadonlyArray<{ kind: CaptureKind; label: string }> = [
  { kind: 'screen', label: ' Экраны' },
  { kind: 'window', label: ' Окна' },
];

function SourceIcon({ kind, size }: { kind: CaptureKind; size: number }) {
  return kind === 'screen' ? <Monitor size={size} /> : <AppWindow size={size} />;
}

export function ScreenSourcePicker(props: ScreenSourcePickerProps) {
  const { loadSources = listCaptureSources } = props;
  const [sources, setSources] = useState<CaptureSource[] | null>(null);
  const [tab, setTab] = useState<CaptureKind>('screen');
  const [selected, setSelected] = useState<CaptureSource | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const selection = useRef<CaptureSource | null>(null);
  const answers = useLatestAnswer();

  const choose = (source: CaptureSource | null) => {
    selection.current = source;
    setSelected(source);
  };

  // Only the answer to the latest request is shown, and none after the picker closed.
  const fetchSources = () => {
    const run = answers.begin();
    loadSources().then(
      (list) => {
        if (!run.current()) return;
        setSources(list);
        choose(initialSelection(list, selection.current));
      },
      (error: unknown) => {
        if (!run.current()) return;
        setLoadError(listFailureText(error));
        setSources([]);
      },
    );
  };
  const refresh = () => {
    setSources(null);
    setLoadError(null);
    fetchSources();
  };

  useEffect(() => {
    fetchSources();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const shown = (sources ?? []).filter((s) => s.kind === tab);
  const share = () => {
    if (!selected) return;
    props.onShare(pickedSourceOf(selected), { quality: props.quality, fps: props.fps, audio: props.audio });
  };

  let body;
  if (sources === null) body = <p className="screen-picker-loading">Собираю превью источников…</p>;
  else if (shown.length === 0) body = <p className="empty-state">{loadError ?? 'Нет доступных источников.'}</p>;
  else
    body = (
      <div className="screen-picker-grid">
        {shown.map((source) => {
          const selectable = isSelectable(source);
          const isSelected = sameSource(source, selected);
          return (
            <button
              key={`${source.kind}:${source.id}`}
              type="button"
              className={[
                'screen-picker-tile',
                isSelected && 'is-selected',
                source.kind === 'screen' && source.is_primary && 'is-primary',
              ]
                .filter(Boolean)
                .join(' ')}
              disabled={!selectable}
              aria-pressed={isSelected}
              title={selectable ? source.title : 'Выбор дополнительного монитора появится позже'}
              onClick={() => choose(source)}
            >
              <span className="screen-picker-thumb">
                {source.thumbnail ? <img src={source.thumbnail} alt="" /> : <SourceIcon kind={source.kind} size={40} />}
              </span>
              <span className="screen-picker-caption">
                {source.kind === 'window' && source.app_name !== '' && <strong>{source.app_name}</strong>}
                <span>{source.title}</span>
              </span>
            </button>
          );
        })}
      </div>
    );

  return (
    <DialogFrame
      as="div"
      kind="screen-picker"
      icon={<MonitorUp size={24} />}
      title="Демонстрация экрана"
      onClose={props.onClose}
    >
      <div className="screen-picker-tabs" role="tablist">
        {TABS.map((t) => (
          <button
            key={t.kind}
            type="button"
            role="tab"
            className={tab === t.kind ? 'is-active' : undefined}
            aria-selected={tab === t.kind}
            onClick={() => setTab(t.kind)}
          >
            <SourceIcon kind={t.kind} size={16} />
            {t.label}
          </button>
        ))}
        <IconButton label="Обновить список" className="icon-button screen-picker-refresh" onClick={refresh}>
          <RefreshCw size={16} />
        </IconButton>
      </div>
      {body}
      <div className="screen-picker-settings">
        <LabelledSelect
          caption="Качество"
          value={props.quality}
          options={pickerQualityOptions}
          onChange={props.onQualityChange}
        />
        <LabelledSelect caption="FPS" value={props.fps} options={fpsChoices} onChange={props.onFpsChange} />
        <CheckboxRow checked={props.audio} onChange={props.onAudioChange}>
          <Volume2 size={16} />
          Звук системы
        </CheckboxRow>
      </div>
      <button type="button" className="primary-button" disabled={!selected} onClick={share}>
        Начать показ
      </button>
    </DialogFrame>
  );
}

/** The picker while the session asks for it and the user is in a voice channel. */
export function ScreenSourcePickerConnected() {
  const screen = useScreenShareStore();
  const pickerOpen = useOverlay('screenPicker') !== undefined;
  const joined = useVoiceStore((s) => s.joinedVoiceChannelId !== null);
  if (!pickerOpen || !joined) return null;
  return (
    <ScreenSourcePicker
      quality={screen.screenQuality}
      fps={screen.screenFps}
      audio={screen.screenAudio}
      onQualityChange={(q) => void setScreenQualityPref(q)}
      onFpsChange={(f) => void setScreenFpsPref(f)}
      onAudioChange={setScreenAudioPref}
      onClose={closeScreenPicker}
      onShare={(source, settings) => void startPickedScreenShare(source, settings)}
    />
  );
}
