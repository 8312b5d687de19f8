import { Track } from 'livekit-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hasPendingNoticeTimer, useNoticeStore } from '../core/notices';
import { usePresenceStore } from '../core/presence/presence';
import { signOut } from '../core/session/session';
import { useAppStore } from '../core/store';
import { deferred, fakeFetch, flush, routes, type Reply } from '../core/testing/fakeFetch';
import { installFakeShell, removeFakeShell } from '../framework/test/fakeShell';
import type { Channel } from '../core/records';
import { fakeRooms, FakeMediaTrack, FakeRemoteParticipant, type FakeRoom } from './testing/fakeRoom';
import { VoiceRoomClient } from './room/VoiceRoomClient';
import {
  currentVoiceClient,
  endVoiceSession,
  initialVoiceSession,
  inVoiceCall,
  joinVoice,
  leaveVoice,
  loadVoicePrefs,
  resetVoiceSessionForTests,
  setSpeakerVolume,
  setUserVolume,
  setVoiceInputMode,
  startVoiceSession,
  toggleDeafen,
  toggleMute,
  updateVoicePrefs,
  useVoiceStore,
  VOICE_CHANNEL_KEY,
  type VoiceSessionState,
} from './voiceSession';
import { useActiveServerStore } from '../servers/activeServer';

const sounds = vi.hoisted(() => [] as string[]);
vi.mock('../core/sounds', async (original) => ({
  ...(await original<typeof import('../core/sounds')>()),
  playSound: (event: string) => sounds.push(event),
}));

const { Microphone, ScreenShare } = Track.Source;

const voiceChannel = (id: string, extra: Partial<Channel> = {}): Channel => ({
  id,
  server_id: 's1',
  name: `Эфир ${id}`,
  channel_type: 'voice',
  ...extra,
});

let rooms: ReturnType<typeof fakeRooms>;
let stop: (() => void) | null;
/** What the next room holds before the user arrives. */
let others: string[];
let tokenReply: Reply | (() => Promise<Reply>);

const notice = () => useNoticeStore.getState().notice;
const voice = () => useVoiceStore.getState();
const room = (): FakeRoom => rooms.last();

/** A join's failure is the plain notice: it stays until the joining notice's 15,000 ms run out. */
function expectGoneWithJoiningNotice(text: string) {
  expect(notice()).toBe(text);
  expect(hasPendingNoticeTimer()).toBe(true);
  vi.advanceTimersByTime(14_999);
  expect(notice()).toBe(text);
  vi.advanceTimersByTime(1);
  expect(notice()).toBeNull();
}

beforeEach(() => {
  sounds.length = 0;
  others = [];
  tokenReply = { json: { url: 'wss://media.test', token: 'lk-secret' } };
  rooms = fakeRooms('me');
  resetVoiceSessionForTests(
    (callbacks) =>
      new VoiceRoomClient(callbacks, (options) => {
        const created = rooms.factory(options);
        for (const id of others) created.remoteParticipants.set(id, new FakeRemoteParticipant(id));
        return created;
      }),
  );
  vi.stubGlobal('RTCPeerConnection', class {});
  fakeFetch(
    routes({
      'POST /channels/v1/voice-token': () => (typeof tokenReply === 'function' ? tokenReply() : tokenReply),
      'POST /channels/v2/voice-token': { json: { url: 'wss://media.test', token: 'lk-2' } },
      'POST /auth/logout': { status: 204 },
    }),
  );
  useAppStore.setState({
    session: { accessToken: 'acc', refreshToken: 'ref' },
    user: { id: 'me', username: 'demo', discriminator: '0001', email: 'demo@zorvant.test', verified: true },
    activeChannelId: 't1',
  });
  useActiveServerStore.setState({
    channels: [
      voiceChannel('v1'),
      voiceChannel('v2', { user_limit: 2 }),
      { id: 't1', server_id: 's1', name: 'общий', channel_type: 'text' },
    ],
  });
  useNoticeStore.setState({ notice: null });
  stop = startVoiceSession();
});
afterEach(() => {
  stop?.();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeShell();
  document.body.innerHTML = '';
});

