// A small LiveKit-protocol client for the media server's own tests: the signalling of
// livekit-client (both paths) with a werift peer connection, publishing RTP it makes up.
import { gzipSync } from 'node:zlib';
import {
  AddTrackRequest,
  JoinRequest,
  MuteTrackRequest,
  Ping,
  SessionDescription,
  SignalRequest,
  SignalResponse,
  SignalTarget,
  TrackSource,
  TrackType,
  TrickleRequest,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
  LeaveRequest,
  ConnectionSettings,
} from '@livekit/protocol';
import {
  MediaStreamTrack,
  RTCPeerConnection,
  RtpHeader,
  RtpPacket,
  useAudioLevelIndication,
  useOPUS,
  useSdesMid,
} from './werift.mjs';
import WebSocket from 'ws';
import { AUDIO_LEVEL_URI, closePeer, extensionId, LOOPBACK_HOST } from './peer.mjs';

const WAIT_MS = 20_000; // generous: the tests share the machine with browsers and builds

/**
 * Opens the signalling socket; resolves with the socket, or rejects with `{ status, body }` of a
 * refused upgrade. `onMessage` is attached at once: the first message can come with the upgrade.
 */
export function openSignal(url, onMessage = () => {}) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url);
    ws.binaryType = 'nodebuffer';
    ws.on('message', onMessage);
    ws.once('open', () => resolve(ws));
    ws.once('unexpected-response', (_req, res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => reject(Object.assign(new Error(`HTTP ${res.statusCode}`), { status: res.statusCode, body })));
    });
    ws.once('error', reject);
  });
}

function clientPeer() {
  return new RTCPeerConnection({
    bundlePolicy: 'max-bundle',
    iceServers: [], // werift's default names a public STUN server
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceAdditionalHostAddresses: [LOOPBACK_HOST],
    iceInterfaceAddresses: { udp4: LOOPBACK_HOST },
    codecs: { audio: [useOPUS()] },
    headerExtensions: { audio: [useSdesMid(), useAudioLevelIndication()] },
  });
}

async function joinRequestParam(offer) {
  const request = new JoinRequest({
    connectionSettings: new ConnectionSettings({ autoSubscribe: true }),
    publisherOffer: offer,
  });
  const wrapped = new WrappedJoinRequest({
    compression: WrappedJoinRequest_Compression.GZIP,
    joinRequest: gzipSync(request.toBinary()),
  });
  return Buffer.from(wrapped.toBinary()).toString('base64url');
}

/**
 * Joins `url` (the service's room address) with `token` the way livekit-client does; with
 * `singlePeerConnection` false over the two-connection path. Audio only.
 */
export async function joinRoom(url, token, { singlePeerConnection = true, receiveSections = 2 } = {}) {
  const client = new TestClient(singlePeerConnection);
  let address;
  if (singlePeerConnection) {
    for (let i = 0; i < receiveSections; i++) client.publisher.addTransceiver('audio', { direction: 'recvonly' });
    client.publisher.createDataChannel('_reliable');
    // As the library does, the first offer is applied locally only with the answer: no
    // candidates, and no DTLS, before this end knows the other's description.
    const offer = await client.publisher.createOffer();
    client.initialOffer = offer;
    client.offerId = 1;
    const param = await joinRequestParam(new SessionDescription({ type: 'offer', sdp: offer.sdp, id: 1 }));
    address = `${url}/rtc/v1?access_token=${encodeURIComponent(token)}&join_request=${param}`;
  } else {
    address = `${url}/rtc?access_token=${encodeURIComponent(token)}&auto_subscribe=1&protocol=16`;
  }
  try {
    client.attach(await openSignal(address, (data) => client.receive(SignalResponse.fromBinary(new Uint8Array(data)))));
    client.join = (await client.next('join')).value;
  } catch (error) {
    await client.close();
    throw error;
  }
  return client;
}

class TestClient {
  constructor(singlePeerConnection) {
    this.singlePeerConnection = singlePeerConnection;
    this.publisher = clientPeer();
    this.subscriber = singlePeerConnection ? null : clientPeer();
    this.messages = [];
    this.waiters = [];
    this.received = new Map(); // track sid → packets received
    this.closed = false;
    this.offerId = 0;
    this.trackOfMid = {};
    this.reactions = Promise.resolve();
    for (const [pc, target] of [
      [this.publisher, SignalTarget.PUBLISHER],
      [this.subscriber, SignalTarget.SUBSCRIBER],
    ]) {
      if (!pc) continue;
      pc.onIceCandidate.subscribe(
        (c) => c && this.send('trickle', new TrickleRequest({ candidateInit: JSON.stringify(c.toJSON()), target })),
      );
      pc.onTrack.subscribe((track) => {
        track.onReceiveRtp.subscribe(() => {
          const transceiver = pc
            .getTransceivers()
            .find((t) => t.receiver.track === track || t.receiver.tracks.includes(track));
          const sid = this.trackOfMid[transceiver?.mid];
          if (sid) this.received.set(sid, (this.received.get(sid) ?? 0) + 1);
        });
      });
    }
  }

  attach(ws) {
    this.ws = ws;
    ws.on('close', (code) => {
      this.closed = true;
      this.closeCode = code;
      this.receive(new SignalResponse({ message: { case: 'socketClosed', value: code } }));
    });
  }

  receive(response) {
    const message = { case: response.message.case, value: response.message.value };
    this.messages.push(message);
    // One after another, as the library does: an offer asked for waits for the answer before it.
    this.reactions = this.reactions.then(() => this.react(message)).catch(() => {});
    for (const waiter of [...this.waiters]) {
      if (waiter.match(message)) {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        waiter.resolve(message);
      }
    }
  }

