/**
 * The page's voice session: the joined channel, the one room client and the page's copy of its
 * snapshot, joining and leaving, mute, deafen, volumes, camera and the stored voice preferences.
 * The room client and the room library load on the first join, as a chunk of their own.
 */
import { declareStore } from '../core/declareStore';
import { api, errorText } from '../core/api';
import { clearTimedNotice, setNotice, showNotice } from '../core/notices';
import { isOwnScreenShared, setStreaming } from '../core/presence/presence';
import { isShell } from '../framework/global';
import { playSound } from '../core/sounds';
import { loadClampedNumber, readStorage, removeStorage, writeStorage } from '../core/storage';
import { useAppStore } from '../core/store';
import { useActiveServerStore } from '../servers/activeServer';
import type { Channel } from '../core/records';
import { stopNativeShare } from './screen/nativeShare';
import { startMicrophoneRule, type MicrophoneRule, type VoiceInputMode } from './microphoneRule';
import { defaultVoicePrefs, emptyVoiceState, type VoicePrefs, type VoiceState, type VoiceToken } from './model';
import type { VoiceCallbacks, VoiceRoomClient } from './room/VoiceRoomClient';

export const VOICE_MUTED_KEY = 'zorvant_voice_muted';
export const VOICE_DEAFENED_KEY = 'zorvant_voice_deafened';
export const VOICE_VOLUME_KEY = 'zorvant_voice_volume';
export const VOICE_INPUT_MODE_KEY = 'zorvant_voice_input_mode';
export const PTT_KEY_KEY = 'zorvant_ptt_key';
export const VOICE_PREFS_KEY = 'zorvant_voice_prefs';
export const VOICE_AUTO_SENSITIVITY_KEY = 'zorvant_voice_auto_sensitivity';
export const VOICE_CHANNEL_KEY = 'zorvant_voice_channel_id';

export const VOICE_LOST = 'Связь с голосовым каналом потеряна';

const JOINING_NOTICE_MS = 15_000;
const DEFAULT_USER_LIMIT = 99;

export interface VoiceSessionState {
  joinedVoiceChannelId: string | null;
  voiceRoomState: VoiceState;
  voiceJoining: boolean;
  voiceMuted: boolean;
  voiceDeafened: boolean;
  /** Speaker volume, 0..100. */
  voiceVolume: number;
  voiceInputMode: VoiceInputMode;
  /** The key event `code` of the talk key; empty when none. */
  pttKey: string;
  voicePrefs: VoicePrefs;
  voiceAutoSensitivity: boolean;
  /** Volume per participant identity (a tile's `audioIdentity` included), 0..100. */
  participantVolumes: Record<string, number>;
  lastRemoteIdentities: string[];
}

/** The stored prefs laid over the defaults; a field of the wrong type keeps its default. */
export function loadVoicePrefs(): VoicePrefs {
  const prefs: VoicePrefs = { ...defaultVoicePrefs };
  const text = readStorage(VOICE_PREFS_KEY);
  if (!text) return prefs;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return prefs;
  }
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return prefs;
  const record = stored as Record<string, unknown>;
  for (const flag of ['noiseSuppression', 'echoCancellation', 'autoGainControl'] as const) {
    if (typeof record[flag] === 'boolean') prefs[flag] = record[flag];
  }
  for (const device of ['inputDeviceId', 'outputDeviceId'] as const) {
    if (typeof record[device] === 'string') prefs[device] = record[device];
  }
  return prefs;
}

/** The session as a fresh page reads it from storage. */
export function initialVoiceSession(): VoiceSessionState {
  return {
    joinedVoiceChannelId: null,
    voiceRoomState: emptyVoiceState(),
    voiceJoining: false,
    voiceMuted: readStorage(VOICE_MUTED_KEY) === 'true',
    voiceDeafened: readStorage(VOICE_DEAFENED_KEY) === 'true',
    voiceVolume: loadClampedNumber(VOICE_VOLUME_KEY, 80, 0, 100),
    voiceInputMode: readStorage(VOICE_INPUT_MODE_KEY) === 'ptt' ? 'ptt' : 'vad',
    pttKey: readStorage(PTT_KEY_KEY) ?? '',
    voicePrefs: loadVoicePrefs(),
    voiceAutoSensitivity: readStorage(VOICE_AUTO_SENSITIVITY_KEY) !== 'false',
    participantVolumes: {},
    lastRemoteIdentities: [],
  };
}

export const useVoiceStore = declareStore<VoiceSessionState>('voice', {
  // Every way out of a session ends voice and forgets the account's volumes of other people.
  sample: { participantVolumes: { u2: 50 }, lastRemoteIdentities: ['u2'] },
  signOut: () => {
    void endVoiceSession().then(() => {
      client?.participantVolumes.clear();
      useVoiceStore.setState({ participantVolumes: {}, lastRemoteIdentities: [] });
    });
  },
})(() => initialVoiceSession());

