// Rooms, their participants and the tracks forwarded between them.
//
// Each participant's client offers on its publisher connection: the tracks it publishes and, with
// one peer connection (the `/rtc/v1` path), the receive-only sections the server fills with the
// other participants' tracks in its answers. With two peer connections (`/rtc`) the server offers
// the other participants' tracks on a subscriber connection of its own.
import crypto from 'node:crypto';
import {
  DisconnectReason,
  JoinResponse,
  LeaveRequest,
  LeaveRequest_Action,
  MediaSectionsRequirement,
  ParticipantInfo,
  ParticipantInfo_State,
  ParticipantPermission,
  ParticipantUpdate,
  Pong,
  Room as RoomInfo,
  ServerInfo,
  ServerInfo_Edition,
  SessionDescription,
  SignalTarget,
  SpeakerInfo,
  SpeakersChanged,
  TrackInfo,
  TrackPublishedResponse,
  TrackSource,
  TrackType,
  Codec,
  TrackSubscribed,
} from '@livekit/protocol';
import { encodeResponse } from './signal.mjs';
import { addRemoteCandidate, AUDIO_LEVEL_URI, closePeer, createPeer, extensionId } from './peer.mjs';
import { authorReceives, authorSends, keepTopEncoding, mediaSections } from './sdp.mjs';
import { audioLevelOf, SpeakerDetector } from './levels.mjs';

export const LIMITS = {
  rooms: 64,
  participantsPerRoom: 32,
  tracksPerParticipant: 8,
  candidatesPerParticipant: 32, // remote candidates taken; each is a loopback address the server checks
  pingTimeoutSeconds: 15,
  silenceMs: 20_000, // a participant not heard from this long is dropped
  pingIntervalSeconds: 5,
  connectMs: 30_000, // a participant whose media connection is not up by then is dropped
  sectionRequests: 5, // offers asked for in a row without room for the waiting tracks
};
const SPEAKER_UPDATE_MS = 200;
const KEYFRAME_MIN_GAP_MS = 300;
const TOKEN_REFRESH_MS = 5 * 60_000;
export const SERVER_VERSION = '1.9.0';
export const SERVER_PROTOCOL = 16;

const sid = (prefix) => `${prefix}${crypto.randomBytes(9).toString('base64url')}`;
const seconds = (ms) => BigInt(Math.floor(ms / 1000));

export class Room {
  constructor(name, { onEmpty, log }) {
    this.name = name;
    this.sid = sid('RM_');
    this.createdAt = Date.now();
    this.participants = new Map(); // identity → Participant
    this.speakers = new SpeakerDetector();
    this.onEmpty = onEmpty;
    this.log = log;
    this.timer = setInterval(() => this.updateSpeakers(), SPEAKER_UPDATE_MS);
  }

  info() {
    return new RoomInfo({
      sid: this.sid,
      name: this.name,
      emptyTimeout: 0,
      creationTime: seconds(this.createdAt),
      creationTimeMs: BigInt(this.createdAt),
      numParticipants: this.participants.size,
      numPublishers: [...this.participants.values()].filter((p) => p.publications.size > 0).length,
      enabledCodecs: [new Codec({ mime: 'audio/opus' }), new Codec({ mime: 'video/VP8' })],
    });
  }

  others(participant) {
    return [...this.participants.values()].filter((p) => p !== participant);
  }

  /** Tells everyone but `except` how a participant now stands. */
  announce(participant, except = participant) {
    const update = new ParticipantUpdate({ participants: [participant.info()] });
    for (const p of this.participants.values()) if (p !== except) p.send('update', update);
  }

  updateSpeakers() {
    const changes = this.speakers.update(Date.now());
    if (changes.length === 0) return;
    const speakers = changes.map((c) => new SpeakerInfo({ sid: c.id, level: c.level, active: c.active }));
    for (const p of this.participants.values()) p.send('speakersChanged', new SpeakersChanged({ speakers }));
  }

  /** Stops counting a participant as a speaker, and tells everyone when it was speaking. */
  forgetSpeaker(participant) {
    const changes = this.speakers.forget(participant.sid);
    if (changes.length === 0) return;
    const speakers = changes.map((c) => new SpeakerInfo({ sid: c.id, level: 0, active: false }));
    for (const p of this.participants.values()) p.send('speakersChanged', new SpeakersChanged({ speakers }));
  }

