import { Track } from 'livekit-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNoticeStore } from '../../core/notices';
import { signOut } from '../../core/session/session';
import { useAppStore } from '../../core/store';
import { deferred, fakeFetch, flush, routes, type Reply } from '../../core/testing/fakeFetch';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../framework/test/fakeShell';
import { screenTokenOf } from '../model';
import { nativeShareArgs, resetNativeShareForTests } from './nativeShare';
import {
  initialScreenShareSession,
  reapplyScreenQuality,
  resetScreenShareSessionForTests,
  setOwnScreenHeight,
  setScreenAudioPref,
  setScreenFpsPref,
  setScreenQualityPref,
  startPickedScreenShare,
  toggleScreenShare,
  useScreenShareStore,
} from './screenShareSession';
import { fakeRooms, FakeMediaTrack, type FakeRoom } from '../testing/fakeRoom';
import { VoiceRoomClient } from '../room/VoiceRoomClient';
import {
  isNativeShareEnvironment,
  joinVoice,
  resetVoiceSessionForTests,
  startVoiceSession,
  stopScreenShareAfterFailure,
} from '../voiceSession';
import { openOverlay, overlayNow } from '../../core/overlays';
import { useActiveServerStore } from '../../servers/activeServer';

const sounds = vi.hoisted(() => [] as string[]);
vi.mock('../../core/sounds', async (original) => ({
  ...(await original<typeof import('../../core/sounds')>()),
  playSound: (event: string) => sounds.push(event),
}));

const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36';
const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36';
const SCREEN_TOKEN = { url: 'wss://media.test', token: 'lk-screen', max_height: 720, max_fps: 30 };

let rooms: ReturnType<typeof fakeRooms>;
let stop: (() => void) | null = null;
let screenReply: Reply | (() => Promise<Reply>);
let tokenRequests: number;
const getDisplayMedia = vi.fn<(options: unknown) => Promise<MediaStream>>();

const notice = () => useNoticeStore.getState().notice;
const room = (): FakeRoom => rooms.last();
const commands = (shell: FakeShell) => shell.calls.map((c) => c.command);

function capture(video = new FakeMediaTrack('video')): MediaStream {
  return {
    getVideoTracks: () => [video.asTrack],
    getAudioTracks: () => [],
    getTracks: () => [video.asTrack],
  } as unknown as MediaStream;
}

function nativeShell(): FakeShell {
  const shell = installFakeShell();
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(WINDOWS_UA);
  for (const command of ['start_native_screen_share', 'stop_native_screen_share', 'set_native_screen_height']) {
    shell.answers.set(command, () => null);
  }
  return shell;
}

async function joined(): Promise<void> {
  await joinVoice('v1');
  expect(room().state).toBe('connected');
  useNoticeStore.setState({ notice: null });
}

beforeEach(() => {
  sounds.length = 0;
  tokenRequests = 0;
  screenReply = { json: SCREEN_TOKEN };
  rooms = fakeRooms('me');
  resetVoiceSessionForTests((callbacks) => new VoiceRoomClient(callbacks, rooms.factory));
  resetScreenShareSessionForTests();
  resetNativeShareForTests();
  vi.stubGlobal('RTCPeerConnection', class {});
  Object.defineProperty(navigator, 'mediaDevices', { value: { getDisplayMedia }, configurable: true });
  getDisplayMedia.mockReset();
  fakeFetch(
    routes({
      'POST /channels/v1/voice-token': { json: { url: 'wss://media.test', token: 'lk-voice' } },
      'POST /channels/v1/screen-token': () => {
        tokenRequests += 1;
        return typeof screenReply === 'function' ? screenReply() : screenReply;
      },
      'POST /auth/logout': { status: 204 },
    }),
  );
  useAppStore.setState({
    session: { accessToken: 'acc', refreshToken: 'ref' },
    user: { id: 'me', username: 'demo', discriminator: '0001', email: 'demo@zorvant.test', verified: true },
    activeChannelId: 'v1',
  });
  useActiveServerStore.setState({ channels: [{ id: 'v1', server_id: 's1', name: 'Эфир', channel_type: 'voice' }] });
  useNoticeStore.setState({ notice: null });
  stop = startVoiceSession();
});
afterEach(() => {
  stop?.();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeShell();
  Reflect.deleteProperty(navigator, 'mediaDevices');
  document.body.innerHTML = '';
});

