// werift peer connections that use loopback only: one host candidate on 127.0.0.1, no STUN or
// TURN, and no packet to any address off this machine (checks from elsewhere go unanswered).
import {
  ReceiverEstimatedMaxBitrate,
  RTCPeerConnection,
  RTCRtpSender,
  RtcpPayloadSpecificFeedback,
  useAbsSendTime,
  useAudioLevelIndication,
  useNACK,
  useOPUS,
  usePLI,
  useRepairedRtpStreamId,
  useSdesMid,
  useSdesRTPStreamId,
  useTransportWideCC,
  useTWCC,
  useVP8,
} from './werift.mjs';
import { isLoopbackAddress, isUsableCandidate } from './sdp.mjs';

export const AUDIO_LEVEL_URI = 'urn:ietf:params:rtp-hdrext:ssrc-audio-level';
export const LOOPBACK_HOST = '127.0.0.1';

export function createPeer() {
  const pc = new RTCPeerConnection({
    bundlePolicy: 'max-bundle',
    iceServers: [],
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceAdditionalHostAddresses: [LOOPBACK_HOST],
    iceInterfaceAddresses: { udp4: LOOPBACK_HOST },
    iceFilterStunResponse: (_message, address) => isLoopbackAddress(address[0]),
    iceFilterCandidatePair: (pair) =>
      isLoopbackAddress(pair.remoteCandidate.host) && isLoopbackAddress(pair.localCandidate.host),
    codecs: {
      audio: [useOPUS()],
      video: [useVP8({ rtcpFeedback: [useNACK(), usePLI(), useTWCC()] })],
    },
    headerExtensions: {
      audio: [useSdesMid(), useAudioLevelIndication()],
      // A client offers simulcast only with the stream id extensions; one of its encodings is taken.
      video: [useSdesMid(), useSdesRTPStreamId(), useRepairedRtpStreamId(), useAbsSendTime(), useTransportWideCC()],
    },
  });
  demuxByMid(pc);
  routeFeedbackToMediaSender(pc.router);
  return pc;
}

const MID_URI = 'urn:ietf:params:rtp-hdrext:sdes:mid';
const RID_URI = 'urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id';

/**
 * werift finds a packet's receiver by an SSRC that the description announced, or by a simulcast
 * stream id alone, which two simulcast sections of one connection share. A packet of an SSRC not
 * seen before goes to the section that its MID extension names (and to the encoding its stream id
 * names); from then on its SSRC decides.
 */
function demuxByMid(pc) {
  const router = pc.router; // werift's own RTP router, not part of its public interface
  const route = router.routeRtp;
  const idOf = (uri) => Number(Object.keys(router.extIdUriMap).find((id) => router.extIdUriMap[id] === uri));
  router.routeRtp = (packet) => {
    const { header } = packet;
    const ridId = idOf(RID_URI);
    if (!router.ssrcTable[header.ssrc]) {
      const midId = idOf(MID_URI);
      const mid = header.extensions.find((e) => e.id === midId)?.payload.toString();
      const transceiver = mid === undefined ? undefined : pc.getTransceivers().find((t) => t.mid === mid);
      if (transceiver) {
        const receiver = transceiver.receiver;
        const rid = header.extensions.find((e) => e.id === ridId)?.payload.toString();
        router.registerRtpReceiver(receiver, header.ssrc);
        receiver.trackBySSRC[header.ssrc] ??= (rid !== undefined && receiver.trackByRID[rid]) || receiver.track;
      }
    }
    if (router.ssrcTable[header.ssrc]) header.extensions = header.extensions.filter((e) => e.id !== ridId);
    return route(packet);
  };
}

/**
 * werift hands a payload-specific feedback (a picture loss indication, a full intra request) to
 * whatever its sender SSRC names before the media source it is about. With one connection that
 * both sends and receives, a browser's feedback often carries the SSRC of a track it publishes on
 * it: the request went to that track's receiver, and a subscriber that missed a key frame never
 * got one. The media source SSRC names the stream the feedback is about (RFC 4585, 6.1); a sender
 * of that SSRC takes it. The bitrate estimate (REMB) names its streams apart and keeps its route.
 */
export function routeFeedbackToMediaSender(router) {
  const route = router.routeRtcp;
  router.routeRtcp = (packet) => {
    if (
      packet.type === RtcpPayloadSpecificFeedback.type &&
      packet.feedback?.count !== ReceiverEstimatedMaxBitrate.count
    ) {
      const sender = router.ssrcTable[packet.feedback?.mediaSsrc];
      if (sender instanceof RTCRtpSender) return sender.handleRtcpPacket(packet);
    }
    return route(packet);
  };
}

/**
 * Closes a connection. Its SCTP association goes first: closed after the transport under it, it
 * keeps a heartbeat timer running for half a minute.
 */
export async function closePeer(pc) {
  try {
    await pc.sctpTransport?.stop();
  } catch {
    // already gone
  }
  await pc.close().catch(() => {});
}

/** A candidate from the client, added when it is usable (see `isUsableCandidate`); the rest are dropped. */
export async function addRemoteCandidate(pc, init) {
  if (!init || !isUsableCandidate(init.candidate)) return false;
  try {
    await pc.addIceCandidate(init);
    return true;
  } catch {
    return false;
  }
}

/** The extension id under which a transceiver's packets carry `uri`, if negotiated. */
export function extensionId(transceiver, uri) {
  return transceiver.headerExtensions?.find((e) => e.uri === uri)?.id;
}
