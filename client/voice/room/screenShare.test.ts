import { Track } from 'livekit-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flush } from '../../core/testing/fakeFetch';
import { installFakeShell, removeFakeShell } from '../../framework/test/fakeShell';
import type { VoiceState } from '../model';
import { bitrateCeiling, resolutionFor, type ScreenQuality, type ScreenShareSettings } from '../screen/screenQuality';
import { fakeRooms, FakeMediaTrack, FakeSender, type FakeRoom } from '../testing/fakeRoom';
import { VoiceRoomClient } from './VoiceRoomClient';

const { ScreenShare, ScreenShareAudio } = Track.Source;

describe('resolutionFor', () => {
  it.each<[string, ScreenQuality, number, number, number, [number, number, number]]>([
    ['1440p under a 720-line, 30 fps limit', '1440p', 60, 720, 30, [1280, 720, 30]],
    ['auto under a 480-line limit keeps the aspect, rounded', 'auto', 30, 480, 60, [853, 480, 30]],
    ['480p as it is', '480p', 30, 1080, 60, [854, 480, 30]],
    ['15 fps stays 15', '1080p', 15, 1080, 60, [1920, 1080, 15]],
    ['a limit above the base changes nothing', '720p', 60, 1440, 60, [1280, 720, 60]],
    ['auto without a lower limit is 1080p', 'auto', 60, 2160, 60, [1920, 1080, 60]],
    ['an odd limit rounds halves up', '720p', 30, 361, 30, [642, 361, 30]],
  ])('%s', (_, quality, fps, maxHeight, maxFps, [width, height, frameRate]) => {
    expect(resolutionFor({ quality, fps, audio: false }, { maxHeight, maxFps })).toEqual({ width, height, frameRate });
  });

  it.each([
    [1440, 8_000_000],
    [1080, 8_000_000],
    [1079, 4_000_000],
    [720, 4_000_000],
    [719, 2_500_000],
    [480, 2_500_000],
  ])('a share of %i lines gets at most %i bit/s', (height, bitrate) => {
    expect(bitrateCeiling(height)).toBe(bitrate);
  });
});

interface Capture {
  video?: FakeMediaTrack;
  audio?: FakeMediaTrack;
}

function stream({ video, audio }: Capture): MediaStream {
  const tracks = [video, audio].filter((t): t is FakeMediaTrack => t !== undefined);
  return {
    getVideoTracks: () => (video ? [video.asTrack] : []),
    getAudioTracks: () => (audio ? [audio.asTrack] : []),
    getTracks: () => tracks.map((t) => t.asTrack),
  } as unknown as MediaStream;
}

let rooms: ReturnType<typeof fakeRooms>;
let states: VoiceState[];
let errors: string[];
let client: VoiceRoomClient;
let room: FakeRoom;
const getDisplayMedia = vi.fn<(options: unknown) => Promise<MediaStream>>();

const settings = (patch: Partial<ScreenShareSettings> = {}): ScreenShareSettings => ({
  quality: '1440p',
  fps: 60,
  audio: true,
  ...patch,
});
const limits = { maxHeight: 720, maxFps: 30 };

beforeEach(async () => {
  Object.defineProperty(navigator, 'mediaDevices', { value: { getDisplayMedia }, configurable: true });
  getDisplayMedia.mockReset();
  rooms = fakeRooms('me');
  states = [];
  errors = [];
  client = new VoiceRoomClient({ onState: (s) => states.push(s), onError: (t) => errors.push(t) }, rooms.factory);
  await client.connect('wss://m', 't');
  room = rooms.last();
});
afterEach(() => {
  removeFakeShell();
  Reflect.deleteProperty(navigator, 'mediaDevices');
});

function capturing(capture: Capture) {
  getDisplayMedia.mockResolvedValueOnce(stream(capture));
  return capture;
}