describe('the native environment', () => {
  it.each([
    ['a browser on Windows', false, WINDOWS_UA, false],
    ['the shell on Linux', true, LINUX_UA, false],
    ['the shell on Windows', true, WINDOWS_UA, true],
    ['the shell with a user agent that only says "windows"', true, 'Mozilla/5.0 (windows)', false],
  ])('%s: %s', (_, shell, agent, native) => {
    if (shell) installFakeShell();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    expect(isNativeShareEnvironment()).toBe(native);
  });

  it('is asked at each use', () => {
    const agent = vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(WINDOWS_UA);
    expect(isNativeShareEnvironment()).toBe(false);
    installFakeShell();
    expect(isNativeShareEnvironment()).toBe(true);
    agent.mockReturnValue(LINUX_UA);
    expect(isNativeShareEnvironment()).toBe(false);
  });
});

describe('stored settings', () => {
  it('start as auto, 30 fps and the system sound', () => {
    expect(initialScreenShareSession()).toEqual({
      screenQuality: 'auto',
      screenFps: 30,
      screenAudio: true,
    });
  });

  it.each([
    ['zorvant_screen_fps', '5', 'screenFps', 15],
    ['zorvant_screen_fps', '90', 'screenFps', 60],
    ['zorvant_screen_fps', '29.6', 'screenFps', 30],
    ['zorvant_screen_fps', 'много', 'screenFps', 30],
    ['zorvant_screen_fps', '60', 'screenFps', 60],
    ['zorvant_screen_quality', '4k', 'screenQuality', 'auto'],
    ['zorvant_screen_quality', '1440p', 'screenQuality', '1440p'],
    ['zorvant_screen_quality', '720P', 'screenQuality', 'auto'],
    ['zorvant_screen_audio', 'false', 'screenAudio', false],
    ['zorvant_screen_audio', 'no', 'screenAudio', true],
  ])('%s = %j reads as %s %j', (key, stored, field, value) => {
    localStorage.setItem(key, stored);
    expect(initialScreenShareSession()).toMatchObject({ [field]: value });
  });

  it('are written by their setters, the frame rate as a whole number', async () => {
    await setScreenQualityPref('1080p');
    await setScreenFpsPref(59.7);
    setScreenAudioPref(false);
    expect([
      localStorage.getItem('zorvant_screen_quality'),
      localStorage.getItem('zorvant_screen_fps'),
      localStorage.getItem('zorvant_screen_audio'),
    ]).toEqual(['1080p', '60', 'false']);
    expect(initialScreenShareSession()).toMatchObject({ screenQuality: '1080p', screenFps: 60, screenAudio: false });
  });

  it('changing the quality while no share of the user is live only stores it', async () => {
    await joined();
    await setScreenQualityPref('720p');
    expect(tokenRequests).toBe(0);
    expect(useScreenShareStore.getState().screenQuality).toBe('720p');
  });
});

describe('the arguments of the native start', () => {
  it('are those of the example, keys in order', () => {
    const token = screenTokenOf(SCREEN_TOKEN);
    const args = nativeShareArgs(token, { kind: 'window', windowId: 4242 }, { quality: 'auto', fps: 60, audio: true });
    expect(Object.keys(args)).toEqual(['url', 'token', 'kind', 'id', 'height', 'maxHeight', 'fps', 'audio']);
    expect(args).toEqual({
      url: 'wss://media.test',
      token: 'lk-screen',
      kind: 'window',
      id: 4242,
      height: 0,
      maxHeight: 720,
      fps: 30,
      audio: true,
    });
  });

  it.each([
    ['480p', 480],
    ['720p', 720],
    ['1080p', 1080],
    ['1440p', 1440],
  ] as const)('ask the helper for %s as %i lines', (quality, height) => {
    const token = screenTokenOf(SCREEN_TOKEN);
    expect(nativeShareArgs(token, { kind: 'screen', screenId: 7 }, { quality, fps: 15, audio: false })).toMatchObject({
      kind: 'screen',
      id: 7,
      height,
      fps: 15,
      audio: false,
    });
  });

  it.each([
    ['a fractional limit', 29.97, 30, 29],
    ['a fractional choice', 60, 24.6, 25],
    ['whole values as they are', 60, 30, 30],
  ])('send a whole frame rate with %s', (_, maxFps, chosen, fps) => {
    const token = screenTokenOf({ ...SCREEN_TOKEN, max_fps: maxFps, max_height: 719.5 });
    const args = nativeShareArgs(token, { kind: 'screen', screenId: 1 }, { quality: 'auto', fps: chosen, audio: true });
    expect([args.fps, args.maxHeight]).toEqual([fps, 719]);
  });

  it.each([
    ['no url', { ...SCREEN_TOKEN, url: '' }],
    ['no token', { ...SCREEN_TOKEN, token: undefined }],
    ['a limit of no lines', { ...SCREEN_TOKEN, max_height: 0 }],
    ['a limit as text', { ...SCREEN_TOKEN, max_fps: '30' }],
    ['nothing', null],
  ])('refuse a screen token with %s', (_, answer) => {
    expect(() => screenTokenOf(answer)).toThrow('сервис не выдал доступ к демонстрации экрана');
  });
});