describe('stored values', () => {
  it('reads a first start with empty storage as the defaults', () => {
    expect(initialVoiceSession()).toMatchObject({
      voiceMuted: false,
      voiceDeafened: false,
      voiceVolume: 80,
      voiceInputMode: 'vad',
      pttKey: '',
      voicePrefs: { noiseSuppression: true, echoCancellation: true, autoGainControl: true },
      voiceAutoSensitivity: true,
    });
  });

  it.each([
    ['zorvant_voice_volume', 'abc', 'voiceVolume', 80],
    ['zorvant_voice_volume', '150', 'voiceVolume', 100],
    ['zorvant_voice_volume', '-3', 'voiceVolume', 0],
    ['zorvant_voice_volume', '35', 'voiceVolume', 35],
    ['zorvant_voice_input_mode', 'PTT', 'voiceInputMode', 'vad'],
    ['zorvant_voice_input_mode', 'ptt', 'voiceInputMode', 'ptt'],
    ['zorvant_voice_muted', 'TRUE', 'voiceMuted', false],
    ['zorvant_voice_deafened', 'true', 'voiceDeafened', true],
    ['zorvant_ptt_key', 'F8', 'pttKey', 'F8'],
    ['zorvant_voice_auto_sensitivity', '0', 'voiceAutoSensitivity', true],
    ['zorvant_voice_auto_sensitivity', 'false', 'voiceAutoSensitivity', false],
  ] as const)('%s = %j reads as %s %j', (key, stored, field, value) => {
    localStorage.setItem(key, stored);
    expect(initialVoiceSession()[field]).toBe(value);
  });

  it.each([
    ['nothing stored', null, {}],
    [
      'a partial record',
      '{"noiseSuppression":false,"outputDeviceId":"spk-1"}',
      { noiseSuppression: false, outputDeviceId: 'spk-1' },
    ],
    ['device ids that are not texts', '{"inputDeviceId":5,"outputDeviceId":null}', {}],
    ['a filter that is not a flag', '{"echoCancellation":"no","autoGainControl":false}', { autoGainControl: false }],
    ['text that is not JSON', '{oops', {}],
    ['JSON that is not an object', '[true]', {}],
  ])('voice prefs from %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem('zorvant_voice_prefs', stored);
    expect(loadVoicePrefs()).toEqual({
      noiseSuppression: true,
      echoCancellation: true,
      autoGainControl: true,
      ...expected,
    });
  });

  it('writes the five values at start and on change, and removes the talk key while none is set', () => {
    stop?.();
    localStorage.setItem('zorvant_ptt_key', '');
    localStorage.setItem(VOICE_CHANNEL_KEY, 'v1');
    useVoiceStore.setState(initialVoiceSession());
    stop = startVoiceSession();
    // The voice's own keys (the channel lists of the fixture are noted under a key of their own).
    const voiceKeys = Object.fromEntries(
      Object.entries({ ...localStorage }).filter(
        ([key]) => key.startsWith('zorvant_voice') || key === 'zorvant_ptt_key',
      ),
    );
    expect(voiceKeys).toEqual({
      zorvant_voice_muted: 'false',
      zorvant_voice_deafened: 'false',
      zorvant_voice_volume: '80',
      zorvant_voice_input_mode: 'vad',
    });
    useVoiceStore.setState({ pttKey: 'KeyV', voiceInputMode: 'ptt' });
    setSpeakerVolume(55);
    expect(localStorage.getItem('zorvant_ptt_key')).toBe('KeyV');
    expect(localStorage.getItem('zorvant_voice_input_mode')).toBe('ptt');
    expect(localStorage.getItem('zorvant_voice_volume')).toBe('55');
  });

  it('writes the prefs record and hands it to the room', async () => {
    await joinVoice('v1');
    await updateVoicePrefs({ inputDeviceId: 'mic-7' });
    expect(JSON.parse(localStorage.getItem('zorvant_voice_prefs')!)).toEqual({
      noiseSuppression: true,
      echoCancellation: true,
      autoGainControl: true,
      inputDeviceId: 'mic-7',
    });
    expect(room().devices).toEqual([['audioinput', 'mic-7']]);
  });
});

