// What the media server changes in werift, on werift's own DTLS client and server joined by a
// datagram link in memory.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { describe, test } from '../service/testkit.mjs';
import './werift.mjs';

const {
  CipherContext,
  DtlsClient,
  DtlsServer,
  HashAlgorithm,
  NamedCurveAlgorithm,
  RTCCertificate,
  SignatureAlgorithm,
} = createRequire(import.meta.url)('werift');

async function certificate() {
  const { certPem, keyPem, signatureHash } = await CipherContext.createSelfSignedCertificateWithKey(
    { signature: SignatureAlgorithm.ecdsa_3, hash: HashAlgorithm.sha256_4 },
    NamedCurveAlgorithm.secp256r1_23,
  );
  return new RTCCertificate(keyPem, certPem, signatureHash);
}

/** Two ends of a datagram link; `repeatFirst` delivers the first datagram from that side twice. */
function link({ repeatFirst } = {}) {
  const end = (side) => ({ side, onData: undefined, sent: 0, send: undefined, close() {} });
  const client = end('client');
  const server = end('server');
  for (const [from, to] of [
    [client, server],
    [server, client],
  ]) {
    from.send = async (data) => {
      from.sent += 1;
      const copies = from.sent === 1 && repeatFirst === from.side ? 2 : 1;
      for (let i = 0; i < copies; i++) setImmediate(() => to.onData?.(Buffer.from(data)));
    };
  }
  return { client, server };
}

async function handshake(transports) {
  const [clientCert, serverCert] = await Promise.all([certificate(), certificate()]);
  const options = (cert, transport) => ({
    cert: cert.certPem,
    key: cert.privateKey,
    signatureHash: cert.signatureHash,
    transport,
    extendedMasterSecret: true,
  });
  const server = new DtlsServer({ ...options(serverCert, transports.server), certificateRequest: true });
  const client = new DtlsClient(options(clientCert, transports.client));
  const outcome = (socket) =>
    new Promise((resolve) => {
      socket.onConnect.once(() => resolve('connected'));
      socket.onError.once((error) => resolve(`failed: ${error?.message || error}`));
    });
  const results = Promise.all([outcome(client), outcome(server)]);
  client.connect().catch(() => {});
  const timeout = new Promise((resolve) => setTimeout(() => resolve(['no end', 'no end']), 20000).unref());
  try {
    return await Promise.race([results, timeout]);
  } finally {
    client.close();
    server.close();
  }
}

describe('the DTLS handshake', () => {
  test('connects when the ClientHello reaches the server twice and two HelloVerifyRequests come back', async () => {
    for (const transports of [link(), link({ repeatFirst: 'client' })]) {
      assert.deepEqual(await handshake(transports), ['connected', 'connected']);
    }
  });
});
