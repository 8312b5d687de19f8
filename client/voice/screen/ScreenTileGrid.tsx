/** Every screen share and camera of the voice room as a tile at the top of the chat column. */
import { useEffect, useRef, useState } from 'react';
import {
  Maximize,
  Minimize,
  MonitorOff,
  MonitorUp,
  Pause,
  PictureInPicture2,
  Play,
  Video,
  VideoOff,
  Volume2,
} from 'lucide-react';
import { useAppStore } from '../../core/store';
import { LabelledSelect } from '../../core/ui/LabelledSelect';
import type { MediaTile } from '../model';
import { setOwnScreenHeight, toggleScreenShare } from './screenShareSession';
import { setUserVolume, toggleCamera, useVoiceStore } from '../voiceSession';
import { IconButton } from '../../core/ui/IconButton';

export type TileKind = 'screen' | 'camera';

export const ownTileQualityOptions: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0, label: 'Авто' },
  { value: 1080, label: '1080p' },
  { value: 720, label: '720p' },
  { value: 480, label: '480p' },
];

/** The size a screen tile's canvas takes while the video's own size is not known yet. */
const DEFAULT_CANVAS = { width: 1280, height: 720 };

type FrameVideo = HTMLVideoElement & {
  requestVideoFrameCallback?: (callback: () => void) => number;
  cancelVideoFrameCallback?: (handle: number) => void;
};

/**
 * Draws the video's frames onto the canvas, one per new video frame where the web view says when
 * there is one, else one per animation frame. Returns the function that stops drawing.
 */
export function drawVideoFrames(video: FrameVideo, canvas: HTMLCanvasElement): () => void {
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  let pending: { handle: number; byVideo: boolean } | null = null;
  let stopped = false;
  const cancel = () => {
    if (!pending) return;
    if (pending.byVideo) video.cancelVideoFrameCallback?.(pending.handle);
    else cancelAnimationFrame(pending.handle);
    pending = null;
  };
  const step = () => {
    pending = null;
    if (stopped) return;
    if (context && video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA) {
      const width = video.videoWidth || DEFAULT_CANVAS.width;
      const height = video.videoHeight || DEFAULT_CANVAS.height;
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      context.drawImage(video, 0, 0, width, height);
    }
    pending = video.requestVideoFrameCallback
      ? { handle: video.requestVideoFrameCallback(step), byVideo: true }
      : { handle: requestAnimationFrame(step), byVideo: false };
  };
  // A draw at once, and again when the video can show something: one chain of steps at a time.
  const kick = () => {
    cancel();
    step();
  };
  kick();
  video.addEventListener('loadedmetadata', kick);
  video.addEventListener('play', kick);
  return () => {
    stopped = true;
    cancel();
    video.removeEventListener('loadedmetadata', kick);
    video.removeEventListener('play', kick);
  };
}

async function setWindowFullscreen(on: boolean): Promise<void> {
  const { setOwnWindowFullscreen } = await import('../../framework/window');
  await setOwnWindowFullscreen(on);
}

export interface ScreenTileProps {
  tile: MediaTile;
  kind: TileKind;
  isLocal: boolean;
  /** 0..100 */
  volume: number;
  onSetVolume: (audioIdentity: string, volume: number) => void;
  onSetOwnHeight?: (height: number) => void;
  onStop: () => void;
}

