import { DisconnectReason, Track } from 'livekit-client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { deferred, flush } from '../../core/testing/fakeFetch';
import type { VoiceState } from '../model';
import { fakeRooms, FakeRemoteParticipant, type FakeRoom } from '../testing/fakeRoom';
import { VoiceRoomClient } from './VoiceRoomClient';

const { Microphone, Camera, ScreenShare, ScreenShareAudio } = Track.Source;

let rooms: ReturnType<typeof fakeRooms>;
let states: VoiceState[];
let errors: string[];
let client: VoiceRoomClient;

const lastState = () => states[states.length - 1];
const audioInBody = () => Array.from(document.body.querySelectorAll('audio'));

beforeEach(() => {
  rooms = fakeRooms('me');
  states = [];
  errors = [];
  client = new VoiceRoomClient({ onState: (s) => states.push(s), onError: (t) => errors.push(t) }, rooms.factory);
});
afterEach(() => {
  document.body.innerHTML = '';
});

async function connected(mic = true): Promise<FakeRoom> {
  await client.connect('wss://media.test', 'lk-token', mic);
  await flush();
  return rooms.last();
}

describe('connect and disconnect', () => {
  it('creates the room with stream adaptation off and the capture filters and device of the prefs', async () => {
    await client.applyPrefs({ noiseSuppression: false, inputDeviceId: 'mic-2' });
    const room = await connected();
    expect(room.options).toEqual({
      adaptiveStream: false,
      dynacast: false,
      audioCaptureDefaults: {
        deviceId: 'mic-2',
        noiseSuppression: false,
        echoCancellation: true,
        autoGainControl: true,
      },
    });
    expect(room.connectCalls).toEqual([{ url: 'wss://media.test', token: 'lk-token', opts: undefined }]);
    expect(room.localParticipant.micCalls).toEqual([true]);
    expect(lastState()).toMatchObject({
      connected: true,
      participants: [{ identity: 'me', isLocal: true, micEnabled: true, volume: 1 }],
    });
  });

  it('leaves the device out with the system default, and joins without the microphone when asked', async () => {
    const room = await connected(false);
    expect(room.options.audioCaptureDefaults).not.toHaveProperty('deviceId');
    expect(room.localParticipant.micCalls).toEqual([false]);
    expect(lastState().participants[0].micEnabled).toBe(false);
  });

  it('switches the speaker to the chosen output after connecting, and a refused switch does not fail the join', async () => {
    client = new VoiceRoomClient({ onState: () => {}, onError: () => {} }, (o) => {
      const room = rooms.factory(o);
      room.deviceScript = () => Promise.reject(new Error('NotFoundError'));
      return room;
    });
    await client.applyPrefs({ outputDeviceId: 'spk-9' });
    await expect(client.connect('wss://m', 't')).resolves.toBeUndefined();
    expect(rooms.last().devices).toEqual([['audiooutput', 'spk-9']]);
  });

  it('reports a microphone that cannot start, and stays connected', async () => {
    client = new VoiceRoomClient({ onState: (s) => states.push(s), onError: (t) => errors.push(t) }, (o) => {
      const room = rooms.factory(o);
      room.localParticipant.micScript = () => Promise.reject(new Error('Could not start audio source'));
      return room;
    });
    await connected();
    expect(errors).toEqual(['Не удалось включить микрофон: Could not start audio source']);
    expect(client.isConnected()).toBe(true);
  });

  it('rejects with the room error and keeps the room until disconnect', async () => {
    client = new VoiceRoomClient({ onState: (s) => states.push(s), onError: () => {} }, (o) => {
      const room = rooms.factory(o);
      room.connectScript = () => Promise.reject(new Error('could not establish signal connection'));
      return room;
    });
    await expect(client.connect('wss://m', 't')).rejects.toThrow('could not establish signal connection');
    expect(client.room).toBe(rooms.last());
    await client.disconnect();
    expect(client.room).toBeNull();
    expect(rooms.last().disconnectCalls).toHaveLength(1);
    expect(lastState()).toEqual({
      connected: false,
      reconnecting: false,
      participants: [],
      screenShares: [],
      cameras: [],
    });
  });

  it('leaves the old room before joining another', async () => {
    const first = await connected();
    const second = await connected();
    expect(first.disconnectCalls).toEqual([undefined]);
    expect(client.room).toBe(second);
  });

  it('ignores what a room left behind still reports', async () => {
    const first = await connected();
    const ghost = first.join('u9');
    await connected();
    const second = rooms.last();
    second.subscribe(second.join('u2'), Microphone);
    const before = states.length;
    first.subscribe(ghost, Microphone);
    first.drop();
    expect(states.length).toBe(before);
    expect(audioInBody()).toHaveLength(1);
  });

  it('ends every track of the room when it disconnects (the share and the camera too)', async () => {
    const room = await connected();
    await client.disconnect();
    // The library's default for disconnect() stops the local tracks; the client must not turn it off.
    expect(room.disconnectCalls).toEqual([undefined]);
  });
});