  remove(participant) {
    if (this.participants.get(participant.identity) !== participant) return;
    this.participants.delete(participant.identity);
    this.forgetSpeaker(participant);
    if (this.participants.size === 0) {
      clearInterval(this.timer);
      this.onEmpty(this);
    }
  }
}

/** A track a participant publishes: its RTP goes to every subscriber's `Down` of it. */
export class Publication {
  constructor(owner, info, transceiver) {
    this.owner = owner;
    this.info = info;
    this.sid = info.sid;
    this.kind = info.type === TrackType.AUDIO ? 'audio' : 'video';
    this.transceiver = transceiver;
    this.downs = new Set();
    this.lastKeyframeRequest = 0;
    this.keyframeWanted = false;
    this.subscribedOnce = false;
    // Speech is what the microphone carries; a shared screen's sound does not make a speaker.
    this.levelId = info.source === TrackSource.MICROPHONE ? extensionId(transceiver, AUDIO_LEVEL_URI) : undefined;
    this.unsubscribe = transceiver.receiver.track.onReceiveRtp.subscribe((rtp) => this.forward(rtp)).unSubscribe;
  }

  forward(rtp) {
    if (this.keyframeWanted) this.requestKeyframe();
    if (this.levelId !== undefined && !this.info.muted) {
      const level = audioLevelOf(rtp.header.extensions, this.levelId);
      if (level !== null) this.owner.room.speakers.observe(this.owner.sid, level);
    }
    for (const down of this.downs) down.send(rtp);
  }

  requestKeyframe() {
    if (this.kind !== 'video') return;
    const now = Date.now();
    const ssrc = this.transceiver.receiver.track.ssrc;
    // Before the publisher's first packet its SSRC is unknown: the request goes out with that packet.
    this.keyframeWanted = ssrc === undefined;
    if (ssrc === undefined || now - this.lastKeyframeRequest < KEYFRAME_MIN_GAP_MS) return;
    this.lastKeyframeRequest = now;
    this.transceiver.receiver.sendRtcpPLI(ssrc).catch(() => {});
  }

  stop() {
    this.unsubscribe();
    for (const down of [...this.downs]) down.subscriber.removeDown(this);
  }
}

/** One publication as one subscriber receives it, on a sending transceiver of the subscriber's connection. */
class Down {
  constructor(subscriber, publication) {
    this.subscriber = subscriber;
    this.publication = publication;
    this.transceiver = null;
    this.disposeRtcp = null;
  }

  get streamId() {
    return `${this.publication.owner.sid}|${this.publication.sid}`;
  }

  bind(transceiver) {
    this.transceiver = transceiver;
    transceiver.sender.streamId = this.streamId;
    this.disposeRtcp = transceiver.sender.onPictureLossIndication.subscribe(() =>
      this.publication.requestKeyframe(),
    ).unSubscribe;
  }

  send(rtp) {
    const sender = this.transceiver?.sender;
    if (!sender) return;
    const copy = rtp.clone();
    // The publisher's extension ids mean nothing on this connection; the sender adds its own.
    copy.header.extensions = [];
    copy.header.extension = false;
    sender.sendRtp(copy).catch(() => {});
  }

  unbind() {
    this.disposeRtcp?.();
    if (this.transceiver) this.transceiver.sender.streamIds = [];
    this.transceiver = null;
  }
}