describe('sharing from the page itself', () => {
  it('is refused before joining', async () => {
    await toggleScreenShare(true);
    expect(notice()).toBe('Сначала подключитесь к голосовому каналу');
    expect(getDisplayMedia).not.toHaveBeenCalled();
  });

  it('captures at once, without the picker, and plays stream-start once the picture is on the air', async () => {
    await joined();
    getDisplayMedia.mockResolvedValue(capture());
    await toggleScreenShare(true);
    expect(overlayNow('screenPicker')).toBeUndefined();
    expect(room().localParticipant.published.map((p) => p.options?.source)).toEqual([Track.Source.ScreenShare]);
    expect(sounds.filter((s) => s.startsWith('stream'))).toEqual(['stream-start']);
  });

  it.each([
    ['the user closes the web view picker', new DOMException('Permission denied', 'NotAllowedError'), null],
    ['the capture fails', new Error('нет источника'), 'Стрим экрана не удался: нет источника'],
  ])('plays no stream-start when %s', async (_, failure, text) => {
    await joined();
    getDisplayMedia.mockRejectedValue(failure);
    await toggleScreenShare(true);
    expect(sounds).not.toContain('stream-start');
    expect(notice()).toBe(text);
  });

  it('shows the same notice as the native path when the screen token is refused', async () => {
    await joined();
    screenReply = { status: 403, json: { error: { message: 'Нет права на демонстрацию' } } };
    await toggleScreenShare(true);
    expect(notice()).toBe('Демонстрация не удалась: Нет права на демонстрацию');
    expect(getDisplayMedia).not.toHaveBeenCalled();
    expect(sounds).not.toContain('stream-start');
  });

  it('starts one capture at a time', async () => {
    await joined();
    const answer = deferred<MediaStream>();
    getDisplayMedia.mockReturnValue(answer.promise);
    const first = toggleScreenShare(true);
    await flush();
    await toggleScreenShare(true);
    answer.resolve(capture());
    await first;
    expect(getDisplayMedia).toHaveBeenCalledTimes(1);
  });

  it('stops and plays stream-stop, also when nothing runs', async () => {
    await joined();
    getDisplayMedia.mockResolvedValue(capture());
    await toggleScreenShare(true);
    await toggleScreenShare(false);
    await toggleScreenShare(false);
    expect(room().localParticipant.getTrackPublication(Track.Source.ScreenShare)).toBeUndefined();
    expect(sounds.filter((s) => s === 'stream-stop')).toHaveLength(2);
  });

  it("sends the own tile's quality choice to the page's own capture, leaving the stored quality", async () => {
    await joined();
    const video = new FakeMediaTrack('video');
    getDisplayMedia.mockResolvedValue(capture(video));
    await toggleScreenShare(true);
    setOwnScreenHeight(480);
    await vi.waitFor(() => expect(video.constraints).toHaveLength(1));
    expect(video.constraints[0]).toMatchObject({ width: { max: 854 }, height: { max: 480 } });
    expect(useScreenShareStore.getState().screenQuality).toBe('auto');
  });

  it('applies only the latest of two quality changes', async () => {
    await joined();
    const video = new FakeMediaTrack('video');
    getDisplayMedia.mockResolvedValue(capture(video));
    await toggleScreenShare(true);
    const slow = deferred<Reply>();
    screenReply = () => slow.promise;
    const first = setScreenQualityPref('480p');
    await flush();
    screenReply = { json: SCREEN_TOKEN };
    await setScreenQualityPref('720p');
    slow.resolve({ json: SCREEN_TOKEN });
    await first;
    expect(video.constraints.map((c) => (c.height as ConstrainULongRange).max)).toEqual([720]);
  });

  it('shows a failed quality change and keeps the share', async () => {
    await joined();
    getDisplayMedia.mockResolvedValue(capture());
    await toggleScreenShare(true);
    screenReply = { status: 500, json: {} };
    await reapplyScreenQuality('1080p', 60);
    expect(notice()).toBe('HTTP 500');
    expect(room().localParticipant.getTrackPublication(Track.Source.ScreenShare)).toBeDefined();
  });

  it("ends the page's own share after the shell reports a failed capture, without a sound", async () => {
    await joined();
    getDisplayMedia.mockResolvedValue(capture());
    await toggleScreenShare(true);
    sounds.length = 0;
    void stopScreenShareAfterFailure();
    await flush();
    expect(room().localParticipant.getTrackPublication(Track.Source.ScreenShare)).toBeUndefined();
    expect(sounds).toEqual([]);
  });
});

