/**
 * The page's one connection to a voice room: microphone, camera and the page's own screen share
 * out; every remote sound through a hidden audio element; deafen and volumes; a whole snapshot of
 * the room after every change. This module pulls in the room library, so the page loads it on
 * demand (see `getVoiceClient`).
 */
import { ConnectionState, DisconnectReason, Room, RoomEvent, Track } from 'livekit-client';
import { isShell } from '../../framework/global';
import {
  defaultVoicePrefs,
  emptyVoiceState,
  failureMessage,
  isRefusal,
  isScreenIdentity,
  screenIdentityOf,
  stripScreenName,
  stripScreenSuffix,
  type MediaTile,
  type VoiceParticipant,
  type VoicePrefs,
  type VoiceState,
} from '../model';
import type { LocalParticipantPort, RemoteParticipantPort, RemoteTrackPort, RoomFactory, RoomPort } from './roomPort';
import {
  bitrateCeiling,
  contentHintFor,
  resolutionFor,
  videoConstraints,
  type ScreenResolution,
  type ScreenShareLimits,
  type ScreenShareSettings,
} from '../screen/screenQuality';

export interface VoiceCallbacks {
  onState: (state: VoiceState) => void;
  onError: (text: string) => void;
  /** A connected room ended without the page asking: the server ended it, or reconnecting gave up. */
  onLost?: () => void;
}

/** The library's room; assigning it to the factory type checks that it still fits the port. */
export const defaultRoomFactory: RoomFactory = (options) => new Room(options);

type AnyParticipant = RemoteParticipantPort | LocalParticipantPort;

const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

function sourceOn(participant: AnyParticipant, source: Track.Source): boolean {
  const publication = participant.getTrackPublication(source);
  return publication !== undefined && !publication.isMuted;
}

// Options of a display capture that the DOM typings may not know yet.
interface DisplayCaptureOptions extends DisplayMediaStreamOptions {
  systemAudio?: 'include' | 'exclude';
  selfBrowserSurface?: 'include' | 'exclude';
}

export class VoiceRoomClient {
  room: RoomPort | null = null;
  readonly callbacks: VoiceCallbacks;
  readonly audioEls = new Map<string, HTMLMediaElement>();
  deafened = false;
  prefs: VoicePrefs = { ...defaultVoicePrefs };
  globalVolume = 1;
  readonly participantVolumes = new Map<string, number>();
  private readonly createRoom: RoomFactory;
  /** The last microphone switch's choice: whether a muted microphone keeps capturing. */
  private keepMicCapture = false;

  constructor(callbacks: VoiceCallbacks, createRoom: RoomFactory = defaultRoomFactory) {
    this.callbacks = callbacks;
    this.createRoom = createRoom;
  }

  async applyPrefs(patch: Partial<VoicePrefs>): Promise<void> {
    const { inputDeviceId, outputDeviceId } = this.prefs;
    this.prefs = { ...this.prefs, ...patch };
    const room = this.room;
    if (!room) return;
    if (this.prefs.inputDeviceId && this.prefs.inputDeviceId !== inputDeviceId) {
      await room.switchActiveDevice('audioinput', this.prefs.inputDeviceId).catch(() => undefined);
    }
    if (this.prefs.outputDeviceId && this.prefs.outputDeviceId !== outputDeviceId) {
      await room.switchActiveDevice('audiooutput', this.prefs.outputDeviceId).catch(() => undefined);
    }
  }

