// werift for loopback media. Its CommonJS build is loaded because the settings changed here are
// module state that its bundled ES build keeps private.
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

const require = createRequire(import.meta.url);
const werift = require('werift');
const iceDir = join(dirname(require.resolve('werift')), '../../ice/src');
const iceBase = require(join(iceDir, 'iceBase.js'));
const { Connection } = require(join(iceDir, 'ice.js'));

// Consent checks (every 4 to 6 s) wait half a second for their answer, and 30 s without one fail
// the connection. On a loaded machine the event loop stalls for seconds again and again, and working
// loopback connections failed. An answer may now come until just before the next check, and a
// minute without one fails; a participant that went away is dropped by its signalling first.
iceBase.CONSENT_RESPONSE_TIMEOUT_MIN = 3500;
iceBase.CONSENT_RESPONSE_TIMEOUT = 3500;
iceBase.CONSENT_TIMEOUT = 60;

// A client whose ClientHello went out again before the HelloVerifyRequest came (a loaded machine)
// gets a second HelloVerifyRequest; werift's client took that for a broken handshake and failed the
// connection with ICE connected. Its ClientHello with the cookie is already going out again on its
// own timer, so the repeat needs no answer.
const { Flight3 } = require(join(dirname(require.resolve('werift')), '../../dtls/src/flight/client/flight3.js'));
const sendClientHelloWithCookie = Flight3.prototype.exec;
Flight3.prototype.exec = function answerOneHelloVerifyRequest(...args) {
  if (this.dtls.flight === 3) return Promise.resolve();
  return sendClientHelloWithCookie.apply(this, args);
};

// Without a STUN server of its own, werift asks a public one for a server-reflexive candidate:
// on loopback there is none to find, and nothing goes off the machine.
const gatherCandidates = Connection.prototype.gatherCandidates;
Connection.prototype.gatherCandidates = function gatherOnLoopback(...args) {
  this.stunServer = undefined;
  return gatherCandidates.apply(this, args);
};

export const {
  MediaStreamTrack,
  PictureLossIndication,
  ReceiverEstimatedMaxBitrate,
  RTCPeerConnection,
  RTCRtpSender,
  RtcpPayloadSpecificFeedback,
  RtpHeader,
  RtpPacket,
  RtpRouter,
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
} = werift;