export class Participant {
  /**
   * `grant` is the checked token (see verifyToken); `join` the parsed signalling address;
   * `send(bytes)` writes one message to the socket; `close()` ends the socket.
   */
  constructor({ room, grant, join, socket, log, refreshToken }) {
    this.room = room;
    this.sid = sid('PA_');
    this.identity = grant.identity;
    this.name = grant.name;
    this.grant = grant;
    this.singlePeerConnection = join.singlePeerConnection;
    this.autoSubscribe = join.autoSubscribe && grant.canSubscribe;
    this.socket = socket;
    this.log = log;
    this.joinedAt = Date.now();
    this.state = ParticipantInfo_State.JOINED;
    this.version = 1;
    this.closed = false;
    this.chain = Promise.resolve();
    this.publications = new Map(); // track sid → Publication
    this.pending = new Map(); // client track id (cid) → TrackInfo announced, not yet negotiated
    this.downs = new Map(); // publication sid → Down
    this.slots = new Map(); // mid → { kind, down, used }: receive sections of one peer connection
    this.sectionRequests = 0;
    this.candidates = 0;
    this.offerRequested = false;
    this.subscriberOffering = false;
    this.subscriberAgain = false;
    this.subscriberOfferId = 0;
    this.lastSeen = Date.now();

    this.publisher = this.peer(SignalTarget.PUBLISHER);
    this.subscriber = this.singlePeerConnection ? null : this.peer(SignalTarget.SUBSCRIBER);
    const primary = this.subscriber ?? this.publisher;
    primary.connectionStateChange.subscribe((state) => {
      if (state === 'connected' && this.state !== ParticipantInfo_State.ACTIVE) {
        this.state = ParticipantInfo_State.ACTIVE;
        this.version += 1;
        clearTimeout(this.connectTimer);
        this.room.announce(this);
        for (const down of this.downs.values()) down.publication.requestKeyframe();
      } else if (state === 'failed') {
        this.log(
          `${this.identity}: media connection failed (ICE ${primary.iceConnectionState}, DTLS ${primary.dtlsTransports.map((t) => t.state).join(',')})`,
        );
        this.leave(DisconnectReason.STATE_MISMATCH);
      }
    });
    this.connectTimer = setTimeout(() => this.leave(DisconnectReason.JOIN_FAILURE), LIMITS.connectMs);
    this.watchdog = setInterval(() => {
      if (Date.now() - this.lastSeen > LIMITS.silenceMs) this.leave(DisconnectReason.SIGNAL_CLOSE);
    }, 1000);
    this.refreshTimer = setInterval(() => this.sendRefreshedToken(refreshToken), TOKEN_REFRESH_MS);
    this.refreshToken = refreshToken;
  }

  peer(target) {
    const pc = createPeer();
    pc.onIceCandidate.subscribe((candidate) => {
      if (!candidate || this.closed) return;
      this.send('trickle', { candidateInit: JSON.stringify(candidate.toJSON()), target });
    });
    return pc;
  }

  send(kind, value) {
    if (!this.closed) this.socket.send(encodeResponse(kind, value));
  }

  /** Runs signalling steps of this participant one after another. */
  enqueue(step) {
    this.chain = this.chain
      .then(() => (this.closed ? undefined : step()))
      .catch((error) => {
        this.log(`${this.identity}: ${error?.message ?? error}`);
      });
    return this.chain;
  }