  async connect(url: string, token: string, micEnabled = true): Promise<void> {
    if (this.room) await this.disconnect();
    const { inputDeviceId, noiseSuppression, echoCancellation, autoGainControl } = this.prefs;
    const room = this.createRoom({
      adaptiveStream: false,
      dynacast: false,
      audioCaptureDefaults: {
        ...(inputDeviceId ? { deviceId: inputDeviceId } : {}),
        noiseSuppression,
        echoCancellation,
        autoGainControl,
      },
    });
    this.room = room;
    // A room that was replaced meanwhile must not touch the current one's elements or snapshot.
    const current = () => this.room === room;
    const changed = () => {
      if (current()) this.emitState();
    };
    room.on(RoomEvent.ParticipantConnected, changed);
    room.on(RoomEvent.ParticipantDisconnected, changed);
    room.on(RoomEvent.ActiveSpeakersChanged, changed);
    room.on(RoomEvent.TrackMuted, changed);
    room.on(RoomEvent.TrackUnmuted, changed);
    room.on(RoomEvent.LocalTrackPublished, changed);
    room.on(RoomEvent.LocalTrackUnpublished, changed);
    // The library reports an unsubscribed track while its publication is still listed; the tile
    // goes with the unpublished event that follows.
    room.on(RoomEvent.TrackUnpublished, changed);
    // The library gets a lost connection back by itself; meanwhile the snapshot says so.
    room.on(RoomEvent.SignalReconnecting, changed);
    room.on(RoomEvent.Reconnecting, changed);
    room.on(RoomEvent.Reconnected, changed);
    room.on(RoomEvent.TrackSubscribed, (track, _publication, participant) => {
      if (current()) this.handleTrackSubscribed(track, participant);
    });
    room.on(RoomEvent.TrackUnsubscribed, (track, _publication, participant) => {
      if (current()) this.handleTrackUnsubscribed(track, participant);
    });
    let joined = false;
    room.on(RoomEvent.Disconnected, (reason) => {
      if (!current()) return;
      this.cleanupAudio();
      this.emitState();
      // A failed connect rejects instead; the page's own disconnect is client-initiated.
      if (joined && reason !== DisconnectReason.CLIENT_INITIATED) this.callbacks.onLost?.();
    });

    await room.connect(url, token);
    // Left (or replaced) while connecting: whoever did that has already ended this room.
    if (!current()) return;
    joined = true;
    this.emitState();
    room.localParticipant.setMicrophoneEnabled(micEnabled).then(changed, (error: unknown) => {
      if (current()) this.callbacks.onError(`Не удалось включить микрофон: ${failureMessage(error)}`);
    });
    if (this.prefs.outputDeviceId) {
      await room.switchActiveDevice('audiooutput', this.prefs.outputDeviceId).catch(() => undefined);
    }
  }

  async disconnect(): Promise<void> {
    this.cleanupAudio();
    const room = this.room;
    if (room) {
      try {
        await room.disconnect();
      } finally {
        if (this.room === room) this.room = null;
      }
    }
    this.deafened = false;
    this.emitState();
  }

  isConnected(): boolean {
    return this.room !== null && this.room.state === ConnectionState.Connected;
  }

  /**
   * `keepCapture`: a muted microphone goes on capturing (push-to-talk, whose key must open it
   * without the delay of taking the device again). Otherwise muting ends the capture, so that the
   * device is free and idle, and unmuting takes it again.
   */
  async setMicEnabled(on: boolean, { keepCapture = false }: { keepCapture?: boolean } = {}): Promise<void> {
    const room = this.room;
    if (!room) return;
    this.keepMicCapture = keepCapture;
    if (!on) this.beforeMicMute(room);
    await room.localParticipant.setMicrophoneEnabled(on);
    this.emitState();
  }

  async setDeafened(on: boolean): Promise<void> {
    this.deafened = on;
    const ownShare = this.ownSharePrefix();
    for (const [key, element] of this.audioEls) {
      element.muted = on || (ownShare !== null && key.startsWith(ownShare));
    }
    if (this.room && on) {
      this.beforeMicMute(this.room);
      await this.room.localParticipant.setMicrophoneEnabled(false);
    }
    this.emitState();
  }

  participantCount(): number {
    if (!this.room) return 0;
    let count = 1;
    for (const participant of this.room.remoteParticipants.values()) {
      if (!isScreenIdentity(participant.identity)) count += 1;
    }
    return count;
  }

  setVolume(v: number): void {
    this.globalVolume = clamp01(v);
    for (const participant of this.room?.remoteParticipants.values() ?? []) this.applyParticipantVolume(participant);
    this.emitState();
  }

  setParticipantVolume(identity: string, v: number): void {
    this.participantVolumes.set(identity, clamp01(v));
    this.applyVolumeOf(identity);
  }

  effectiveVolume(identity: string): number {
    return this.participantVolumes.get(identity) ?? this.globalVolume;
  }

  async setCameraEnabled(on: boolean): Promise<void> {
    const room = this.room;
    if (!room) return;
    try {
      if (on) {
        await room.localParticipant.setCameraEnabled(true);
      } else {
        await this.unpublishOwn(room, Track.Source.Camera);
        await room.localParticipant.setCameraEnabled(false);
      }
    } catch (error) {
      if (!isRefusal(error)) {
        this.callbacks.onError(`${on ? 'Камера не включилась' : 'Камера не выключилась'}: ${failureMessage(error)}`);
      }
    }
    this.emitState();
  }