describe('remote sound', () => {
  it('plays each subscribed audio track through a hidden element, and removes it on unsubscribe', async () => {
    const room = await connected();
    const vera = room.join('u2', 'Вера');
    const mic = room.subscribe(vera, Microphone);
    room.subscribe(vera, Camera);
    const elements = audioInBody();
    expect(elements).toHaveLength(1);
    expect(elements[0].style.display).toBe('none');
    expect(elements[0].autoplay).toBe(true);
    expect([...client.audioEls.keys()]).toEqual([`u2:${mic.sid}`]);

    room.emit('trackUnsubscribed', mic, vera);
    expect(audioInBody()).toHaveLength(0);
    expect(mic.detached).toEqual(elements);
  });

  it('gives every voice of a room of 16 its own element when the subscriptions come in one go, one while the snapshot of another is taken', async () => {
    // As the library delivers the tracks that arrived while it was connecting: one after another
    // in one task, the next one from inside the listeners of the one before.
    let others: FakeRemoteParticipant[] = [];
    let next = others.length;
    client = new VoiceRoomClient(
      {
        onState: (s) => {
          states.push(s);
          if (next < others.length) rooms.last().subscribe(others[next++], Microphone);
        },
        onError: (t) => errors.push(t),
      },
      rooms.factory,
    );
    const room = await connected();
    others = Array.from({ length: 15 }, (_, i) => room.join(`u${i + 2}`));
    next = 1;
    room.subscribe(others[0], Microphone);
    expect(next).toBe(15);
    expect(audioInBody()).toHaveLength(15);
    expect(new Set([...client.audioEls.keys()].map((key) => key.split(':')[0]))).toEqual(
      new Set(others.map((p) => p.identity)),
    );
    expect(lastState().participants).toHaveLength(16);
  });

  it('deafen mutes what arrives later; undeafen unmutes it and leaves the microphone off', async () => {
    const room = await connected();
    await client.setDeafened(true);
    const vera = room.join('u2');
    room.subscribe(vera, Microphone);
    expect(audioInBody()[0].muted).toBe(true);
    await client.setDeafened(false);
    expect(audioInBody()[0].muted).toBe(false);
    expect(room.localParticipant.micCalls).toEqual([true, false]);
    expect(lastState().participants[0].micEnabled).toBe(false);
  });

  it('returns deafen to off on disconnect', async () => {
    await connected();
    await client.setDeafened(true);
    await client.disconnect();
    expect(client.deafened).toBe(false);
  });

  it('lets a failure of the microphone call reach the caller of setMicEnabled and setDeafened', async () => {
    const room = await connected();
    room.localParticipant.micScript = () => Promise.reject(new Error('mic gone'));
    await expect(client.setMicEnabled(true)).rejects.toThrow('mic gone');
    await expect(client.setDeafened(true)).rejects.toThrow('mic gone');
  });

  describe('the capture of a muted microphone', () => {
    const capture = (room: FakeRoom) => room.localParticipant.publications.get(Microphone)!.track!.media.readyState;

    it.each([
      ['voice activity: a mute ends the capture', false, 'ended'],
      ['push-to-talk: a mute keeps it, so the talk key opens it at once', true, 'live'],
    ])('%s', async (_, keepCapture, afterMute) => {
      const room = await connected();
      const first = room.localParticipant.publications.get(Microphone)!.track!.media;
      await client.setMicEnabled(false, { keepCapture });
      expect(capture(room)).toBe(afterMute);
      await client.setMicEnabled(true, { keepCapture });
      expect(capture(room)).toBe('live');
      // Taken again only where it had ended.
      expect(room.localParticipant.publications.get(Microphone)!.track!.media === first).toBe(keepCapture);
    });

    it('ends it on deafen in voice activity, keeps it on deafen in push-to-talk', async () => {
      const room = await connected();
      await client.setDeafened(true);
      expect(capture(room)).toBe('ended');
      await client.setDeafened(false);
      await client.setMicEnabled(true, { keepCapture: true });
      await client.setDeafened(true);
      expect(capture(room)).toBe('live');
    });
  });

  it('does nothing to the microphone without a room', async () => {
    await expect(client.setMicEnabled(true)).resolves.toBeUndefined();
    await expect(client.setDeafened(true)).resolves.toBeUndefined();
    expect(client.participantCount()).toBe(0);
  });
});