describe('joinVoice', () => {
  it('joins with the service token, makes the channel active and says so', async () => {
    const notices: (string | null)[] = [];
    const unsubscribe = useNoticeStore.subscribe((s) => notices.push(s.notice));
    await joinVoice('v1');
    unsubscribe();
    expect(room().connectCalls).toEqual([{ url: 'wss://media.test', token: 'lk-secret', opts: undefined }]);
    expect(room().localParticipant.micCalls).toEqual([true]);
    expect(useAppStore.getState().activeChannelId).toBe('v1');
    expect(voice()).toMatchObject({ joinedVoiceChannelId: 'v1', voiceJoining: false });
    expect(notices).toEqual([
      'Подключаюсь к голосовому каналу: Эфир v1…',
      'Вы подключились к голосовому каналу: Эфир v1',
    ]);
    expect(sounds).toEqual(['voice-join']);
    expect(currentVoiceClient()?.globalVolume).toBe(0.8);
  });

  it('joins the active channel when none is named', async () => {
    useAppStore.setState({ activeChannelId: 'v1' });
    await joinVoice();
    expect(voice().joinedVoiceChannelId).toBe('v1');
  });

  it.each<[string, Partial<VoiceSessionState>, boolean]>([
    ['voice activity', {}, true],
    ['muted', { voiceMuted: true }, false],
    ['deafened', { voiceMuted: true, voiceDeafened: true }, false],
    ['push-to-talk', { voiceInputMode: 'ptt', pttKey: 'KeyV' }, false],
  ])('joins with the microphone for %s: %j', async (_, flags, on) => {
    useVoiceStore.setState(flags);
    await joinVoice('v1');
    expect(room().localParticipant.micCalls[0]).toBe(on);
    if (flags.voiceDeafened) expect(currentVoiceClient()?.deafened).toBe(true);
  });

  it('refuses a channel that is not a voice channel of the list', async () => {
    await joinVoice('t1');
    expect(notice()).toBe('Выберите голосовой канал');
    expect(rooms.rooms).toHaveLength(0);
  });

  it('does nothing without a session or while a join runs', async () => {
    useAppStore.setState({ session: null });
    await joinVoice('v1');
    expect(notice()).toBeNull();
    useAppStore.setState({ session: { accessToken: 'acc', refreshToken: 'ref' } });
    const gate = deferred<Reply>();
    tokenReply = () => gate.promise;
    const first = joinVoice('v1');
    await joinVoice('v2');
    gate.resolve({ json: { url: 'wss://m', token: 't' } });
    await first;
    expect(rooms.rooms).toHaveLength(1);
    expect(voice().joinedVoiceChannelId).toBe('v1');
  });

  it('explains a web view without RTCPeerConnection and asks for no token', async () => {
    vi.stubGlobal('RTCPeerConnection', undefined);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await joinVoice('v1');
    expect(notice()).toBe(
      'Голосовая связь недоступна: вебвью не выставляет RTCPeerConnection (защищённый контекст: нет, origin: http://localhost:3000, ' +
        'доступ к устройствам: нет). Это ограничение окна приложения, а не системы — пришлите эту строку в поддержку.',
    );
    expect(logged.mock.calls[0][0]).toBe('[voice] RTCPeerConnection отсутствует:');
    expect(Object.keys(logged.mock.calls[0][1] as object)).toEqual([
      'isSecureContext',
      'origin',
      'userAgent',
      'hasMediaDevices',
    ]);
    expect(voice().joinedVoiceChannelId).toBeNull();
    logged.mockRestore();
  });

  it("leaves a full room again, and the plain notice goes with the joining notice's timer", async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    others = ['u2', 'u3'];
    await joinVoice('v2');
    expect(room().disconnectCalls).toHaveLength(1);
    expect(voice().joinedVoiceChannelId).toBeNull();
    expect(sounds).not.toContain('voice-join');
    expectGoneWithJoiningNotice('Канал заполнен: лимит 2 участников');
  });

  it('lets the user in up to the limit', async () => {
    others = ['u2'];
    await joinVoice('v2');
    expect(voice().joinedVoiceChannelId).toBe('v2');
  });

  it.each([
    [
      'the token request fails',
      { status: 403, json: { error: { message: 'Нет доступа к каналу' } } },
      'Нет доступа к каналу',
    ],
    ['the token answer has no address', { json: { token: 'x' } }, 'сервис не выдал доступ к голосовому каналу'],
  ])('shows one plain failure when %s, gone with the joining notice', async (_, reply, message) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    tokenReply = reply;
    await joinVoice('v1');
    expect(voice()).toMatchObject({ joinedVoiceChannelId: null, voiceJoining: false });
    expectGoneWithJoiningNotice(`Не удалось подключиться к голосу: ${message}`);
  });

  it('leaves the room when connecting fails', async () => {
    resetVoiceSessionForTests(
      (callbacks) =>
        new VoiceRoomClient(callbacks, (options) => {
          const created = rooms.factory(options);
          created.connectScript = () => Promise.reject(new Error('signal timeout'));
          return created;
        }),
    );
    await joinVoice('v1');
    expect(notice()).toBe('Не удалось подключиться к голосу: signal timeout');
    expect(room().disconnectCalls).toHaveLength(1);
    expect(currentVoiceClient()?.room).toBeNull();
  });

  it('plays user-join once for a room where others already talk, and user-leave before voice-leave', async () => {
    others = ['u2', 'u3'];
    await joinVoice('v1');
    expect(sounds).toEqual(['user-join', 'voice-join']);
    sounds.length = 0;
    await leaveVoice();
    expect(sounds).toEqual(['user-leave', 'voice-leave']);
    expect(notice()).toBe('Вы вышли из голосового канала: Эфир v1');
  });

  it('plays user-join and user-leave as others come and go', async () => {
    await joinVoice('v1');
    const vera = room().join('u2');
    room().remoteParticipants.delete(vera.identity);
    room().emit('participantDisconnected');
    expect(sounds).toEqual(['voice-join', 'user-join', 'user-leave']);
  });

  it('stops quietly when the user leaves while the token is on its way', async () => {
    const gate = deferred<Reply>();
    tokenReply = () => gate.promise;
    const joining = joinVoice('v1');
    await flush();
    await leaveVoice();
    gate.resolve({ json: { url: 'wss://m', token: 't' } });
    await joining;
    expect(rooms.rooms).toHaveLength(0);
    expect(sounds).toEqual(['voice-leave']);
    expect(voice()).toMatchObject({ joinedVoiceChannelId: null, voiceJoining: false });
  });

  it('applies a mute made while the room was connecting', async () => {
    const gate = deferred();
    resetVoiceSessionForTests(
      (callbacks) =>
        new VoiceRoomClient(callbacks, (options) => {
          const created = rooms.factory(options);
          created.connectScript = () => gate.promise;
          return created;
        }),
    );
    const joining = joinVoice('v1');
    await vi.waitFor(() => expect(rooms.rooms).toHaveLength(1));
    toggleMute(true);
    gate.resolve();
    await joining;
    await flush();
    expect(room().localParticipant.micCalls).toEqual([true, false]);
  });
});