  resolutionFor(settings: ScreenShareSettings, limits: ScreenShareLimits): ScreenResolution {
    return resolutionFor(settings, limits);
  }

  /**
   * Captures a screen, window or tab and publishes it; reports its own failures, never rejects.
   * Resolves with whether the picture went on the air (not after a refusal or a closed picker).
   */
  async startScreenShare(settings: ScreenShareSettings, limits: ScreenShareLimits): Promise<boolean> {
    const room = this.room;
    if (!room) return false;
    const resolution = resolutionFor(settings, limits);
    let captured: MediaStream | null = null;
    let videoPublished = false;
    try {
      const options: DisplayCaptureOptions = {
        video: videoConstraints(resolution),
        audio: settings.audio,
        systemAudio: settings.audio ? 'include' : 'exclude',
        selfBrowserSurface: 'exclude',
      };
      captured = await navigator.mediaDevices.getDisplayMedia(options);
      const video = captured.getVideoTracks()[0];
      if (!video) throw new Error('источник не вернул видео');
      video.contentHint = contentHintFor(settings.fps);
      video.addEventListener('ended', () => {
        if (this.room === room) this.stopScreenShare().catch(() => undefined);
      });
      await room.localParticipant.publishTrack(video, {
        source: Track.Source.ScreenShare,
        name: 'screen',
        simulcast: false,
        screenShareEncoding: { maxBitrate: bitrateCeiling(resolution.height), maxFramerate: resolution.frameRate },
      });
      videoPublished = true;
      const audio = captured.getAudioTracks()[0];
      if (audio)
        await room.localParticipant.publishTrack(audio, {
          source: Track.Source.ScreenShareAudio,
          name: 'screen-audio',
        });
    } catch (error) {
      // What was captured but is not on the air is stopped, so the web view's capture ends too.
      for (const track of captured?.getTracks() ?? []) {
        if (!videoPublished || track.kind === 'audio') track.stop();
      }
      if (!isRefusal(error)) {
        // With the video on the air, only the sound failed: the share goes on without it.
        const failed = videoPublished ? 'Звук стрима не включился' : 'Стрим экрана не удался';
        this.callbacks.onError(`${failed}: ${failureMessage(error)}`);
      }
    }
    this.emitState();
    return videoPublished;
  }

  /** Changes the running share's size, frame rate and bitrate; never fails. */
  async applyScreenQuality(settings: ScreenShareSettings, limits: ScreenShareLimits): Promise<void> {
    const resolution = resolutionFor(settings, limits);
    if (isShell()) {
      void import('../../framework/core')
        .then(({ invoke }) => invoke('set_native_screen_height', { height: resolution.height }))
        .catch(() => undefined);
    }
    const track = this.room?.localParticipant.getTrackPublication(Track.Source.ScreenShare)?.track;
    if (!track) return;
    try {
      await track.mediaStreamTrack.applyConstraints(videoConstraints(resolution));
    } catch {
      // the capture keeps its size
    }
    const sender = track.sender;
    if (!sender) return;
    try {
      const parameters = sender.getParameters();
      if (parameters.encodings && parameters.encodings.length > 0) {
        parameters.encodings[0].maxBitrate = bitrateCeiling(resolution.height);
        await sender.setParameters(parameters);
      }
    } catch {
      // the bitrate stays
    }
  }

  /** Whether the page itself publishes a screen; a native share is another participant. */
  hasOwnScreenShare(): boolean {
    return this.room?.localParticipant.getTrackPublication(Track.Source.ScreenShare)?.track !== undefined;
  }

  /** Ends the page's own share; a native share is another participant and is left alone. */
  async stopScreenShare(): Promise<void> {
    const room = this.room;
    if (!room) return;
    await this.unpublishOwn(room, Track.Source.ScreenShare);
    await this.unpublishOwn(room, Track.Source.ScreenShareAudio);
    this.emitState();
  }

  handleTrackSubscribed(track: RemoteTrackPort, participant: RemoteParticipantPort): void {
    if (track.kind === Track.Kind.Audio) {
      const element = track.attach();
      element.autoplay = true;
      element.muted = this.deafened || this.isOwnShare(participant.identity);
      element.style.display = 'none';
      document.body.appendChild(element);
      this.audioEls.set(audioKey(participant.identity, track), element);
      this.applyParticipantVolume(participant);
    }
    this.emitState();
  }