  info() {
    return new ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      name: this.name,
      state: this.state,
      tracks: [...this.publications.values()].map((p) => p.info),
      joinedAt: seconds(this.joinedAt),
      joinedAtMs: BigInt(this.joinedAt),
      version: this.version,
      isPublisher: this.publications.size > 0,
      permission: new ParticipantPermission({
        canSubscribe: this.grant.canSubscribe,
        canPublish: this.grant.canPublish,
        canPublishData: false,
        canPublishSources: this.grant.sources,
      }),
    });
  }

  /** The first message of the session, then the first offer (two connections) or answer (one). */
  async start(publisherOffer) {
    this.send(
      'join',
      new JoinResponse({
        room: this.room.info(),
        participant: this.info(),
        otherParticipants: this.room.others(this).map((p) => p.info()),
        serverVersion: SERVER_VERSION,
        serverInfo: new ServerInfo({
          edition: ServerInfo_Edition.Standard,
          version: SERVER_VERSION,
          protocol: SERVER_PROTOCOL,
          nodeId: 'stand-in',
        }),
        iceServers: [],
        subscriberPrimary: !this.singlePeerConnection,
        pingTimeout: LIMITS.pingTimeoutSeconds,
        pingInterval: LIMITS.pingIntervalSeconds,
        enabledPublishCodecs: [new Codec({ mime: 'audio/opus' }), new Codec({ mime: 'video/VP8' })],
      }),
    );
    this.sendRefreshedToken(this.refreshToken);
    const speaking = this.room.speakers.speaking();
    if (speaking.length > 0) {
      const speakers = speaking.map((c) => new SpeakerInfo({ sid: c.id, level: c.level, active: true }));
      this.send('speakersChanged', new SpeakersChanged({ speakers }));
    }
    if (this.subscriber) {
      // The client waits for this connection first; a data channel gives its first offer something to carry.
      this.subscriber.createDataChannel('_reliable', { ordered: true });
      this.subscriber.createDataChannel('_lossy', { ordered: false, maxRetransmits: 0 });
      await this.negotiateSubscriber();
    } else if (publisherOffer) {
      await this.handleOffer(publisherOffer);
    }
  }

  async sendRefreshedToken(mint) {
    try {
      const token = await mint();
      this.send('refreshToken', token);
    } catch (error) {
      this.log(`token refresh for ${this.identity}: ${error.message}`);
    }
  }

  handle(request) {
    this.lastSeen = Date.now();
    const { case: kind, value } = request.message;
    switch (kind) {
      case 'offer':
        return this.enqueue(() => this.handleOffer(value));
      case 'answer':
        return this.enqueue(() => this.handleSubscriberAnswer(value));
      case 'trickle': {
        if (++this.candidates > LIMITS.candidatesPerParticipant) return undefined;
        let init = null;
        try {
          init = JSON.parse(value.candidateInit);
        } catch {
          return undefined;
        }
        // In order with the descriptions: a candidate applies to the offer or answer before it.
        const pc = value.target === SignalTarget.SUBSCRIBER ? this.subscriber : this.publisher;
        return pc ? this.enqueue(() => addRemoteCandidate(pc, init)) : undefined;
      }
      case 'addTrack':
        return this.addTrack(value);
      case 'mute':
        return this.setMuted(value.sid, value.muted);
      case 'ping':
        return this.send('pong', value);
      case 'pingReq':
        return this.send('pongResp', new Pong({ lastPingTimestamp: value.timestamp, timestamp: BigInt(Date.now()) }));
      case 'leave':
        return this.leave(DisconnectReason.CLIENT_INITIATED, { tellClient: false });
      default:
        // Subscription, quality and metadata requests: every track is sent to everyone, as it is.
        return undefined;
    }
  }

  addTrack(request) {
    const source = request.source;
    if (!this.grant.canPublish || !this.grant.sources.includes(source)) {
      this.log(`${this.identity}: may not publish source ${TrackSource[source]}`);
      return;
    }
    if (this.pending.has(request.cid) || this.pending.size + this.publications.size >= LIMITS.tracksPerParticipant)
      return;
    const audio = request.type === TrackType.AUDIO;
    const info = new TrackInfo({
      sid: sid('TR_'),
      type: request.type,
      name: request.name,
      source,
      muted: request.muted,
      width: request.width,
      height: request.height,
      simulcast: false,
      disableDtx: request.disableDtx,
      stereo: request.stereo,
      disableRed: true,
      mimeType: audio ? 'audio/opus' : 'video/VP8',
      stream: request.stream,
      audioFeatures: request.audioFeatures,
    });
    this.pending.set(request.cid, info);
    this.send('trackPublished', new TrackPublishedResponse({ cid: request.cid, track: info }));
  }

  setMuted(trackSid, muted) {
    const publication = this.publications.get(trackSid);
    if (!publication || publication.info.muted === muted) return;
    publication.info.muted = muted;
    this.version += 1;
    if (muted && publication.levelId !== undefined) this.room.forgetSpeaker(this);
    this.room.announce(this);
  }

  /** An offer on the publisher connection: new and ended publications and, with one connection, its receive sections. */
  async handleOffer(description) {
    const sdp = keepTopEncoding(description.sdp);
    const pc = this.publisher;
    await pc.setRemoteDescription({ type: 'offer', sdp });
    // The client offers either DTLS role; the server takes the passive one. werift's handshake
    // as the client side fails on a repeated flight, which a slow handshake brings.
    for (const transport of pc.dtlsTransports) if (transport.role === 'auto') transport.role = 'server';
    const sections = mediaSections(sdp);
    const transceiverOf = (mid) => pc.getTransceivers().find((t) => t.mid === mid);
    const published = [];
    const ended = [];
    for (const section of sections) {
      if (section.kind !== 'audio' && section.kind !== 'video') continue;
      const transceiver = transceiverOf(section.mid);
      if (!transceiver) continue;
      const current = [...this.publications.values()].find((p) => p.transceiver === transceiver);
      if (authorSends(section)) {
        const cid = this.pendingFor(section);
        if (!current && cid !== undefined) {
          const info = this.pending.get(cid);
          this.pending.delete(cid);
          info.mid = section.mid;
          const publication = new Publication(this, info, transceiver);
          this.publications.set(info.sid, publication);
          published.push(publication);
        }
      } else if (current) {
        ended.push(current);
      }
      if (this.singlePeerConnection && authorReceives(section)) {
        transceiver.setDirection('sendonly');
        if (!this.slots.has(section.mid))
          this.slots.set(section.mid, { kind: section.kind, transceiver, down: null, used: false });
      }
    }
    for (const publication of ended) this.unpublish(publication);
    const placed = this.singlePeerConnection ? this.placeDowns() : [];
    if (placed.length > 0) this.sectionRequests = 0;

    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    this.send(
      'answer',
      new SessionDescription({
        type: 'answer',
        sdp: keepOfferedSections(pc.localDescription.sdp, sections),
        id: description.id,
        midToTrackId: this.singlePeerConnection ? this.slotTracks() : {},
      }),
    );

    if (published.length > 0 || ended.length > 0) {
      this.version += 1;
      this.room.announce(this);
    }
    for (const publication of published) {
      for (const other of this.room.others(this))
        if (other.autoSubscribe) other.enqueue(() => other.addDown(publication));
    }
    for (const down of placed) this.downPlaced(down);
    if (this.singlePeerConnection) {
      this.offerRequested = false;
      this.requestSections();
    }
  }

  /**
   * The announced track that a sending section carries: the one whose client id is the section's
   * track id, else (a client that names no track in its description) the oldest of its kind.
   */
  pendingFor(section) {
    const audio = section.kind === 'audio';
    const fits = (info) => (info.type === TrackType.AUDIO) === audio;
    const named = this.pending.get(section.trackId);
    if (named) return fits(named) ? section.trackId : undefined;
    return [...this.pending.entries()].find(([, info]) => fits(info))?.[0];
  }

  /** One connection: gives waiting tracks free receive sections of the client's latest offer. */
  placeDowns() {
    const placed = [];
    for (const down of this.downs.values()) {
      if (down.transceiver) continue;
      const slot = [...this.slots.values()].find((s) => !s.used && !s.down && s.kind === down.publication.kind);
      if (!slot) continue;
      slot.down = down;
      slot.used = true;
      down.bind(slot.transceiver);
      placed.push(down);
    }
    return placed;
  }

  slotTracks() {
    const map = {};
    for (const [mid, slot] of this.slots) if (slot.down) map[mid] = slot.down.publication.sid;
    return map;
  }

  /**
   * One connection: asks the client for an offer (with more receive sections when the waiting
   * tracks need them), so that the next answer can place or withdraw tracks.
   */
  requestSections(changed = false) {
    if (!this.singlePeerConnection || this.offerRequested) return;
    const waiting = { audio: 0, video: 0 };
    for (const down of this.downs.values()) if (!down.transceiver) waiting[down.publication.kind] += 1;
    const free = (kind) => [...this.slots.values()].filter((s) => !s.used && s.kind === kind).length;
    const numAudios = Math.max(0, waiting.audio - free('audio'));
    const numVideos = Math.max(0, waiting.video - free('video'));
    if (!changed && waiting.audio + waiting.video === 0) return;
    // A client that keeps answering without the sections asked for is not asked forever.
    if (numAudios + numVideos > 0 && ++this.sectionRequests > LIMITS.sectionRequests) return;
    this.offerRequested = true;
    this.send('mediaSectionsRequirement', new MediaSectionsRequirement({ numAudios, numVideos }));
  }

  downPlaced(down) {
    down.publication.requestKeyframe();
    const publication = down.publication;
    if (!publication.subscribedOnce) {
      publication.subscribedOnce = true;
      publication.owner.send('trackSubscribed', new TrackSubscribed({ trackSid: publication.sid }));
    }
  }

  /** Starts sending a publication of another participant to this one. */
  async addDown(publication) {
    if (this.closed || this.downs.has(publication.sid) || publication.owner.closed) return;
    if (!publication.owner.publications.has(publication.sid)) return;
    const down = new Down(this, publication);
    this.downs.set(publication.sid, down);
    publication.downs.add(down);
    if (this.subscriber) {
      down.bind(this.subscriber.addTransceiver(publication.kind, { direction: 'sendonly' }));
      await this.negotiateSubscriber();
      this.downPlaced(down);
    } else {
      this.requestSections();
    }
  }

  removeDown(publication) {
    const down = this.downs.get(publication.sid);
    if (!down) return;
    this.downs.delete(publication.sid);
    publication.downs.delete(down);
    const transceiver = down.transceiver;
    down.unbind();
    if (this.closed) return;
    if (this.subscriber) {
      if (transceiver) transceiver.setDirection('inactive');
      this.enqueue(() => this.negotiateSubscriber());
    } else {
      for (const slot of this.slots.values()) if (slot.down === down) slot.down = null;
      this.requestSections(true);
    }
  }

  /** Two connections: offers the subscriber connection again (once more afterwards if something changed meanwhile). */
  async negotiateSubscriber() {
    if (this.subscriberOffering) {
      this.subscriberAgain = true;
      return;
    }
    this.subscriberOffering = true;
    const pc = this.subscriber;
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    const midToTrackId = {};
    for (const down of this.downs.values())
      if (down.transceiver?.mid) midToTrackId[down.transceiver.mid] = down.publication.sid;
    this.subscriberOfferId += 1;
    this.send(
      'offer',
      new SessionDescription({
        type: 'offer',
        sdp: keepOfferedSections(pc.localDescription.sdp),
        id: this.subscriberOfferId,
        midToTrackId,
      }),
    );
  }

  async handleSubscriberAnswer(description) {
    if (!this.subscriber || !this.subscriberOffering || description.id !== this.subscriberOfferId) return;
    await this.subscriber.setRemoteDescription({ type: 'answer', sdp: description.sdp });
    this.subscriberOffering = false;
    if (this.subscriberAgain) {
      this.subscriberAgain = false;
      await this.negotiateSubscriber();
    }
  }

  unpublish(publication) {
    if (!this.publications.delete(publication.sid)) return;
    publication.stop();
    if (publication.levelId !== undefined) this.room.forgetSpeaker(this);
  }

  /** Leaves the room: the others are told, the connections close. `tellClient` sends the client a leave first. */
  leave(reason, { tellClient = true } = {}) {
    if (this.closed) return;
    if (tellClient) {
      this.log(`${this.identity} removed from ${this.room.name} (${DisconnectReason[reason]})`);
      this.send('leave', new LeaveRequest({ canReconnect: false, reason, action: LeaveRequest_Action.DISCONNECT }));
    }
    this.closed = true;
    clearTimeout(this.connectTimer);
    clearInterval(this.watchdog);
    clearInterval(this.refreshTimer);
    for (const publication of [...this.publications.values()]) this.unpublish(publication);
    for (const down of [...this.downs.values()]) this.removeDown(down.publication);
    this.state = ParticipantInfo_State.DISCONNECTED;
    this.version += 1;
    const wasMember = this.room.participants.get(this.identity) === this;
    if (wasMember) this.room.announce(this);
    this.room.remove(this);
    closePeer(this.publisher);
    if (this.subscriber) closePeer(this.subscriber);
    this.socket.close();
  }
}

/**
 * werift gives an inactive section port 0, which rejects it for good; an inactive section that
 * the offer kept open (port ≠ 0) gets the discard port instead, so the client keeps its transceiver.
 */
export function keepOfferedSections(sdp, offered = null) {
  let index = -1;
  return String(sdp)
    .split(/(?<=\n)/)
    .map((line) => {
      if (!line.startsWith('m=')) return line;
      index += 1;
      const [kind, port, ...rest] = line.slice(2).split(' ');
      if (port !== '0' || kind === 'application') return line;
      if (offered && (!offered[index] || offered[index].port === 0)) return line;
      return `m=${kind} 9 ${rest.join(' ')}`;
    })
    .join('');
}