describe('mute and deafen', () => {
  it('switches the microphone of a connected room with mute, with sounds', async () => {
    await joinVoice('v1');
    sounds.length = 0;
    toggleMute(true);
    toggleMute(false);
    await flush();
    expect(room().localParticipant.micCalls).toEqual([true, false, true]);
    expect(sounds).toEqual(['mute', 'unmute']);
  });

  it('ends the capture of a muted microphone in voice activity, and keeps it for the talk key', async () => {
    await joinVoice('v1');
    const capture = () => room().localParticipant.publications.get(Track.Source.Microphone)!.track!.media.readyState;
    toggleMute(true);
    await flush();
    expect(capture()).toBe('ended');
    toggleMute(false);
    await flush();
    expect(capture()).toBe('live');
    // Push-to-talk closes the microphone at once and keeps capturing behind it.
    setVoiceInputMode('ptt');
    await flush();
    expect(room().localParticipant.micCalls.at(-1)).toBe(false);
    expect(capture()).toBe('live');
    setVoiceInputMode('vad');
  });

  it('deafen mutes too and plays only its own sound; undeafen leaves the user muted', async () => {
    await joinVoice('v1');
    sounds.length = 0;
    await toggleDeafen(true);
    expect(voice()).toMatchObject({ voiceDeafened: true, voiceMuted: true });
    expect(sounds).toEqual(['deafen']);
    await toggleDeafen(false);
    expect(voice()).toMatchObject({ voiceDeafened: false, voiceMuted: true });
    expect(sounds).toEqual(['deafen', 'undeafen']);
    // Only the join turned the microphone on.
    expect(room().localParticipant.micCalls.lastIndexOf(true)).toBe(0);
  });

  it('touches no room that is not connected, and swallows a refused switch', async () => {
    await joinVoice('v1');
    room().localParticipant.micScript = () => Promise.reject(new Error('device lost'));
    toggleMute(true);
    await flush();
    room().loseConnection();
    const calls = room().localParticipant.micCalls.length;
    toggleMute(false);
    await toggleDeafen(true).catch(() => undefined);
    expect(room().localParticipant.micCalls.length).toBe(calls + 1); // only the deafen's own call
  });

  it('clears mute and deafen on leaving, without their sounds', async () => {
    await joinVoice('v1');
    await toggleDeafen(true);
    sounds.length = 0;
    await leaveVoice();
    expect(voice()).toMatchObject({ voiceMuted: false, voiceDeafened: false, joinedVoiceChannelId: null });
    expect(sounds).toEqual(['voice-leave']);
  });
});