/** The joined channel while it is in the active server's loaded list. */
export function joinedVoiceChannel(channels: readonly Channel[], joinedId: string | null): Channel | undefined {
  return joinedId === null ? undefined : channels.find((c) => c.id === joinedId && c.channel_type === 'voice');
}

/** Inside the shell on Windows a screen share goes through the native helper. */
export function isNativeShareEnvironment(): boolean {
  return isShell() && navigator.userAgent.includes('Windows');
}

// ---------------------------------------------------------------------------------------------
// The room client: one per page, created at the first join.

type ClientFactory = (callbacks: VoiceCallbacks) => VoiceRoomClient | Promise<VoiceRoomClient>;

const loadClient: ClientFactory = async (callbacks) => {
  const { VoiceRoomClient } = await import('./room/VoiceRoomClient');
  return new VoiceRoomClient(callbacks);
};

let createClient: ClientFactory = loadClient;
let client: VoiceRoomClient | null = null;
let clientLoad: Promise<VoiceRoomClient> | null = null;

function remoteIdentities(state: VoiceState): string[] {
  return state.participants.filter((p) => !p.isLocal).map((p) => p.identity);
}

const callbacks: VoiceCallbacks = {
  onState(snapshot) {
    const previous = useVoiceStore.getState().lastRemoteIdentities;
    // While the room reconnects the others drop out of it and come back: nobody joins or leaves audibly.
    const current = snapshot.reconnecting ? previous : remoteIdentities(snapshot);
    if (previous.length > 0 || current.length > 0) {
      if (current.some((id) => !previous.includes(id))) playSound('user-join');
      else if (previous.some((id) => !current.includes(id))) playSound('user-leave');
    }
    useVoiceStore.setState({ lastRemoteIdentities: current, voiceRoomState: snapshot });
    setStreaming(isOwnScreenShared(snapshot.screenShares, useAppStore.getState().user?.id));
  },
  onError: (text) => setNotice(text),
  onLost: () => void leaveLostVoice(),
};

export function getVoiceClient(): Promise<VoiceRoomClient> {
  if (!clientLoad) {
    clientLoad = Promise.resolve(createClient(callbacks)).then(
      (created) => (client = created),
      (error: unknown) => {
        // A chunk that failed to load (offline) is tried again at the next join.
        clientLoad = null;
        throw error;
      },
    );
  }
  return clientLoad;
}

/** The client once it exists; the operations that only adjust a running room use this. */
export function currentVoiceClient(): VoiceRoomClient | null {
  return client;
}

/** Tests: how the client is made, and a fresh page's session. */
export function resetVoiceSessionForTests(factory: ClientFactory = loadClient): void {
  createClient = factory;
  client = null;
  clientLoad = null;
  joinAttempt += 1;
  useVoiceStore.setState(initialVoiceSession(), true);
}

// ---------------------------------------------------------------------------------------------
// Joining and leaving.

// Bumped by every join and every way out, so a join that is overtaken stops where it stands.
let joinAttempt = 0;
let microphoneRule: MicrophoneRule | null = null;

function hasPeerConnection(): boolean {
  const scope = window as unknown as Record<string, unknown>;
  return typeof scope.RTCPeerConnection !== 'undefined' || typeof scope.webkitRTCPeerConnection !== 'undefined';
}

function reportNoPeerConnection(): void {
  const hasMediaDevices = typeof navigator.mediaDevices !== 'undefined';
  const facts = [
    `защищённый контекст: ${window.isSecureContext ? 'да' : 'нет'}`,
    `origin: ${window.location.origin}`,
    `доступ к устройствам: ${hasMediaDevices ? 'есть' : 'нет'}`,
  ];
  setNotice(
    `Голосовая связь недоступна: вебвью не выставляет RTCPeerConnection (${facts.join(', ')}). ` +
      'Это ограничение окна приложения, а не системы — пришлите эту строку в поддержку.',
  );
  console.error('[voice] RTCPeerConnection отсутствует:', {
    isSecureContext: window.isSecureContext,
    origin: window.location.origin,
    userAgent: navigator.userAgent,
    hasMediaDevices,
  });
}

function voiceTokenOf(answer: unknown): VoiceToken {
  const { url, token } = (answer ?? {}) as Record<string, unknown>;
  if (typeof url !== 'string' || url === '' || typeof token !== 'string' || token === '') {
    throw new Error('сервис не выдал доступ к голосовому каналу');
  }
  return { url, token };
}

function micFlagAtJoin(s: VoiceSessionState): boolean {
  return s.voiceInputMode === 'vad' && !s.voiceMuted && !s.voiceDeafened;
}