describe('sharing through the helper', () => {
  it('opens the picker instead of capturing', async () => {
    nativeShell();
    await joined();
    await toggleScreenShare(true);
    expect(overlayNow('screenPicker')).toBe(true);
    expect(getDisplayMedia).not.toHaveBeenCalled();
    expect(sounds).not.toContain('stream-start');
  });

  it('starts the helper with the picked source and plays stream-start', async () => {
    const shell = nativeShell();
    await joined();
    openOverlay('screenPicker');
    await startPickedScreenShare({ kind: 'screen', screenId: 65537 }, { quality: '720p', fps: 60, audio: false });
    expect(overlayNow('screenPicker')).toBeUndefined();
    expect(shell.calls).toEqual([
      {
        command: 'start_native_screen_share',
        args: {
          url: 'wss://media.test',
          token: 'lk-screen',
          kind: 'screen',
          id: 65537,
          height: 720,
          maxHeight: 720,
          fps: 30,
          audio: false,
        },
      },
    ]);
    expect(sounds).toContain('stream-start');
  });

  it.each([
    [
      'the screen token is refused',
      { status: 429, json: { error: { message: 'Слишком часто' } } },
      null,
      'Слишком часто',
    ],
    ['the shell rejects the start', { json: SCREEN_TOKEN }, 'The system cannot find the file specified.', null],
  ])('shows one notice when %s, and no sound', async (_, reply, shellError, serviceError) => {
    const shell = nativeShell();
    if (shellError)
      shell.answers.set('start_native_screen_share', () => {
        throw shellError;
      });
    screenReply = reply;
    await joined();
    await startPickedScreenShare({ kind: 'window', windowId: 9 }, { quality: 'auto', fps: 30, audio: true });
    expect(notice()).toBe(`Демонстрация не удалась: ${shellError ?? serviceError}`);
    expect(sounds).not.toContain('stream-start');
  });

  it('is refused after the user left the channel', async () => {
    nativeShell();
    await startPickedScreenShare({ kind: 'window', windowId: 9 }, { quality: 'auto', fps: 30, audio: true });
    expect(notice()).toBe('Сначала подключитесь к голосовому каналу');
    expect(tokenRequests).toBe(0);
  });

  it('stops the running helper before a start that overlaps it, never two starts at once', async () => {
    const shell = nativeShell();
    const firstAnswer = deferred<null>();
    let inFlight = 0;
    let most = 0;
    shell.answers.set('start_native_screen_share', async () => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      if (shell.calls.filter((c) => c.command === 'start_native_screen_share').length === 1) await firstAnswer.promise;
      inFlight -= 1;
      return null;
    });
    await joined();
    const settings = { quality: 'auto', fps: 30, audio: true } as const;
    const first = startPickedScreenShare({ kind: 'window', windowId: 1 }, settings);
    await vi.waitFor(() => expect(commands(shell)).toEqual(['start_native_screen_share']));
    const second = startPickedScreenShare({ kind: 'window', windowId: 2 }, settings);
    await flush();
    expect(commands(shell)).toEqual(['start_native_screen_share']);
    firstAnswer.resolve(null);
    await Promise.all([first, second]);
    expect(commands(shell)).toEqual([
      'start_native_screen_share',
      'stop_native_screen_share',
      'start_native_screen_share',
    ]);
    expect(shell.calls.filter((c) => c.command === 'start_native_screen_share').map((c) => c.args.id)).toEqual([1, 2]);
    expect(most).toBe(1);
  });

  it('stops the helper after the shell reports a failed capture, so the next start finds none', async () => {
    const shell = nativeShell();
    await joined();
    await startPickedScreenShare({ kind: 'window', windowId: 1 }, { quality: 'auto', fps: 30, audio: true });
    void stopScreenShareAfterFailure();
    await startPickedScreenShare({ kind: 'window', windowId: 1 }, { quality: 'auto', fps: 30, audio: true });
    expect(commands(shell)).toEqual([
      'start_native_screen_share',
      'stop_native_screen_share',
      'start_native_screen_share',
    ]);
  });

  it('stops with both calls and stream-stop when nothing runs', async () => {
    const shell = nativeShell();
    await joined();
    await toggleScreenShare(false);
    expect(commands(shell)).toEqual(['stop_native_screen_share']);
    expect(sounds).toContain('stream-stop');
  });

  it("hands the own tile's quality choice to the helper without the shell test", async () => {
    const shell = nativeShell();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(LINUX_UA);
    setOwnScreenHeight(720);
    await vi.waitFor(() =>
      expect(shell.calls).toEqual([{ command: 'set_native_screen_height', args: { height: 720 } }]),
    );
    expect(useScreenShareStore.getState().screenQuality).toBe('auto');
  });

  it('closes the picker on sign-out', async () => {
    nativeShell();
    await joined();
    await toggleScreenShare(true);
    await signOut();
    expect(overlayNow('screenPicker')).toBeUndefined();
  });
});