describe("the user's own native share in the room", () => {
  it('is muted in every deafen state, not listed, not counted, and shown as the own tile', async () => {
    const room = await connected();
    const vera = room.join('u2', 'Вера');
    const share = room.join('me:screen', 'Я (экран)');
    room.subscribe(share, ScreenShare);
    room.subscribe(share, ScreenShareAudio);
    room.subscribe(vera, Microphone);

    const [shareSound, veraSound] = audioInBody();
    expect(shareSound.muted).toBe(true);
    expect(veraSound.muted).toBe(false);
    await client.setDeafened(true);
    await client.setDeafened(false);
    expect([shareSound.muted, veraSound.muted]).toEqual([true, false]);

    expect(client.participantCount()).toBe(2);
    const state = lastState();
    expect(state.participants.map((p) => [p.identity, p.isScreenSharing])).toEqual([
      ['me', true],
      ['u2', false],
    ]);
    expect(state.screenShares).toEqual([
      {
        identity: 'me',
        name: 'Я',
        track: share.getTrackPublication(ScreenShare)!.track!.mediaStreamTrack,
        audioIdentity: 'me:screen',
        paused: false,
      },
    ]);
  });

  it("leaves someone else's native share audible", async () => {
    const room = await connected();
    room.subscribe(room.join('u2:screen', 'Вера (экран)'), ScreenShareAudio);
    expect(audioInBody()[0].muted).toBe(false);
    expect(lastState().screenShares).toEqual([]);
    expect(lastState().participants.map((p) => p.identity)).toEqual(['me']);
  });
});

describe('volumes', () => {
  it('an own volume replaces the speaker volume; values are clamped', async () => {
    const room = await connected();
    const a = room.join('u2');
    const b = room.join('u3');
    client.setParticipantVolume('u2', 0.9);
    client.setVolume(0.5);
    expect(a.volumes.get(Microphone)).toBe(0.9);
    expect(b.volumes.get(Microphone)).toBe(0.5);
    expect(lastState().participants.map((p) => p.volume)).toEqual([1, 0.9, 0.5]);

    for (const [given, kept] of [
      [-0.2, 0],
      [1.7, 1],
      [Number.NaN, 0],
    ]) {
      client.setParticipantVolume('u3', given);
      expect(b.volumes.get(Microphone)).toBe(kept);
    }
    client.setVolume(3);
    expect(client.globalVolume).toBe(1);
    expect(client.effectiveVolume('nobody')).toBe(1);
  });

  it("gives a browser share's sound the person's one volume", async () => {
    const room = await connected();
    const vera = room.join('u2');
    room.subscribe(vera, Microphone);
    room.subscribe(vera, ScreenShareAudio);
    client.setParticipantVolume('u2', 0.3);
    client.setVolume(0.4);
    expect([vera.volumes.get(Microphone), vera.volumes.get(ScreenShareAudio)]).toEqual([0.3, 0.3]);
  });

  it("sets a native share's sound by its tile's identity, whichever source the helper publishes it under", async () => {
    const room = await connected();
    const vera = room.join('u2');
    room.subscribe(vera, Microphone);
    const share = room.join('u2:screen');
    client.setParticipantVolume('u2:screen', 0.3);
    expect([share.volumes.get(Microphone), share.volumes.get(ScreenShareAudio)]).toEqual([0.3, 0.3]);
    expect(vera.volumes.get(Microphone)).toBe(1);
  });

  it('gives a track that arrives later the volume set before, and keeps volumes across rooms', async () => {
    client.setParticipantVolume('u2', 0.6);
    await connected();
    await connected();
    const room = rooms.last();
    const vera = new FakeRemoteParticipant('u2');
    room.remoteParticipants.set('u2', vera);
    room.subscribe(vera, Microphone);
    expect(vera.volumes.get(Microphone)).toBe(0.6);
  });
});