/** Switches the microphone of a connected room; anything else waits for the next change. */
function setMicrophone(on: boolean): void {
  const running = client;
  if (!running || !running.isConnected()) return;
  // Push-to-talk keeps the capture between presses, so that the talk key opens it at once.
  const keepCapture = useVoiceStore.getState().voiceInputMode === 'ptt';
  running.setMicEnabled(on, { keepCapture }).catch(() => undefined);
}

export async function joinVoice(channelId?: string | null): Promise<void> {
  const app = useAppStore.getState();
  const accessToken = app.session?.accessToken;
  if (!accessToken || useVoiceStore.getState().voiceJoining) return;
  const id = channelId ?? app.activeChannelId;
  const channel = useActiveServerStore.getState().channels.find((c) => c.id === id && c.channel_type === 'voice');
  if (!channel) {
    setNotice('Выберите голосовой канал');
    return;
  }
  app.setActiveChannelId(channel.id);
  if (!hasPeerConnection()) {
    reportNoPeerConnection();
    return;
  }

  const attempt = ++joinAttempt;
  const overtaken = () => attempt !== joinAttempt;
  useVoiceStore.setState({ voiceJoining: true, joinedVoiceChannelId: channel.id });
  showNotice(`Подключаюсь к голосовому каналу: ${channel.name}…`, JOINING_NOTICE_MS);
  let joined: VoiceRoomClient | null = null;
  try {
    const { url, token } = voiceTokenOf(await api.voiceToken(accessToken, channel.id));
    if (overtaken()) return;
    joined = await getVoiceClient();
    if (overtaken()) return;
    await joined.applyPrefs(useVoiceStore.getState().voicePrefs);
    const micAtJoin = micFlagAtJoin(useVoiceStore.getState());
    await joined.connect(url, token, micAtJoin);
    if (overtaken()) return;
    if (useVoiceStore.getState().voiceDeafened) await joined.setDeafened(true);
    joined.setVolume(useVoiceStore.getState().voiceVolume / 100);

    const limit = channel.user_limit && channel.user_limit > 0 ? channel.user_limit : DEFAULT_USER_LIMIT;
    if (joined.participantCount() > limit) {
      await joined.disconnect().catch(() => undefined);
      useVoiceStore.setState({ joinedVoiceChannelId: null });
      // The plain form: the joining notice's timer, counted from the join's start, takes it away.
      setNotice(`Канал заполнен: лимит ${limit} участников`);
      return;
    }
    // Mute, deafen or the talk key may have changed while the room was connecting.
    const micNow = microphoneRule?.wanted() ?? micAtJoin;
    if (micNow !== micAtJoin) setMicrophone(micNow);
    playSound('voice-join');
    showNotice(`Вы подключились к голосовому каналу: ${channel.name}`);
  } catch (error) {
    if (overtaken()) return;
    setNotice(`Не удалось подключиться к голосу: ${errorText(error, 'неизвестная ошибка')}`);
    useVoiceStore.setState({ joinedVoiceChannelId: null });
    const failed = joined ?? client;
    if (failed) await failed.disconnect().catch(() => undefined);
  } finally {
    useVoiceStore.setState({ voiceJoining: false });
  }
}

/**
 * Leaves the room, ends the user's share and clears mute and deafen, without a sound or a notice:
 * the common part of leaving, signing out and closing the window.
 */
export async function endVoiceSession(): Promise<void> {
  joinAttempt += 1;
  if (isNativeShareEnvironment()) void stopNativeShare();
  const running = client;
  // Each step starts without waiting for the one before: a stalled stop or disconnect must not leave
  // a hidden window counted as in voice. The caller may wait for the room to be left.
  const leaving = running
    ? Promise.all([running.stopScreenShare().catch(() => undefined), running.disconnect().catch(() => undefined)])
    : null;
  useVoiceStore.setState({ joinedVoiceChannelId: null, voiceMuted: false, voiceDeafened: false });
  removeStorage(VOICE_CHANNEL_KEY);
  await leaving;
}

/**
 * The shell reported that the helper's capture failed: the helper is stopped (the shell leaves it
 * running) and the page's own share ends. No sound.
 */
export async function stopScreenShareAfterFailure(): Promise<void> {
  if (isNativeShareEnvironment()) await stopNativeShare();
  await client?.stopScreenShare().catch(() => undefined);
}

/** Whether the user is in a voice channel now (an update asks first while a call runs). */
export const inVoiceCall = (): boolean => useVoiceStore.getState().joinedVoiceChannelId !== null;