describe('startScreenShare', () => {
  it('captures at the limited size and publishes the picture and the sound', async () => {
    const { video, audio } = capturing({ video: new FakeMediaTrack('video'), audio: new FakeMediaTrack('audio') });
    await client.startScreenShare(settings(), limits);

    expect(getDisplayMedia).toHaveBeenCalledWith({
      video: { width: { ideal: 1280, max: 1280 }, height: { ideal: 720, max: 720 }, frameRate: { ideal: 30, max: 30 } },
      audio: true,
      systemAudio: 'include',
      selfBrowserSurface: 'exclude',
    });
    expect(video!.contentHint).toBe('motion');
    expect(room.localParticipant.published).toEqual([
      {
        track: video,
        options: {
          source: ScreenShare,
          name: 'screen',
          simulcast: false,
          screenShareEncoding: { maxBitrate: 4_000_000, maxFramerate: 30 },
        },
      },
      { track: audio, options: { source: ScreenShareAudio, name: 'screen-audio' } },
    ]);
    expect(errors).toEqual([]);
    expect(states[states.length - 1].screenShares.map((t) => [t.identity, t.audioIdentity])).toEqual([['me', 'me']]);
  });

  it('asks for no sound when none is wanted, and marks a 15 fps share as detail', async () => {
    const { video } = capturing({ video: new FakeMediaTrack('video') });
    await client.startScreenShare(settings({ audio: false, fps: 15, quality: '1080p' }), {
      maxHeight: 1080,
      maxFps: 60,
    });
    expect(getDisplayMedia.mock.calls[0][0]).toMatchObject({ audio: false, systemAudio: 'exclude' });
    expect(video!.contentHint).toBe('detail');
    expect(room.localParticipant.published.map((p) => p.options?.screenShareEncoding)).toEqual([
      { maxBitrate: 8_000_000, maxFramerate: 15 },
    ]);
  });

  it.each([
    ['Permission denied', 'NotAllowedError'],
    ['The user aborted a request.', 'AbortError'],
    ['Permission dismissed', 'Error'],
  ])('is silent when the user closes the picker (%s, %s)', async (message, name) => {
    getDisplayMedia.mockRejectedValueOnce(new DOMException(message, name));
    const before = states.length;
    await client.startScreenShare(settings(), limits);
    expect(errors).toEqual([]);
    expect(room.localParticipant.published).toEqual([]);
    expect(states.length).toBe(before + 1);
  });

  it('reports a capture without video and stops what it did capture', async () => {
    const { audio } = capturing({ audio: new FakeMediaTrack('audio') });
    await client.startScreenShare(settings(), limits);
    expect(errors).toEqual(['Стрим экрана не удался: источник не вернул видео']);
    expect(audio!.readyState).toBe('ended');
  });

  it('stops the capture when the picture cannot be published', async () => {
    const { video, audio } = capturing({ video: new FakeMediaTrack('video'), audio: new FakeMediaTrack('audio') });
    room.localParticipant.publishScripts.set(ScreenShare, () => Promise.reject(new Error('publishing rejected')));
    await client.startScreenShare(settings(), limits);
    expect(errors).toEqual(['Стрим экрана не удался: publishing rejected']);
    expect([video!.readyState, audio!.readyState]).toEqual(['ended', 'ended']);
  });

  it('keeps the picture on the air when only the sound fails, and says so', async () => {
    const { video, audio } = capturing({ video: new FakeMediaTrack('video'), audio: new FakeMediaTrack('audio') });
    room.localParticipant.publishScripts.set(ScreenShareAudio, () => Promise.reject(new Error('audio codec')));
    await client.startScreenShare(settings(), limits);
    expect(errors).toEqual(['Звук стрима не включился: audio codec']);
    expect([video!.readyState, audio!.readyState]).toEqual(['live', 'ended']);
    expect(states[states.length - 1].screenShares).toHaveLength(1);
  });

  it('unpublishes both tracks when the user ends the capture from the web view', async () => {
    const { video, audio } = capturing({ video: new FakeMediaTrack('video'), audio: new FakeMediaTrack('audio') });
    await client.startScreenShare(settings(), limits);
    video!.end();
    await flush();
    expect(room.localParticipant.unpublished).toEqual([video, audio]);
    expect(room.localParticipant.publications.size).toBe(1); // the microphone
    expect(states[states.length - 1].screenShares).toEqual([]);
  });

  it('does nothing without a room', async () => {
    await client.disconnect();
    await client.startScreenShare(settings(), limits);
    expect(getDisplayMedia).not.toHaveBeenCalled();
  });
});

describe('stopScreenShare', () => {
  it("ends the page's own share and leaves a native share alone", async () => {
    const { video, audio } = capturing({ video: new FakeMediaTrack('video'), audio: new FakeMediaTrack('audio') });
    await client.startScreenShare(settings(), limits);
    const native = room.join('me:screen', 'me (экран)');
    room.subscribe(native, ScreenShare);
    await client.stopScreenShare();
    expect([video!.readyState, audio!.readyState]).toEqual(['ended', 'ended']);
    expect(states[states.length - 1].screenShares.map((t) => t.audioIdentity)).toEqual(['me:screen']);
  });
});

describe('applyScreenQuality', () => {
  it('inside the shell sends the helper the new height, and nothing else happens without an own share', async () => {
    const shell = installFakeShell();
    shell.answers.set('set_native_screen_height', () => null);
    await client.applyScreenQuality(settings({ quality: 'auto' }), limits);
    await vi.waitFor(() =>
      expect(shell.calls).toEqual([{ command: 'set_native_screen_height', args: { height: 720 } }]),
    );
  });

  it("resizes the page's own share and sets the bitrate ceiling for the new height, outside the shell too", async () => {
    const { video } = capturing({ video: new FakeMediaTrack('video') });
    await client.startScreenShare(settings(), limits);
    const sender = new FakeSender();
    room.localParticipant.getTrackPublication(ScreenShare)!.track!.sender = sender.asSender;
    await client.applyScreenQuality(settings({ quality: '1080p', fps: 60 }), { maxHeight: 1440, maxFps: 60 });
    expect(video!.constraints).toEqual([
      { width: { ideal: 1920, max: 1920 }, height: { ideal: 1080, max: 1080 }, frameRate: { ideal: 60, max: 60 } },
    ]);
    expect(sender.written).toEqual([{ encodings: [{ maxBitrate: 8_000_000 }] }]);
  });

  it('never fails: a refused size, a sender without encodings, a refused helper', async () => {
    const shell = installFakeShell();
    const { video } = capturing({ video: new FakeMediaTrack('video') });
    await client.startScreenShare(settings(), limits);
    video!.failConstraints = true;
    const sender = new FakeSender();
    sender.parameters = { encodings: [] };
    room.localParticipant.getTrackPublication(ScreenShare)!.track!.sender = sender.asSender;
    await expect(client.applyScreenQuality(settings({ quality: '480p' }), limits)).resolves.toBeUndefined();
    expect(sender.written).toEqual([]);
    await vi.waitFor(() => expect(shell.calls.map((c) => c.command)).toEqual(['set_native_screen_height']));
  });
});