describe('camera', () => {
  it('shows a remote camera until it is muted, and keeps the own muted camera as a paused tile', async () => {
    const room = await connected();
    const vera = room.join('u2', 'Вера');
    room.subscribe(vera, Camera);
    await client.setCameraEnabled(true);
    expect(lastState().cameras.map((t) => [t.identity, t.paused])).toEqual([
      ['me', false],
      ['u2', false],
    ]);

    vera.getTrackPublication(Camera)!.isMuted = true;
    room.localParticipant.getTrackPublication(Camera)!.isMuted = true;
    room.emit('trackMuted');
    expect(lastState().cameras.map((t) => [t.identity, t.paused])).toEqual([['me', true]]);
    expect(lastState().participants.map((p) => p.cameraEnabled)).toEqual([false, false]);
  });

  it('drops the tiles of a camera and a screen that their sender takes down', async () => {
    const room = await connected();
    const vera = room.join('u2', 'Вера');
    room.subscribe(vera, Camera);
    room.subscribe(vera, ScreenShare);
    expect([lastState().cameras.length, lastState().screenShares.length]).toEqual([1, 1]);
    room.unpublish(vera, Camera);
    room.unpublish(vera, ScreenShare);
    expect([lastState().cameras, lastState().screenShares]).toEqual([[], []]);
    expect(lastState().participants[1]).toMatchObject({ cameraEnabled: false, isScreenSharing: false });
  });

  it('unpublishes and stops the camera track when turned off', async () => {
    const room = await connected();
    await client.setCameraEnabled(true);
    const track = room.localParticipant.getTrackPublication(Camera)!.track!;
    await client.setCameraEnabled(false);
    expect(room.localParticipant.unpublished).toEqual([track.media]);
    expect(track.stopped).toBe(true);
    expect(room.localParticipant.cameraCalls).toEqual([true, false]);
    expect(lastState().cameras).toEqual([]);
  });

  it.each([
    ['refused by the user', true, 'NotAllowedError: Permission denied', []],
    ['closed picker', true, 'AbortError', []],
    ['cancelled', true, 'The request was cancelled', []],
    [
      'no device',
      true,
      'NotFoundError: Requested device not found',
      ['Камера не включилась: NotFoundError: Requested device not found'],
    ],
    ['failure when turning off', false, 'engine closed', ['Камера не выключилась: engine closed']],
  ])('%s', async (_, on, message, reported) => {
    const room = await connected();
    room.localParticipant.cameraScript = () => Promise.reject(new Error(message));
    const before = states.length;
    await client.setCameraEnabled(on);
    expect(errors).toEqual(reported);
    expect(states.length).toBe(before + 1);
  });
});

describe('an unexpected disconnect', () => {
  it('removes every audio element and reports not connected with the participants the room still has', async () => {
    const room = await connected();
    room.subscribe(room.join('u2'), Microphone);
    room.subscribe(room.join('u3'), Microphone);
    room.drop();
    expect(audioInBody()).toHaveLength(0);
    expect(client.audioEls.size).toBe(0);
    expect(lastState().connected).toBe(false);
    expect(lastState().participants.map((p) => p.identity)).toEqual(['me', 'u2', 'u3']);
    expect(client.room).toBe(room);
    expect(client.isConnected()).toBe(false);
  });
});

