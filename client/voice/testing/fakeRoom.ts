// A voice room for unit tests. Its classes implement the port types, which are picked from the room
// library's own declarations, so a call that the library renames or retypes fails to compile here.
import {
  ConnectionState,
  DisconnectReason,
  Track,
  type RoomConnectOptions,
  type RoomOptions,
  type TrackPublishOptions,
} from 'livekit-client';
import type {
  LocalParticipantPort,
  LocalTrackPort,
  PublicationPort,
  RemoteParticipantPort,
  RemoteTrackListener,
  RemoteTrackPort,
  RoomChangeEvent,
  RoomFactory,
  RoomPort,
} from '../room/roomPort';

let nextId = 1;

/** The media-track stand-in (jsdom has none): what the client and the tests read and call. */
export class FakeMediaTrack extends EventTarget {
  readonly id = `mst-${nextId++}`;
  contentHint = '';
  readyState: 'live' | 'ended' = 'live';
  constraints: MediaTrackConstraints[] = [];
  failConstraints = false;
  constructor(readonly kind: 'audio' | 'video') {
    super();
  }
  stop() {
    this.readyState = 'ended';
  }
  async applyConstraints(c: MediaTrackConstraints) {
    if (this.failConstraints) throw new Error('OverconstrainedError');
    this.constraints.push(c);
  }
  /** What the web view does when the user ends the capture from its own control. */
  end() {
    this.readyState = 'ended';
    this.dispatchEvent(new Event('ended'));
  }
  get asTrack(): MediaStreamTrack {
    return this as unknown as MediaStreamTrack;
  }
}

export class FakeSender {
  parameters: { encodings: RTCRtpEncodingParameters[] } = { encodings: [{ maxBitrate: 1 }] };
  written: unknown[] = [];
  getParameters() {
    return structuredClone(this.parameters) as RTCRtpSendParameters;
  }
  async setParameters(p: RTCRtpSendParameters) {
    this.written.push(structuredClone(p));
  }
  get asSender(): RTCRtpSender {
    return this as unknown as RTCRtpSender;
  }
}

export class FakeLocalTrack implements LocalTrackPort {
  readonly sid = `TR_L${nextId++}`;
  readonly kind: Track.Kind;
  sender: RTCRtpSender | undefined = undefined;
  stopped = false;
  stopOnMute = false;
  constructor(public media: FakeMediaTrack) {
    this.media = media;
    this.kind = media.kind === 'audio' ? Track.Kind.Audio : Track.Kind.Video;
  }
  get mediaStreamTrack() {
    return this.media.asTrack;
  }
  stop() {
    this.stopped = true;
    this.media.stop();
  }
}

export class FakeRemoteTrack implements RemoteTrackPort {
  readonly sid = `TR_R${nextId++}`;
  readonly media: FakeMediaTrack;
  detached: HTMLMediaElement[] = [];
  constructor(readonly kind: Track.Kind) {
    this.media = new FakeMediaTrack(kind === Track.Kind.Audio ? 'audio' : 'video');
  }
  get mediaStreamTrack() {
    return this.media.asTrack;
  }
  attach(): HTMLMediaElement;
  attach(element: HTMLMediaElement): HTMLMediaElement;
  attach(element?: HTMLMediaElement): HTMLMediaElement {
    return element ?? document.createElement(this.kind === Track.Kind.Audio ? 'audio' : 'video');
  }
  detach(): HTMLMediaElement[];
  detach(element: HTMLMediaElement): HTMLMediaElement;
  detach(element?: HTMLMediaElement): HTMLMediaElement | HTMLMediaElement[] {
    if (!element) return [];
    this.detached.push(element);
    return element;
  }
}

export class FakePublication<T extends RemoteTrackPort | LocalTrackPort> implements PublicationPort<T> {
  constructor(
    readonly source: Track.Source,
    public track: T | undefined,
    public isMuted = false,
  ) {}
}

/** A scripted answer: by default every call succeeds at once. */
export type Script = (() => Promise<void>) | undefined;