describe('volumes', () => {
  it("holds one volume per identity, a native share's tile included, on the page and in the room", async () => {
    others = ['u2', 'u2:screen'];
    await joinVoice('v1');
    const vera = room().remoteParticipants.get('u2')!;
    const share = room().remoteParticipants.get('u2:screen')!;
    setUserVolume('u2', 40);
    setUserVolume('u2:screen', 150);
    setSpeakerVolume(50);
    expect(voice().participantVolumes).toEqual({ u2: 40, 'u2:screen': 100 });
    expect(voice().voiceVolume).toBe(50);
    expect([vera.volumes.get(Microphone), vera.volumes.get(Track.Source.ScreenShareAudio)]).toEqual([0.4, 0.4]);
    expect(share.volumes.get(Track.Source.ScreenShareAudio)).toBe(1);
  });
});

describe('ways out of the session', () => {
  it('signing out leaves the room, ends the browser share and forgets the volumes of other people', async () => {
    await joinVoice('v1');
    setUserVolume('u2', 30);
    setUserVolume('u2:screen', 20);
    const capture = new FakeMediaTrack('video');
    await room().localParticipant.publishTrack(capture.asTrack, { source: ScreenShare });
    await signOut();
    await flush();
    expect(capture.readyState).toBe('ended');
    expect(room().localParticipant.unpublished).toEqual([capture]);
    expect(room().disconnectCalls).toEqual([undefined]);
    expect(voice()).toMatchObject({ joinedVoiceChannelId: null, voiceMuted: false, voiceDeafened: false });
    expect(voice().voiceRoomState.connected).toBe(false);
    expect(voice().participantVolumes).toEqual({});
    expect(currentVoiceClient()?.effectiveVolume('u2')).toBe(0.8);
  });

  it('inside the shell on Windows, leaving and signing out stop the native share too', async () => {
    const shell = installFakeShell();
    shell.answers.set('stop_native_screen_share', () => null);
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Windows NT 10.0; Win64; x64)');
    await joinVoice('v1');
    await leaveVoice();
    await joinVoice('v1');
    await signOut();
    await vi.waitFor(() =>
      expect(shell.calls.map((c) => c.command)).toEqual(['stop_native_screen_share', 'stop_native_screen_share']),
    );
  });

  it('does not call the native stop outside Windows', async () => {
    const shell = installFakeShell();
    await joinVoice('v1');
    await leaveVoice();
    await flush();
    expect(shell.calls).toEqual([]);
  });

  it("leaves quietly when the shell's window closes, and tells the shell of the call only while it runs", async () => {
    expect(inVoiceCall()).toBe(false);
    await joinVoice('v1');
    expect(inVoiceCall()).toBe(true);
    toggleMute(true);
    sounds.length = 0;
    useNoticeStore.setState({ notice: null });
    void endVoiceSession();
    await flush();
    expect(room().disconnectCalls).toHaveLength(1);
    expect(voice()).toMatchObject({ joinedVoiceChannelId: null, voiceMuted: false, voiceDeafened: false });
    expect([sounds, notice()]).toEqual([[], null]);
    expect(inVoiceCall()).toBe(false);
  });

  it('a disconnect that stalls leaves no hidden window counted as in voice: each step starts at once', async () => {
    await joinVoice('v1');
    toggleMute(true);
    localStorage.setItem(VOICE_CHANNEL_KEY, 'v1');
    const stalled = new Promise<void>(() => undefined);
    const disconnect = vi.spyOn(room(), 'disconnect').mockReturnValue(stalled);
    vi.spyOn(room().localParticipant, 'unpublishTrack').mockReturnValue(stalled as never);
    void endVoiceSession();
    expect(disconnect).toHaveBeenCalledTimes(1);
    expect(voice()).toMatchObject({ joinedVoiceChannelId: null, voiceMuted: false, voiceDeafened: false });
    expect(localStorage.getItem(VOICE_CHANNEL_KEY)).toBeNull();
    expect(inVoiceCall()).toBe(false);
  });

  it('keeps the call while the room reconnects, and leaves as a leave does when it is lost for good', async () => {
    others = ['u2'];
    await joinVoice('v1');
    toggleMute(true);
    const capture = new FakeMediaTrack('video');
    await room().localParticipant.publishTrack(capture.asTrack, { source: ScreenShare });
    localStorage.setItem(VOICE_CHANNEL_KEY, 'v1');
    sounds.length = 0;
    useNoticeStore.setState({ notice: null });

    // Getting the connection back, the others leave the room and are announced again: no sounds.
    room().loseConnection('restart');
    expect(voice()).toMatchObject({ joinedVoiceChannelId: 'v1', voiceMuted: true });
    expect(voice().voiceRoomState.reconnecting).toBe(true);
    room().join('u2');
    room().regainConnection();
    expect(voice().voiceRoomState).toMatchObject({ connected: true, reconnecting: false });
    expect([sounds, notice()]).toEqual([[], null]);

    room().loseConnection();
    room().drop();
    await flush();
    expect(voice()).toMatchObject({ joinedVoiceChannelId: null, voiceMuted: false, voiceDeafened: false });
    expect(capture.readyState).toBe('ended');
    expect(localStorage.getItem(VOICE_CHANNEL_KEY)).toBeNull();
    expect(sounds).toEqual(['user-leave', 'voice-leave']);
    expect(notice()).toBe('Связь с голосовым каналом потеряна');
    expect(hasPendingNoticeTimer()).toBe(false);

    // A later join is a fresh call.
    await joinVoice('v1');
    expect(rooms.rooms).toHaveLength(2);
    expect(voice()).toMatchObject({ joinedVoiceChannelId: 'v1' });
    expect(voice().voiceRoomState.connected).toBe(true);
  });

  it('says nothing of a lost room after the user left it', async () => {
    await joinVoice('v1');
    const left = room();
    await leaveVoice();
    sounds.length = 0;
    left.drop();
    await flush();
    expect(sounds).toEqual([]);
    expect(notice()).toBe('Вы вышли из голосового канала: Эфир v1');
  });

  it.each(['beforeunload', 'pagehide'])('%s ends the room and removes the stored channel', async (event) => {
    await joinVoice('v1');
    localStorage.setItem(VOICE_CHANNEL_KEY, 'v1');
    window.dispatchEvent(new Event(event));
    await flush();
    expect(room().disconnectCalls).toHaveLength(1);
    expect(localStorage.getItem(VOICE_CHANNEL_KEY)).toBeNull();
  });

  it('marks the presence as streaming while the own share is in the room', async () => {
    await joinVoice('v1');
    const capture = new FakeMediaTrack('video');
    await room().localParticipant.publishTrack(capture.asTrack, { source: ScreenShare });
    room().emit('localTrackPublished');
    expect(usePresenceStore.getState().streaming).toBe(true);
    await leaveVoice();
    expect(usePresenceStore.getState().streaming).toBe(false);
  });
});