export async function leaveVoice(): Promise<void> {
  const { channels } = useActiveServerStore.getState();
  const name = joinedVoiceChannel(channels, useVoiceStore.getState().joinedVoiceChannelId)?.name ?? null;
  await endVoiceSession();
  playSound('voice-leave');
  if (name !== null) showNotice(`Вы вышли из голосового канала: ${name}`);
}

/** The room ended without the user asking (the server ended it, or reconnecting gave up): a leave, and the user is told. */
async function leaveLostVoice(): Promise<void> {
  if (useVoiceStore.getState().joinedVoiceChannelId === null) return;
  await endVoiceSession();
  playSound('voice-leave');
  // The plain form, kept until the next notice: no earlier notice's timer takes it away.
  clearTimedNotice();
  setNotice(VOICE_LOST);
}

// ---------------------------------------------------------------------------------------------
// Mute, deafen, volumes, camera, preferences.

export function toggleMute(muted: boolean): void {
  useVoiceStore.setState({ voiceMuted: muted });
  playSound(muted ? 'mute' : 'unmute');
}

export async function toggleDeafen(deafened: boolean): Promise<void> {
  useVoiceStore.setState(deafened ? { voiceDeafened: true, voiceMuted: true } : { voiceDeafened: false });
  playSound(deafened ? 'deafen' : 'undeafen');
  await client?.setDeafened(deafened).catch(() => undefined);
}

const percent = (v: number) => (Number.isFinite(v) ? Math.min(100, Math.max(0, v)) : 0);

export function setSpeakerVolume(v: number): void {
  const voiceVolume = percent(v);
  useVoiceStore.setState({ voiceVolume });
  client?.setVolume(voiceVolume / 100);
}

/** A participant's volume; `identity` as the participant list or a tile's `audioIdentity` gives it. */
export function setUserVolume(identity: string, v: number): void {
  const value = percent(v);
  useVoiceStore.setState((s) => ({ participantVolumes: { ...s.participantVolumes, [identity]: value } }));
  client?.setParticipantVolume(identity, value / 100);
}

export async function toggleCamera(on: boolean): Promise<void> {
  await client?.setCameraEnabled(on);
}

export async function updateVoicePrefs(patch: Partial<VoicePrefs>): Promise<void> {
  const voicePrefs = { ...useVoiceStore.getState().voicePrefs, ...patch };
  writeStorage(VOICE_PREFS_KEY, JSON.stringify(voicePrefs));
  useVoiceStore.setState({ voicePrefs });
  await client?.applyPrefs(voicePrefs);
}

export function setAutoSensitivity(flag: boolean): void {
  writeStorage(VOICE_AUTO_SENSITIVITY_KEY, flag ? 'true' : 'false');
  useVoiceStore.setState({ voiceAutoSensitivity: flag });
}

export function setVoiceInputMode(voiceInputMode: VoiceInputMode): void {
  useVoiceStore.setState({ voiceInputMode });
}

export function setPttKey(pttKey: string): void {
  useVoiceStore.setState({ pttKey });
}

// ---------------------------------------------------------------------------------------------
// The page's side: stored values, the microphone rule, unload and sign-out.

function writeBack(s: VoiceSessionState): void {
  writeStorage(VOICE_MUTED_KEY, String(s.voiceMuted));
  writeStorage(VOICE_DEAFENED_KEY, String(s.voiceDeafened));
  writeStorage(VOICE_VOLUME_KEY, String(s.voiceVolume));
  writeStorage(VOICE_INPUT_MODE_KEY, s.voiceInputMode);
  if (s.pttKey) writeStorage(PTT_KEY_KEY, s.pttKey);
  else removeStorage(PTT_KEY_KEY);
}

/** Starts the session's page-wide work; the returned function stops it. */
export function startVoiceSession(): () => void {
  removeStorage(VOICE_CHANNEL_KEY);
  writeBack(useVoiceStore.getState());
  const unsubscribe = useVoiceStore.subscribe((next, prev) => {
    if (
      next.voiceMuted !== prev.voiceMuted ||
      next.voiceDeafened !== prev.voiceDeafened ||
      next.voiceVolume !== prev.voiceVolume ||
      next.voiceInputMode !== prev.voiceInputMode ||
      next.pttKey !== prev.pttKey
    ) {
      writeBack(next);
    }
  });
  const rule = startMicrophoneRule(useVoiceStore, setMicrophone);
  microphoneRule = rule;

  const unload = () => {
    client?.disconnect().catch(() => undefined);
    removeStorage(VOICE_CHANNEL_KEY);
  };
  window.addEventListener('beforeunload', unload);
  window.addEventListener('pagehide', unload);

  return () => {
    unsubscribe();
    rule.stop();
    if (microphoneRule === rule) microphoneRule = null;
    window.removeEventListener('beforeunload', unload);
    window.removeEventListener('pagehide', unload);
  };
}