  handleTrackUnsubscribed(track: RemoteTrackPort, participant: RemoteParticipantPort): void {
    const key = audioKey(participant.identity, track);
    const element = this.audioEls.get(key);
    if (element) {
      track.detach(element);
      element.remove();
      this.audioEls.delete(key);
    }
    this.emitState();
  }

  cleanupAudio(): void {
    for (const element of this.audioEls.values()) element.remove();
    this.audioEls.clear();
  }

  /**
   * One volume per identity, on the microphone and on a share's sound alike: a tile's volume is
   * its `audioIdentity`'s, and a native share's participant may publish its sound under either.
   */
  applyParticipantVolume(participant: RemoteParticipantPort): void {
    const volume = this.effectiveVolume(participant.identity);
    participant.setVolume(volume, Track.Source.Microphone);
    participant.setVolume(volume, Track.Source.ScreenShareAudio);
  }

  participantView(participant: AnyParticipant, isLocal: boolean, sharing: ReadonlySet<string>): VoiceParticipant {
    const { identity } = participant;
    return {
      identity,
      name: participant.name || identity,
      isLocal,
      isSpeaking: participant.isSpeaking,
      micEnabled: sourceOn(participant, Track.Source.Microphone),
      isScreenSharing: participant.getTrackPublication(Track.Source.ScreenShare) !== undefined || sharing.has(identity),
      cameraEnabled: sourceOn(participant, Track.Source.Camera),
      volume: isLocal ? 1 : this.effectiveVolume(identity),
    };
  }

  collectTiles(source: Track.Source.ScreenShare | Track.Source.Camera): MediaTile[] {
    const room = this.room;
    if (!room) return [];
    const tiles: MediaTile[] = [];
    const add = (participant: AnyParticipant, isLocal: boolean) => {
      const publication = participant.getTrackPublication(source);
      const track = publication?.track?.mediaStreamTrack;
      if (!publication || !track || (!isLocal && publication.isMuted)) return;
      const identity = stripScreenSuffix(participant.identity);
      tiles.push({
        identity,
        name: stripScreenName(participant.name || identity),
        track,
        audioIdentity: participant.identity,
        paused: publication.isMuted,
      });
    };
    add(room.localParticipant, true);
    for (const participant of room.remoteParticipants.values()) add(participant, false);
    return tiles;
  }

  emitState(): void {
    const room = this.room;
    if (!room) {
      this.callbacks.onState(emptyVoiceState());
      return;
    }
    const everyone: AnyParticipant[] = [room.localParticipant, ...room.remoteParticipants.values()];
    const sharing = new Set(
      everyone.filter((p) => isScreenIdentity(p.identity)).map((p) => stripScreenSuffix(p.identity)),
    );
    const participants = [this.participantView(room.localParticipant, true, sharing)];
    for (const participant of room.remoteParticipants.values()) {
      if (!isScreenIdentity(participant.identity)) participants.push(this.participantView(participant, false, sharing));
    }
    this.callbacks.onState({
      connected: room.state === ConnectionState.Connected,
      reconnecting: room.state === ConnectionState.Reconnecting || room.state === ConnectionState.SignalReconnecting,
      participants,
      screenShares: this.collectTiles(Track.Source.ScreenShare),
      cameras: this.collectTiles(Track.Source.Camera),
    });
  }

  private applyVolumeOf(identity: string): void {
    const participant = this.room?.remoteParticipants.get(identity);
    if (participant) this.applyParticipantVolume(participant);
    this.emitState();
  }

  private async unpublishOwn(room: RoomPort, source: Track.Source): Promise<void> {
    const track = room.localParticipant.getTrackPublication(source)?.track;
    if (!track) return;
    await room.localParticipant.unpublishTrack(track.mediaStreamTrack);
    track.stop();
  }

  /** Tells the microphone's track whether the mute that follows ends its capture. */
  private beforeMicMute(room: RoomPort): void {
    const track = room.localParticipant.getTrackPublication(Track.Source.Microphone)?.track;
    if (track) track.stopOnMute = !this.keepMicCapture;
  }

  private ownSharePrefix(): string | null {
    const local = this.room?.localParticipant.identity;
    return local ? `${screenIdentityOf(local)}:` : null;
  }

  /** The user's own native share, whose sound the user must not hear back. */
  private isOwnShare(identity: string): boolean {
    const local = this.room?.localParticipant.identity;
    return local !== undefined && local !== '' && isScreenIdentity(identity) && stripScreenSuffix(identity) === local;
  }
}

function audioKey(identity: string, track: RemoteTrackPort): string {
  return `${identity}:${track.sid ?? ''}`;
}