  async react({ case: kind, value }) {
    if (kind === 'answer') {
      Object.assign(this.trackOfMid, value.midToTrackId);
      if (this.initialOffer) await this.publisher.setLocalDescription(this.initialOffer);
      this.initialOffer = null;
      shareDtlsStart(this.publisher);
      await this.publisher.setRemoteDescription({ type: 'answer', sdp: value.sdp });
      startStrandedDtls(this.publisher);
    } else if (kind === 'offer') {
      Object.assign(this.trackOfMid, value.midToTrackId);
      await this.subscriber.setRemoteDescription({ type: 'offer', sdp: value.sdp });
      await this.subscriber.setLocalDescription(await this.subscriber.createAnswer());
      this.send(
        'answer',
        new SessionDescription({ type: 'answer', sdp: this.subscriber.localDescription.sdp, id: value.id }),
      );
    } else if (kind === 'trickle') {
      const pc = value.target === SignalTarget.SUBSCRIBER ? this.subscriber : this.publisher;
      await pc.addIceCandidate(JSON.parse(value.candidateInit));
    } else if (kind === 'mediaSectionsRequirement') {
      for (let i = 0; i < value.numAudios; i++) this.publisher.addTransceiver('audio', { direction: 'recvonly' });
      await this.offer();
    }
  }

  /** The first message of that kind (and passing `match`) not yet taken, waiting for it. */
  next(kind, match = () => true, timeoutMs = WAIT_MS) {
    const seen = this.messages.findIndex((m) => !m.taken && m.case === kind && match(m.value));
    if (seen >= 0) {
      this.messages[seen].taken = true;
      return Promise.resolve(this.messages[seen]);
    }
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${kind} within ${timeoutMs} ms`)), timeoutMs);
      timer.unref();
      this.waiters.push({
        match: (m) => m.case === kind && match(m.value),
        resolve: (m) => {
          clearTimeout(timer);
          m.taken = true;
          resolve(m);
        },
      });
    });
  }

  /** The latest participant update about `identity` (waiting for one that passes `match`). */
  async participantUpdate(identity, match = () => true) {
    const { value } = await this.next('update', (u) => u.participants.some((p) => p.identity === identity && match(p)));
    return value.participants.find((p) => p.identity === identity);
  }

  send(kind, value) {
    if (this.ws?.readyState === WebSocket.OPEN)
      this.ws.send(new SignalRequest({ message: { case: kind, value } }).toBinary());
  }

  async offer() {
    const offer = await this.publisher.createOffer();
    await this.publisher.setLocalDescription(offer);
    this.offerId += 1;
    this.send(
      'offer',
      new SessionDescription({ type: 'offer', sdp: this.publisher.localDescription.sdp, id: this.offerId }),
    );
    return this.offerId;
  }

  /** Announces and negotiates a microphone track; returns its sid and a `send(level)` that writes one packet. */
  async publishAudio({ source = TrackSource.MICROPHONE, offer = true } = {}) {
    const track = new MediaStreamTrack({ kind: 'audio' });
    const transceiver = this.publisher.addTransceiver(track, { direction: 'sendonly' });
    const cid = transceiver.sender.trackId;
    this.send('addTrack', new AddTrackRequest({ cid, name: 'mic', type: TrackType.AUDIO, source }));
    const published = this.next('trackPublished', (v) => v.cid === cid).then((m) => m.value.track);
    if (!offer) return { cid, published };
    const info = await published;
    const id = await this.offer();
    await this.next('answer', (v) => v.id === id);
    let seq = 1;
    return {
      info,
      transceiver,
      send: (levelDbov = 30) => {
        const levelId = extensionId(transceiver, AUDIO_LEVEL_URI);
        const header = new RtpHeader({ payloadType: 111, sequenceNumber: seq, timestamp: seq * 960, marker: false });
        if (levelId) header.extensions = [{ id: levelId, payload: Buffer.from([levelDbov]) }];
        seq += 1;
        track.writeRtp(new RtpPacket(header, Buffer.from([0xfc, 0xff, 0xfe])));
      },
    };
  }

  mute(sid, muted) {
    this.send('mute', new MuteTrackRequest({ sid, muted }));
  }

  ping() {
    this.send('pingReq', new Ping({ timestamp: 1234n, rtt: 0n }));
  }

  async connected() {
    const pc = this.subscriber ?? this.publisher;
    const deadline = Date.now() + WAIT_MS;
    while (pc.connectionState !== 'connected') {
      if (pc.connectionState === 'failed' || Date.now() > deadline)
        throw new Error(`peer connection did not connect (${pc.connectionState}, ICE ${pc.iceConnectionState})`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  async leave() {
    this.send('leave', new LeaveRequest({}));
    await this.close();
  }

  async close() {
    this.ws?.close();
    await closePeer(this.publisher);
    if (this.subscriber) await closePeer(this.subscriber);
  }
}

/**
 * werift's offerer starts DTLS when the answer arrives, unless ICE has connected already (the
 * answerer's checks can get there first): then nothing starts it. Tests need the connection. A
 * start of ours can also come while werift's own waits for ICE: both then share one handshake
 * (werift's second start would throw and fail the connection).
 */
function shareDtlsStart(pc) {
  for (const dtls of pc.dtlsTransports) {
    if (dtls.startOnce) continue;
    const start = dtls.start.bind(dtls);
    let started = null;
    dtls.startOnce = true;
    dtls.start = () => (started ??= start());
  }
}

function startStrandedDtls(pc) {
  const check = () => {
    for (const dtls of pc.dtlsTransports) {
      if (dtls.state === 'new' && dtls.iceTransport.state === 'connected') dtls.start().catch(() => {});
    }
  };
  check();
  for (const ms of [200, 1000, 3000]) setTimeout(check, ms).unref();
}

/** Waits until `check()` is true. */
export async function until(check, what, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