export function ScreenTile({ tile, kind, isLocal, volume, onSetVolume, onSetOwnHeight, onStop }: ScreenTileProps) {
  const video = useRef<HTMLVideoElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [pausedLocally, setPausedLocally] = useState(false);
  const [fullscreen, setFullscreen] = useState(false);
  const [ownHeight, setOwnHeight] = useState(0);
  const paused = useRef(pausedLocally);
  paused.current = pausedLocally;
  const isScreen = kind === 'screen';

  useEffect(() => {
    const element = video.current;
    if (!element) return;
    element.srcObject = new MediaStream([tile.track]);
    if (!paused.current) void element.play()?.catch(() => undefined);
    const stopDrawing = isScreen && canvas.current ? drawVideoFrames(element, canvas.current) : null;
    return () => {
      stopDrawing?.();
      element.srcObject = null;
    };
  }, [tile.track, isScreen]);

  useEffect(() => {
    if (!fullscreen) return;
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') toggleFullscreen();
    };
    window.addEventListener('keydown', escape);
    return () => window.removeEventListener('keydown', escape);
  });

  const togglePause = () => {
    const element = video.current;
    if (!element) return;
    if (pausedLocally) void element.play()?.catch(() => undefined);
    else element.pause();
    setPausedLocally(!pausedLocally);
  };
  const togglePictureInPicture = () => {
    const element = video.current;
    const leave = document.pictureInPictureElement
      ? document.exitPictureInPicture()
      : element?.requestPictureInPicture();
    void Promise.resolve(leave).catch(() => undefined);
  };
  function toggleFullscreen() {
    const next = !fullscreen;
    setFullscreen(next);
    void setWindowFullscreen(next).catch(() => undefined);
  }

  const classes = ['screen-tile', isScreen ? 'is-wide' : 'is-camera'];
  if (fullscreen) classes.push('is-fullscreen');
  const showPaused = pausedLocally || tile.paused;
  return (
    <figure className={classes.join(' ')} data-kind={kind} data-identity={tile.identity}>
      <video ref={video} className={isScreen ? 'screen-video-source' : undefined} playsInline muted />
      {isScreen && <canvas ref={canvas} />}
      {showPaused && (
        <div className="screen-tile-paused">
          На паузе
          {pausedLocally && ' (только у вас)'}
        </div>
      )}
      <figcaption>
        {isScreen ? <MonitorUp size={14} /> : <Video size={14} />}
        <span>{isLocal ? 'Вы транслируете' : tile.name}</span>
      </figcaption>
      <div className="screen-tile-controls">
        {isScreen && (
          <>
            <IconButton className="tile-btn" label={pausedLocally ? 'Продолжить' : 'Пауза'} onClick={togglePause}>
              {pausedLocally ? <Play size={16} /> : <Pause size={16} />}
            </IconButton>
            <IconButton className="tile-btn" label="Отдельным окном (поверх всех)" onClick={togglePictureInPicture}>
              <PictureInPicture2 size={16} />
            </IconButton>
            <IconButton
              className="tile-btn"
              label={fullscreen ? 'Выйти из полноэкранного режима (Esc)' : 'На весь экран'}
              onClick={toggleFullscreen}
            >
              {fullscreen ? <Minimize size={16} /> : <Maximize size={16} />}
            </IconButton>
          </>
        )}
        {isLocal && isScreen && (
          <LabelledSelect
            className="tile-quality"
            title="Качество вашей трансляции"
            label="Качество вашей трансляции"
            caption="Качество"
            value={ownHeight}
            options={ownTileQualityOptions}
            onChange={(height) => {
              setOwnHeight(height);
              onSetOwnHeight?.(height);
            }}
          />
        )}
        {isLocal ? (
          <IconButton
            className="tile-btn tile-stop"
            label={isScreen ? 'Остановить показ' : 'Выключить камеру'}
            onClick={onStop}
          >
            {isScreen ? <MonitorOff size={16} /> : <VideoOff size={16} />}
          </IconButton>
        ) : (
          <label className="tile-volume">
            <Volume2 size={14} />
            <input
              type="range"
              min={0}
              max={100}
              value={volume}
              aria-label="Громкость трансляции"
              onChange={(event) => onSetVolume(tile.audioIdentity, Number(event.target.value))}
            />
            <span>{volume}%</span>
          </label>
        )}
      </div>
    </figure>
  );
}

export interface ScreenTileGridProps {
  screenShares: readonly MediaTile[];
  cameras: readonly MediaTile[];
  localIdentity: string | undefined;
  /** The page's volume per identity; a tile's control reads and sets its `audioIdentity`'s, 0..100. */
  participantVolumes: Readonly<Record<string, number>>;
  onSetParticipantVolume: (identity: string, volume: number) => void;
  onSetOwnScreenHeight: (height: number) => void;
  onStopScreen: () => void;
  onStopCamera: () => void;
}

export function ScreenTileGrid(props: ScreenTileGridProps) {
  const { screenShares, cameras, localIdentity } = props;
  if (screenShares.length === 0 && cameras.length === 0) return null;
  return (
    <section className="screen-tiles" aria-label="Трансляции и камеры">
      {screenShares.map((tile) => (
        <ScreenTile
          key={`screen:${tile.identity}`}
          tile={tile}
          kind="screen"
          isLocal={tile.identity === localIdentity}
          volume={props.participantVolumes[tile.audioIdentity] ?? 100}
          onSetVolume={props.onSetParticipantVolume}
          onSetOwnHeight={props.onSetOwnScreenHeight}
          onStop={props.onStopScreen}
        />
      ))}
      {cameras.map((tile) => (
        <ScreenTile
          key={`camera:${tile.identity}`}
          tile={tile}
          kind="camera"
          isLocal={tile.identity === localIdentity}
          volume={props.participantVolumes[tile.audioIdentity] ?? 100}
          onSetVolume={props.onSetParticipantVolume}
          onStop={props.onStopCamera}
        />
      ))}
    </section>
  );
}

/** The grid over the voice session; the voice focus flag hides the screens. */
export function ScreenTileGridConnected() {
  const state = useVoiceStore((s) => s.voiceRoomState);
  const participantVolumes = useVoiceStore((s) => s.participantVolumes);
  const focus = useAppStore((s) => s.voiceFocusOpen);
  const userId = useAppStore((s) => s.user?.id);
  return (
    <ScreenTileGrid
      screenShares={focus ? [] : state.screenShares}
      cameras={state.cameras}
      localIdentity={userId}
      participantVolumes={participantVolumes}
      onSetParticipantVolume={setUserVolume}
      onSetOwnScreenHeight={setOwnScreenHeight}
      onStopScreen={() => void toggleScreenShare(false)}
      onStopCamera={() => void toggleCamera(false)}
    />
  );
}