export class FakeLocalParticipant implements LocalParticipantPort {
  name: string | undefined;
  isSpeaking = false;
  readonly publications = new Map<Track.Source, FakePublication<FakeLocalTrack>>();
  micCalls: boolean[] = [];
  cameraCalls: boolean[] = [];
  published: { track: FakeMediaTrack; options?: TrackPublishOptions }[] = [];
  unpublished: FakeMediaTrack[] = [];
  micScript: Script;
  cameraScript: Script;
  /** Per source: how publishing a track of that source answers. */
  publishScripts = new Map<Track.Source, Script>();
  constructor(
    public identity: string,
    name?: string,
  ) {
    this.name = name;
  }

  getTrackPublication(source: Track.Source) {
    return this.publications.get(source);
  }

  private setSource(source: Track.Source, enabled: boolean) {
    const publication = this.publications.get(source);
    const track = publication?.track;
    // As the library does: a microphone muted with `stopOnMute` ends its capture, and one
    // unmuted after that (or whose capture ended) takes the device again.
    if (track && source === Track.Source.Microphone && publication.isMuted === enabled) {
      if (!enabled && track.stopOnMute) track.media.stop();
      if (enabled && (track.stopOnMute || track.media.readyState === 'ended'))
        track.media = new FakeMediaTrack('audio');
    }
    if (publication) publication.isMuted = !enabled;
    else if (enabled)
      this.publications.set(
        source,
        new FakePublication(
          source,
          new FakeLocalTrack(new FakeMediaTrack(source === Track.Source.Microphone ? 'audio' : 'video')),
        ),
      );
  }

  async setMicrophoneEnabled(enabled: boolean) {
    this.micCalls.push(enabled);
    await this.micScript?.();
    this.setSource(Track.Source.Microphone, enabled);
    return undefined;
  }

  async setCameraEnabled(enabled: boolean) {
    this.cameraCalls.push(enabled);
    await this.cameraScript?.();
    this.setSource(Track.Source.Camera, enabled);
    return undefined;
  }

  async publishTrack(track: MediaStreamTrack, options?: TrackPublishOptions) {
    const media = track as unknown as FakeMediaTrack;
    const source = options?.source ?? Track.Source.Unknown;
    await this.publishScripts.get(source)?.();
    this.published.push({ track: media, options });
    const local = new FakeLocalTrack(media);
    this.publications.set(source, new FakePublication(source, local));
    return local;
  }

  async unpublishTrack(track: MediaStreamTrack) {
    const media = track as unknown as FakeMediaTrack;
    this.unpublished.push(media);
    for (const [source, publication] of this.publications) {
      if (publication.track?.media === media) this.publications.delete(source);
    }
    return undefined;
  }
}

export class FakeRemoteParticipant implements RemoteParticipantPort {
  isSpeaking = false;
  readonly publications = new Map<Track.Source, FakePublication<FakeRemoteTrack>>();
  /** The last volume set per source. */
  readonly volumes = new Map<Track.Source, number>();
  constructor(
    public identity: string,
    public name?: string,
  ) {}

  getTrackPublication(source: Track.Source) {
    return this.publications.get(source);
  }

  setVolume(volume: number, source: Track.Source.Microphone | Track.Source.ScreenShareAudio = Track.Source.Microphone) {
    this.volumes.set(source, volume);
  }

  /** Publishes a track of the source; returns it for subscribing. */
  publish(source: Track.Source, muted = false): FakeRemoteTrack {
    const audio = source === Track.Source.Microphone || source === Track.Source.ScreenShareAudio;
    const track = new FakeRemoteTrack(audio ? Track.Kind.Audio : Track.Kind.Video);
    this.publications.set(source, new FakePublication(source, track, muted));
    return track;
  }
}

type Listener = (...args: never[]) => void;

export class FakeRoom implements RoomPort {
  state: ConnectionState = ConnectionState.Disconnected;
  readonly localParticipant: FakeLocalParticipant;
  readonly remoteParticipants = new Map<string, FakeRemoteParticipant>();
  readonly listeners = new Map<string, Listener[]>();
  connectCalls: { url: string; token: string; opts?: RoomConnectOptions }[] = [];
  disconnectCalls: (boolean | undefined)[] = [];
  devices: [MediaDeviceKind, string][] = [];
  connectScript: Script;
  deviceScript: Script;

  constructor(
    readonly options: RoomOptions,
    identity: string,
  ) {
    this.localParticipant = new FakeLocalParticipant(identity);
  }

