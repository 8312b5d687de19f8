/**
 * The part of the room library that the voice client calls, named after the library's own
 * declarations: every member is picked from its classes, so a renamed or retyped call fails to
 * compile here and in the test room, which must satisfy the same types. Where a member hands back
 * one of the library's large classes, the port narrows the result to what the client reads; the
 * default room factory in `VoiceRoomClient` proves that the library's `Room` still fits the port.
 */
import type {
  LocalAudioTrack,
  LocalParticipant,
  LocalTrack,
  RemoteParticipant,
  RemoteTrack,
  Room,
  RoomEventCallbacks,
  RoomOptions,
  Track,
  TrackPublication,
  TrackPublishOptions,
} from 'livekit-client';

export type TrackPort = Pick<Track, 'kind' | 'sid' | 'mediaStreamTrack'>;

export type RemoteTrackPort = TrackPort & Pick<RemoteTrack, 'attach' | 'detach'>;

/** `stopOnMute` is the microphone's: whether muting it also ends its capture. */
export type LocalTrackPort = TrackPort &
  Pick<LocalTrack, 'stop' | 'sender'> &
  Partial<Pick<LocalAudioTrack, 'stopOnMute'>>;

export type PublicationPort<T extends TrackPort = TrackPort> = Pick<TrackPublication, 'source' | 'isMuted'> & {
  readonly track?: T;
};

type ParticipantFields = 'identity' | 'name' | 'isSpeaking';

export type RemoteParticipantPort = Pick<RemoteParticipant, ParticipantFields | 'setVolume'> & {
  getTrackPublication(source: Track.Source): PublicationPort | undefined;
};

export type LocalParticipantPort = Pick<
  LocalParticipant,
  ParticipantFields | 'setMicrophoneEnabled' | 'setCameraEnabled'
> & {
  getTrackPublication(source: Track.Source): PublicationPort<LocalTrackPort> | undefined;
  publishTrack(track: MediaStreamTrack, options?: TrackPublishOptions): Promise<unknown>;
  unpublishTrack(track: MediaStreamTrack, stopOnUnpublish?: boolean): Promise<unknown>;
};

/** Room events after which the client only takes a new snapshot. */
export type RoomChangeEvent =
  | 'participantConnected'
  | 'participantDisconnected'
  | 'activeSpeakersChanged'
  | 'trackMuted'
  | 'trackUnmuted'
  | 'localTrackPublished'
  | 'localTrackUnpublished'
  | 'trackUnpublished'
  | 'signalReconnecting'
  | 'reconnecting'
  | 'reconnected';

export type RemoteTrackListener = (
  track: RemoteTrackPort,
  publication: unknown,
  participant: RemoteParticipantPort,
) => void;

export type RoomPort = Pick<Room, 'state' | 'connect' | 'disconnect' | 'switchActiveDevice'> & {
  readonly localParticipant: LocalParticipantPort;
  readonly remoteParticipants: ReadonlyMap<string, RemoteParticipantPort>;
  on(event: RoomChangeEvent, listener: () => void): unknown;
  on(event: 'trackSubscribed' | 'trackUnsubscribed', listener: RemoteTrackListener): unknown;
  on(event: 'disconnected', listener: RoomEventCallbacks['disconnected']): unknown;
};

export type RoomFactory = (options: RoomOptions) => RoomPort;