describe('a connection that is lost', () => {
  let lost: number;
  beforeEach(() => {
    lost = 0;
    client = new VoiceRoomClient(
      { onState: (s) => states.push(s), onError: (t) => errors.push(t), onLost: () => (lost += 1) },
      rooms.factory,
    );
  });

  it.each(['resume', 'restart'] as const)(
    'says so while the library reconnects (%s), and not once it is back',
    async (how) => {
      const room = await connected();
      room.subscribe(room.join('u2'), Microphone);
      room.loseConnection(how);
      expect(lastState()).toMatchObject({ connected: false, reconnecting: true });
      if (how === 'restart') room.join('u2');
      room.regainConnection();
      expect(lastState()).toMatchObject({ connected: true, reconnecting: false });
      expect(lastState().participants.map((p) => p.identity)).toEqual(['me', 'u2']);
      expect(lost).toBe(0);
    },
  );

  it.each([
    ['the library gave up reconnecting', undefined],
    ['the server shut down', DisconnectReason.SERVER_SHUTDOWN],
    ['the same user joined elsewhere', DisconnectReason.DUPLICATE_IDENTITY],
  ])('is reported once when the room ends without the page asking: %s', async (_, reason) => {
    const room = await connected();
    room.loseConnection();
    room.drop(reason);
    expect(lost).toBe(1);
    expect(lastState()).toMatchObject({ connected: false, reconnecting: false });
  });

  it("is not reported for the page's own leave, a failed connect, or a room that was replaced", async () => {
    const first = await connected();
    first.loseConnection();
    await client.disconnect();
    expect(first.disconnectCalls).toHaveLength(1);

    const replaced = await connected();
    await connected();
    replaced.drop();

    client = new VoiceRoomClient({ onState: () => {}, onError: () => {}, onLost: () => (lost += 1) }, (o) => {
      const room = rooms.factory(o);
      room.connectScript = async () => {
        room.drop(DisconnectReason.JOIN_FAILURE);
        throw new Error('could not establish pc connection');
      };
      return room;
    });
    await expect(client.connect('wss://m', 't')).rejects.toThrow('could not establish pc connection');
    expect(lost).toBe(0);
  });
});

describe('devices', () => {
  it('switches a changed input or output at once and leaves a return to the default for the next join', async () => {
    const room = await connected();
    await client.applyPrefs({ inputDeviceId: 'mic-2', outputDeviceId: 'spk-2' });
    await client.applyPrefs({ inputDeviceId: 'mic-2' });
    await client.applyPrefs({ inputDeviceId: undefined, echoCancellation: false });
    expect(room.devices).toEqual([
      ['audioinput', 'mic-2'],
      ['audiooutput', 'spk-2'],
    ]);
    room.deviceScript = () => Promise.reject(new Error('NotReadableError'));
    await expect(client.applyPrefs({ inputDeviceId: 'mic-3' })).resolves.toBeUndefined();
    expect(client.prefs).toEqual({
      noiseSuppression: true,
      echoCancellation: false,
      autoGainControl: true,
      inputDeviceId: 'mic-3',
      outputDeviceId: 'spk-2',
    });
  });

  it('only remembers the prefs without a room', async () => {
    await client.applyPrefs({ inputDeviceId: 'mic-5' });
    await connected();
    expect(rooms.last().devices).toEqual([]);
    expect(rooms.last().options.audioCaptureDefaults?.deviceId).toBe('mic-5');
  });
});

describe('snapshots while a join is under way', () => {
  it('reads the room as it is at each event', async () => {
    const gate = deferred();
    client = new VoiceRoomClient({ onState: (s) => states.push(s), onError: () => {} }, (o) => {
      const room = rooms.factory(o);
      room.connectScript = () => gate.promise;
      return room;
    });
    const joining = client.connect('wss://m', 't');
    const room = rooms.last();
    room.join('u2');
    expect(lastState().connected).toBe(false);
    gate.resolve();
    await joining;
    expect(lastState()).toMatchObject({ connected: true, participants: [{ identity: 'me' }, { identity: 'u2' }] });
  });
});