  on(event: RoomChangeEvent, listener: () => void): this;
  on(event: 'trackSubscribed' | 'trackUnsubscribed', listener: RemoteTrackListener): this;
  on(event: 'disconnected', listener: (reason?: DisconnectReason) => void): this;
  on(event: string, listener: Listener): this {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
    return this;
  }

  emit(event: RoomChangeEvent): void;
  emit(
    event: 'trackSubscribed' | 'trackUnsubscribed',
    track: RemoteTrackPort,
    participant: RemoteParticipantPort,
  ): void;
  emit(event: 'disconnected', reason?: DisconnectReason): void;
  emit(event: string, ...args: unknown[]): void {
    const params =
      event === 'trackSubscribed' || event === 'trackUnsubscribed'
        ? [args[0], undefined, args[1]]
        : event === 'disconnected'
          ? [args[0]]
          : [];
    for (const listener of this.listeners.get(event) ?? []) (listener as (...a: unknown[]) => void)(...params);
  }

  connect = async (url: string, token: string, opts?: RoomConnectOptions) => {
    this.connectCalls.push({ url, token, opts });
    this.state = ConnectionState.Connecting;
    await this.connectScript?.();
    this.state = ConnectionState.Connected;
  };

  // As the library does: leaving a room that is not disconnected yet reports it, client-initiated.
  disconnect = async (stopTracks?: boolean) => {
    this.disconnectCalls.push(stopTracks);
    const was = this.state;
    this.state = ConnectionState.Disconnected;
    if (was !== ConnectionState.Disconnected) this.emit('disconnected', DisconnectReason.CLIENT_INITIATED);
  };

  async switchActiveDevice(kind: MediaDeviceKind, deviceId: string) {
    this.devices.push([kind, deviceId]);
    await this.deviceScript?.();
    return true;
  }

  /** A remote participant joins (and is announced). */
  join(identity: string, name?: string): FakeRemoteParticipant {
    const participant = new FakeRemoteParticipant(identity, name);
    this.remoteParticipants.set(identity, participant);
    this.emit('participantConnected');
    return participant;
  }

  /** A participant's track arrives: published, then subscribed. */
  subscribe(participant: FakeRemoteParticipant, source: Track.Source, muted = false): FakeRemoteTrack {
    const track = participant.publish(source, muted);
    this.emit('trackSubscribed', track, participant);
    return track;
  }

  /**
   * A participant takes a track down, in the library's order: the track is reported unsubscribed
   * while its publication is still listed, then the publication goes and is reported unpublished.
   */
  unpublish(participant: FakeRemoteParticipant, source: Track.Source): void {
    const publication = participant.publications.get(source);
    if (publication?.track) this.emit('trackUnsubscribed', publication.track, participant);
    participant.publications.delete(source);
    this.emit('trackUnpublished');
  }

  /**
   * The connection is lost and the library starts to get it back: a resume first
   * (`SignalReconnecting`), or a full reconnect, in which the others leave the room until they are
   * announced again.
   */
  loseConnection(how: 'resume' | 'restart' = 'resume'): void {
    if (how === 'restart') {
      this.state = ConnectionState.Reconnecting;
      this.emit('reconnecting');
      for (const identity of [...this.remoteParticipants.keys()]) {
        this.remoteParticipants.delete(identity);
        this.emit('participantDisconnected');
      }
    } else {
      this.state = ConnectionState.SignalReconnecting;
      this.emit('signalReconnecting');
    }
  }

  /** The library got the connection back. */
  regainConnection(): void {
    this.state = ConnectionState.Connected;
    this.emit('reconnected');
  }

  /**
   * The room ends without the page asking: the server ended the session, or the library gave up
   * reconnecting (it then names no reason).
   */
  drop(reason?: DisconnectReason): void {
    this.state = ConnectionState.Disconnected;
    this.emit('disconnected', reason);
  }
}

/** A factory that hands out fake rooms for the local identity and keeps them for the test. */
export function fakeRooms(identity = 'me') {
  const rooms: FakeRoom[] = [];
  const factory = ((options) => {
    const room = new FakeRoom(options, identity);
    rooms.push(room);
    return room;
  }) satisfies RoomFactory;
  return { rooms, factory, last: () => rooms[rooms.length - 1] };
}
