// The stand-in media server beside the service, the fake media devices Chromium needs for it, and
// the bare voice test page around the unmodified livekit-client.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './settings.mjs';
import { startStaticServer } from './static-server.mjs';

// Fake microphone, camera and screen without prompts; loopback host candidates, which Chromium
// leaves out by default and which are the only ones the media server answers.
export const MEDIA_CHROMIUM_ARGS = [
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
];

/** The same for the shell, whose web view takes its switches from the environment. */
export const MEDIA_SHELL_ENV = {
  QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream --allow-loopback-in-peer-connection',
};

/** The media server on a free loopback port; the service hands its address out in voice tokens. */
export async function startTestMedia(options = {}) {
  const { startMediaServer } = await import('../media/main.mjs');
  return startMediaServer({ port: 0, quiet: true, ...options });
}

/** Serves the voice test page (`window.voice`) with livekit-client's own browser build. */
export async function startVoicePage() {
  return startStaticServer(join(repoRoot, 'tools/harness/voice-page'), {
    files: { '/livekit-client.esm.mjs': join(repoRoot, 'node_modules/livekit-client/dist/livekit-client.esm.mjs') },
  });
}

const PAGE_IMPORT = "import { ConnectionState, Room, RoomEvent, Track } from './livekit-client.esm.mjs';";

/**
 * The voice test page's `window.voice` as one expression to evaluate in another page (the client's
 * own, under its policy): livekit-client's browser build, then the page's code over it. Evaluated
 * over DevTools, neither is a script the page's `script-src` has to allow; its `connect-src` still
 * governs every connection they make.
 */
export function voiceApiExpression() {
  const library = readFileSync(join(repoRoot, 'node_modules/livekit-client/dist/livekit-client.umd.js'), 'utf8');
  const page = readFileSync(join(repoRoot, 'tools/harness/voice-page/page.mjs'), 'utf8');
  if (!page.includes(PAGE_IMPORT)) throw new Error('the voice page no longer imports livekit-client as expected');
  const body = page.replace(
    PAGE_IMPORT,
    'const { ConnectionState, Room, RoomEvent, Track } = globalThis.LivekitClient;',
  );
  return `${library};\n(() => {\n${body}\n})();\ntypeof window.voice`;
}

/** A voice or screen token from the service: `{ status, url, token, message }`. */
export async function requestMediaToken(serviceUrl, accessToken, channelId, kind = 'voice') {
  const res = await fetch(`${serviceUrl}/api/v1/channels/${encodeURIComponent(channelId)}/${kind}-token`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  const body = await res.json().catch(() => null);
  return { status: res.status, url: body?.url, token: body?.token, message: body?.error?.message };
}
